// How fast the browser bridge starts, answers and stores, driving the real GrubbleHelper.
#include <string>

#include "BenchSupport.h"
#include "BridgeProcess.h"
#include "DataDirectory.h"

using namespace grubble;
using namespace grubble::testing;
using grubble::bench::median;
using grubble::bench::millisecondsOf;
using grubble::bench::report;

namespace {

// A temporary home whose data directory holds a migrated database, and a bus for the posts.
struct Home {
    // Declared before the bus, which is built from its path; destruction runs in reverse, so the
    // bus goes before the directory does.
    TempDir home;
    PrivateBus bus{home.path()};

    Home() { createSchema(home.path() / ".local/share" / kDataDirectoryName); }
    ChildProcess::Options options() const {
        ChildProcess::Options o;
        // XDG_DATA_HOME has no value here, so the XDG default, .local/share under HOME, leads to
        // the directory where the constructor made the schema.
        o.environment = {{"HOME", home.path().string()},
                         {"XDG_DATA_HOME", std::nullopt},
                         {"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
        return o;
    }
};

Json tab(int i) {
    return {{"url", "https://example.com/page/" + std::to_string(i)},
            {"title", "A page about things, number " + std::to_string(i)},
            {"domain", "example.com"},
            {"faviconURL", "https://example.com/favicon.ico"}};
}

void startToFirstReply(const Home& home) {
    const int runs = 200;
    std::vector<double> helper, trueCmd;
    const std::string ping = frame(Json{{"type", "ping"}});
    for (int i = 0; i < runs; ++i) {
        // Alternate the two so both see the same machine.
        trueCmd.push_back(millisecondsOf([&] {
            ChildProcess child("/bin/true", home.options());
            child.wait();
        }));
        helper.push_back(millisecondsOf([&] {
            ChildProcess child(GRUBBLE_HELPER_PATH, home.options());
            child.write(ping);
            child.closeInput();
            // A reply is a four-byte length and then the JSON, 11 characters for this one, so 15
            // bytes in all.
            child.read(4 + 11);  // {"ok":true}
            child.wait();
        }));
    }
    const double h = median(helper), t = median(trueCmd);
    report("spawn /bin/true, median", t, "ms", "reference");
    report("spawn GrubbleHelper, ping, first reply, exit; median", h, "ms", "-");
    report("  ratio to /bin/true", h / t, "x", "<= 2");
}

void singleFeeds(const Home& home) {
    // Made before the clock starts, so the rate leaves out the bridge's start.
    BridgeProcess bridge(home.home.path(), home.bus.address());
    const int feeds = 1000;
    int ok = 0;
    const double ms = millisecondsOf([&] {
        for (int i = 0; i < feeds; ++i) {
            const auto reply = bridge.request({{"type", "feedCurrentTab"}, {"tab", tab(i)}});
            // Adds one only when a reply came and says ok; a missing reply is not dereferenced.
            ok += reply && (*reply)["ok"] == true;
        }
    });
    if (ok != feeds) {
        std::printf("only %d of %d feeds were stored\n", ok, feeds);
    }
    // 1,000 feeds in 1,600 ms make 625 per second; the target allows 2,000 ms. Feeds that were not
    // stored still count in this rate.
    report("single-tab feeds per second (1000 in one bridge)", feeds / (ms / 1000), "/s", ">= 500");
}

void batchFeeds(const Home& home) {
    BridgeProcess bridge(home.home.path(), home.bus.address());
    Json tabs = Json::array();
    for (int i = 0; i < 500; ++i) {
        tabs.push_back(tab(i));
    }
    // Built once, outside the timing. All 20 runs send the same 500 URLs, and each must report 500
    // saved, so repeats have to count as saved too.
    const Json request = {{"type", "feedAllTabs"}, {"tabs", tabs}};
    std::vector<double> times;
    for (int run = 0; run < 20; ++run) {
        times.push_back(millisecondsOf([&] {
            const auto reply = bridge.request(request);
            if (!reply || (*reply)["savedCount"] != 500) {
                std::printf("batch not stored whole\n");
            }
        }));
    }
    report("feedAllTabs of 500 tabs, request to reply; median of 20", median(times), "ms", "<= 50");
}

}  // namespace

int main() {
    Home home;
    // The steps share one database: the batches start after the 1,000 single feeds and add up to
    // 10,000 tabs of their own.
    startToFirstReply(home);
    singleFeeds(home);
    batchFeeds(home);
    return 0;
}
