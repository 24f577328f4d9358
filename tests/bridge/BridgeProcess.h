#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BusListener.h"
#include "ChildProcess.h"
#include "TempDir.h"

namespace grubble::testing {

using Json = nlohmann::ordered_json;

// A native-messaging frame: 4-byte native-order length, then the body.
std::string frame(const std::string& body);
std::string frame(const Json& body);

// Creates `dataDir` and a database in it carrying the app's full schema, in WAL mode.
void createSchema(const std::filesystem::path& dataDir);

// The arguments Firefox starts a host with: its manifest's path and the add-on's id.
std::vector<std::string> firefoxArguments(const std::filesystem::path& home);
// The argument Chromium browsers start a host with: the extension's origin.
std::vector<std::string> chromiumArguments();

// The real GrubbleHelper, started the way a browser starts it (with `arguments`), in a temporary
// home.
class BridgeProcess {
public:
    BridgeProcess(const std::filesystem::path& home, const std::string& busAddress,
                  const std::vector<std::string>& arguments = {});

    ChildProcess& process() { return *process_; }
    bool send(const Json& request) { return process_->write(frame(request)); }
    // The next frame the bridge writes, or nothing when its output ends or stays silent.
    std::optional<Json> readFrame(std::chrono::milliseconds deadline = 10s);
    // Sends a request and returns the frame that answers it.
    std::optional<Json> request(const Json& request);
    // Waits until the bridge's main thread sleeps in a system call, as SQLite's busy handler
    // does between attempts at a locked database (reading input or working is not sleeping).
    // False if it never does before the deadline.
    bool waitUntilSleeping(std::chrono::milliseconds deadline = 10s);
    // Waits until the bridge's relay watches the command file and has sent what was appended
    // since the bridge started: its thread waits in poll(). The bridge sets its relay up once
    // no request is waiting, so an answer alone does not tell. False if it never does before
    // the deadline.
    bool waitUntilRelaying(std::chrono::milliseconds deadline = 10s);

private:
    std::unique_ptr<ChildProcess> process_;
};

// A temporary home with a private bus, a listener on it and (optionally) the schema in place.
class BridgeTest : public ::testing::Test {
protected:
    BridgeTest();
    ~BridgeTest() override;

    std::filesystem::path dataDir() const;
    // Creates the data directory and a database carrying the app's full schema.
    void createSchema();
    std::unique_ptr<BridgeProcess> startBridge(const std::vector<std::string>& arguments = {});

    // The test's own connection to the bridge's database.
    sqlite3* db();
    // Runs `sql` and returns every row, each column as text (NULL as nothing).
    std::vector<std::vector<std::optional<std::string>>> rows(const std::string& sql);
    int64_t count(const std::string& table);
    // A tab saved `secondsAgo` before now, as either program would have written it.
    int64_t insertTab(int secondsAgo, std::optional<int64_t> sessionId = std::nullopt,
                      bool batch = false);
    int64_t insertSession(int64_t tabCount);

    // Makes the bridge post a known notification and returns everything posted before it:
    // this is how a test sees that nothing (else) was posted.
    std::vector<Posted> postedBefore(BridgeProcess& bridge);

    TempDir home_;
    PrivateBus bus_{home_.path()};
    BusListener listener_{bus_.address()};

private:
    sqlite3* db_ = nullptr;
};

}  // namespace grubble::testing
