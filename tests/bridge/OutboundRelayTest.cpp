// Commands the app appends to the command file reach the extension through every running bridge.
#include "bridge/OutboundRelay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "BridgeProcess.h"
#include "TestFiles.h"
#include "shared/DataDirectory.h"

namespace grubble::testing {
namespace {

void truncateTo(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::trunc) << bytes;
}

// The relay's reading rules, stepped by hand (no watcher thread) so each case is exact.
class RelayStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = dir_.path() / kOutboundFileName;
        relay_ = std::make_unique<bridge::OutboundRelay>(file_, [this](const Json& command) {
            sent_.push_back(command.dump());
            return true;
        });
    }
    std::vector<std::string> step() {
        sent_.clear();
        relay_->relayStep();
        return sent_;
    }
    TempDir dir_;
    std::filesystem::path file_;
    std::unique_ptr<bridge::OutboundRelay> relay_;
    std::vector<std::string> sent_;
};

using Sent = std::vector<std::string>;

TEST_F(RelayStepTest, CreatesTheFileAndSkipsWhatWasAlreadyThere) {
    ASSERT_TRUE(relay_->open());
    EXPECT_TRUE(std::filesystem::exists(file_));
    appendInOneWrite(file_, R"({"type":"closeTabIfMatching","url":"https://a/"})"
                            "\n");
    EXPECT_EQ(step(), Sent{R"({"type":"closeTabIfMatching","url":"https://a/"})"});

    // A new relay on the same file starts at its end.
    relay_ = std::make_unique<bridge::OutboundRelay>(file_, [this](const Json& c) {
        sent_.push_back(c.dump());
        return true;
    });
    ASSERT_TRUE(relay_->open());
    EXPECT_EQ(step(), Sent{});
}

TEST_F(RelayStepTest, ForwardsObjectsUnchangedAndSkipsEverythingElse) {
    ASSERT_TRUE(relay_->open());
    appendInOneWrite(
        file_,
        "\n"
        "   \t \n"
        "[1,2]\n"
        "not json\n"
        R"(  {"type":"closeWindowTabs","tabIds":[4,9],"extra":{"b":1,"a":2}}  )"
        "\r\n"
        "\"text\"\n"
        R"({"type":"closeTabIfMatching","url":"https://ü.example/","requestedAt":1702480000.125})");
    EXPECT_EQ(
        step(),
        (Sent{
            R"({"type":"closeWindowTabs","tabIds":[4,9],"extra":{"b":1,"a":2}})",
            R"({"type":"closeTabIfMatching","url":"https://ü.example/","requestedAt":1702480000.125})"}));
    EXPECT_EQ(step(), Sent{});  // nothing new
}

TEST_F(RelayStepTest, ALineThatIsNotUtf8IsSkippedAlone) {
    ASSERT_TRUE(relay_->open());
    appendInOneWrite(file_, std::string(R"({"type":"a","v":")") + "\xff\xfe" + "\"}\n" +
                                R"({"type":"b"})"
                                "\n");
    EXPECT_EQ(step(), Sent{R"({"type":"b"})"});
}

TEST_F(RelayStepTest, ALineTooLargeForTheBrowserIsSkippedAlone) {
    ASSERT_TRUE(relay_->open());
    // The browser drops a host that sends it more than 1 MB at once.
    const auto line = [](size_t size) {
        const std::string head = R"({"type":"big","pad":")";
        return head + std::string(size - head.size() - 2, 'p') + "\"}";
    };
    appendInOneWrite(file_, line(1024 * 1024 + 1) + "\n" + line(5 * 1024 * 1024) + "\n" +
                                R"({"type":"after"})"
                                "\n" +
                                line(1024 * 1024) + "\n");
    const Sent sent = step();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], R"({"type":"after"})");
    EXPECT_EQ(sent[1].size(), 1024u * 1024u) << "the largest the browser takes still goes";
}

// Only the bytes between the first and last that are not space count towards the limit.
TEST_F(RelayStepTest, SpaceAroundALineDoesNotCountTowardsTheLimit) {
    ASSERT_TRUE(relay_->open());
    const std::string head = R"({"type":"big","pad":")";
    const std::string largest = head + std::string(1024 * 1024 - head.size() - 2, 'p') + "\"}";
    const std::string space(200 * 1024, ' ');
    appendInOneWrite(file_, space + largest + space + "\n" +  // still sent
                                largest + space + "x\n" +     // one byte too many, after the space
                                R"({"type":"after"})"
                                "\n");
    const Sent sent = step();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), largest.size());
    EXPECT_EQ(sent[1], R"({"type":"after"})");
}

// A line that is already too long is passed over as it arrives, not held until its end: the
// relay moves past it between steps and still finds the line after it.
TEST_F(RelayStepTest, ALineTooLargeIsPassedOverWhileItIsWritten) {
    ASSERT_TRUE(relay_->open());
    appendInOneWrite(file_, R"({"type":"big","pad":")");
    for (int piece = 0; piece < 40; ++piece) {
        appendInOneWrite(file_, std::string(256 * 1024, 'p'));
        EXPECT_EQ(step(), Sent{});
    }
    appendInOneWrite(file_, R"("})"
                            "\n"
                            R"({"type":"after"})"
                            "\n");
    EXPECT_EQ(step(), Sent{R"({"type":"after"})"});
    EXPECT_EQ(step(), Sent{});
}

TEST_F(RelayStepTest, HalfWrittenLinesWaitUntilTheyAreWhole) {
    ASSERT_TRUE(relay_->open());
    // A reader can see a write that crosses a page boundary half done; so can a step.
    appendInOneWrite(file_, R"({"type":"one"})"
                            "\n"
                            R"({"type":"tw)");
    EXPECT_EQ(step(), Sent{R"({"type":"one"})"});
    EXPECT_EQ(step(), Sent{});
    appendInOneWrite(file_, R"(o","multi":"ü)");
    EXPECT_EQ(step(), Sent{});
    appendInOneWrite(file_, R"(ber"})"
                            "\n");
    EXPECT_EQ(step(), Sent{R"({"type":"two","multi":"über"})"});
}

TEST_F(RelayStepTest, AnEmptiedFileIsReadFromTheStart) {
    appendInOneWrite(file_, std::string(100, ' ') + "\n");
    ASSERT_TRUE(relay_->open());  // offset 101
    // Emptied at the app's launch, then one short line: shorter than the offset, so read whole.
    truncateTo(file_, R"({"type":"short"})"
                      "\n");
    EXPECT_EQ(step(), Sent{R"({"type":"short"})"});

    // Emptied and refilled past the old offset before any step: only the sizes are compared, so
    // reading resumes at the old offset and the line it cuts is skipped.
    const std::string first = R"({"type":"first","pad":")" + std::string(40, 'x') + "\"}\n";
    const std::string second = R"({"type":"second"})"
                               "\n";
    truncateTo(file_, first + second);
    EXPECT_EQ(step(), Sent{R"({"type":"second"})"});
}

// The bridge takes its starting place at once and sets the relay up later, when it is idle:
// what is appended in between is relayed all the same, first and in order, on the relay's
// thread. It makes the folder the app has not made yet.
TEST(OutboundRelayStartTest, LinesAppendedBeforeTheWatchBeganAreRelayedFirst) {
    TempDir dir;
    for (const bool folderThere : {true, false}) {
        SCOPED_TRACE(folderThere ? "folder there" : "no folder yet");
        const auto folder = dir.path() / (folderThere ? "there" : "missing/data");
        if (folderThere) {
            std::filesystem::create_directories(folder);
            appendInOneWrite(folder / kOutboundFileName, R"({"type":"before"})"
                                                         "\n");
        }
        std::mutex lock;
        std::condition_variable arrived;
        std::vector<std::string> sent;
        bridge::OutboundRelay relay(folder / kOutboundFileName, [&](const Json& command) {
            std::lock_guard guard(lock);
            sent.push_back(command["type"].get<std::string>());
            arrived.notify_all();
            return true;
        });
        relay.markStart();
        if (folderThere) {
            appendInOneWrite(folder / kOutboundFileName, R"({"type":"between"})"
                                                         "\n");
        }
        ASSERT_TRUE(relay.start());
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / kOutboundFileName));
        appendInOneWrite(folder / kOutboundFileName, R"({"type":"after"})"
                                                     "\n");
        const Sent expected = folderThere ? Sent{"between", "after"} : Sent{"after"};
        std::unique_lock guard(lock);
        EXPECT_TRUE(arrived.wait_for(guard, 10s, [&] { return sent.size() >= expected.size(); }));
        EXPECT_EQ(sent, expected);
    }
}

// The bridge begins its watch a little after it is idle. Nothing appended since its start is
// missed, and a relay destroyed before the watch began never watched or made anything.
TEST(OutboundRelayStartTest, AWatchBegunLaterMissesNothingAndOneNeverBegunLeavesNoTrace) {
    TempDir dir;
    const auto file = dir.path() / kOutboundFileName;
    appendInOneWrite(file, R"({"type":"before"})"
                           "\n");
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::string> sent;
    bridge::OutboundRelay relay(file, [&](const Json& command) {
        std::lock_guard guard(lock);
        sent.push_back(command["type"].get<std::string>());
        arrived.notify_all();
        return true;
    });
    relay.markStart();
    appendInOneWrite(file, R"({"type":"between"})"
                           "\n");
    relay.startAfter(20ms);
    appendInOneWrite(file, R"({"type":"during"})"
                           "\n");
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(arrived.wait_for(guard, 10s, [&] { return sent.size() >= 2; }));
    }
    appendInOneWrite(file, R"({"type":"after"})"
                           "\n");
    std::unique_lock guard(lock);
    EXPECT_TRUE(arrived.wait_for(guard, 10s, [&] { return sent.size() >= 3; }));
    EXPECT_EQ(sent, (Sent{"between", "during", "after"}));

    const auto unmade = dir.path() / "not/yet" / kOutboundFileName;
    {
        bridge::OutboundRelay never(unmade, [](const Json&) { return true; });
        never.markStart();
        never.startAfter(std::chrono::hours(1));
    }  // ends now, not in an hour
    EXPECT_FALSE(std::filesystem::exists(unmade.parent_path()));
}

TEST_F(RelayStepTest, AFileThatCannotBeWatchedRelaysNothing) {
    relay_ = std::make_unique<bridge::OutboundRelay>(dir_.path() / "missing/dir/outbound.json",
                                                     [](const Json&) { return true; });
    EXPECT_FALSE(relay_->open());
}

TEST_F(RelayStepTest, OnlyARegularFileIsRelayed) {
    // A link to a file elsewhere: what is written there is not the app's and is not relayed.
    const auto elsewhere = dir_.path() / "elsewhere.json";
    appendInOneWrite(elsewhere, "");
    std::filesystem::create_symlink(elsewhere, file_);
    ASSERT_TRUE(relay_->open());
    appendInOneWrite(elsewhere, R"({"type":"closeWindowTabs","tabIds":[1]})"
                                "\n");
    EXPECT_EQ(step(), Sent{});
}

// The relay as it runs: a thread in the real bridge, watching the real file.
class OutboundRelayTest : public BridgeTest {
protected:
    std::filesystem::path outbound() const { return dataDir() / kOutboundFileName; }
    // Starts a bridge and waits until its relay is in place.
    std::unique_ptr<BridgeProcess> startReadyBridge() {
        auto bridge = startBridge();
        EXPECT_EQ(bridge->request({{"type", "ping"}}), Json({{"ok", true}}));
        EXPECT_TRUE(bridge->waitUntilRelaying());
        return bridge;
    }
};

TEST_F(OutboundRelayTest, CommandsReachEveryRunningBridgeInFileOrder) {
    createSchema();
    appendInOneWrite(outbound(), R"({"type":"closeTabIfMatching","url":"https://before/"})"
                                 "\n");
    auto one = startReadyBridge();
    auto two = startReadyBridge();
    const Json a =
        Json::parse(R"({"type":"closeTabIfMatching","url":"https://a/","requestedAt":1.5})");
    const Json b = Json::parse(R"({"type":"closeWindowTabs","tabIds":[4,9]})");
    appendInOneWrite(outbound(), a.dump() + "\n");
    appendInOneWrite(outbound(), b.dump() + "\n");
    for (auto* bridge : {one.get(), two.get()}) {
        EXPECT_EQ(bridge->readFrame(), a);
        EXPECT_EQ(bridge->readFrame(), b);
    }
}

TEST_F(OutboundRelayTest, ANamedPipeInPlaceOfTheFileDoesNotStopTheBridge) {
    createSchema();
    ASSERT_EQ(::mkfifo(outbound().c_str(), 0600), 0);
    auto bridge = startReadyBridge();  // opening the pipe to read or write must not block
    EXPECT_EQ(bridge->request({{"type", "ping"}, {"requestId", 2}}),
              Json({{"ok", true}, {"requestId", 2}}));
}

TEST_F(OutboundRelayTest, MissingFileIsCreatedAndThenWatched) {
    createSchema();
    ASSERT_FALSE(std::filesystem::exists(outbound()));
    auto bridge = startReadyBridge();
    EXPECT_TRUE(std::filesystem::exists(outbound()));
    appendInOneWrite(outbound(), R"({"type":"x"})"
                                 "\n");
    EXPECT_EQ(bridge->readFrame(), Json({{"type", "x"}}));
}

TEST_F(OutboundRelayTest, RelayedFramesNeverInterleaveWithReplies) {
    createSchema();
    auto bridge = startReadyBridge();
    const int n = 300;
    std::thread writer([&] {
        for (int i = 0; i < n; ++i) {
            appendInOneWrite(outbound(),
                             Json{{"type", "closeWindowTabs"}, {"tabIds", {i}}}.dump() + "\n");
        }
    });
    for (int i = 0; i < n; ++i) {
        bridge->send({{"type", "ping"}, {"requestId", i}});
    }
    writer.join();
    int replies = 0, nextTabId = 0;
    while (replies < n || nextTabId < n) {
        const auto message = bridge->readFrame();
        ASSERT_TRUE(message) << replies << " replies, " << nextTabId << " commands";
        if (message->contains("ok")) {
            EXPECT_EQ((*message)["requestId"], replies++);
        } else {
            EXPECT_EQ((*message)["tabIds"][0], nextTabId++);  // in file order, none lost
        }
    }
}

TEST_F(OutboundRelayTest, RemovedFileIsNoLongerWatched) {
    createSchema();
    auto bridge = startReadyBridge();
    std::filesystem::remove(outbound());
    appendInOneWrite(outbound(), R"({"type":"lost"})"
                                 "\n");
    // A bridge started now watches the new file and sees only what comes after it.
    auto later = startReadyBridge();
    appendInOneWrite(outbound(), R"({"type":"seen"})"
                                 "\n");
    EXPECT_EQ(later->readFrame(), Json({{"type", "seen"}}));
    EXPECT_EQ(bridge->request({{"type", "ping"}}), Json({{"ok", true}}));
}

TEST_F(OutboundRelayTest, BrowserGoneWhileRelayingEndsTheBridgeQuietly) {
    createSchema();
    auto bridge = startReadyBridge();
    bridge->process().closeOutput();
    appendInOneWrite(outbound(), R"({"type":"x"})"
                                 "\n");
    EXPECT_EQ(bridge->process().wait(), 0);
}

}  // namespace
}  // namespace grubble::testing
