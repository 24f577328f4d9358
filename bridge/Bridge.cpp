#include "bridge/Bridge.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "bridge/BridgeStore.h"
#include "shared/NotificationNames.h"
#include "shared/NotificationPoster.h"

namespace grubble::bridge {

namespace notes = grubble::notifications;

namespace {

// A field that must be a string; anything else counts as missing.
const std::string* stringField(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>()
                                                       : nullptr;
}

// A tab entry as the extension sends it; nothing when a required field is not a string.
std::optional<TabInput> parseTab(const Json& tab) {
    if (!tab.is_object()) {
        return std::nullopt;
    }
    const std::string* url = stringField(tab, "url");
    const std::string* title = stringField(tab, "title");
    const std::string* domain = stringField(tab, "domain");
    if (!url || !title || !domain) {
        return std::nullopt;
    }
    TabInput input{*url, *title, *domain, std::nullopt};
    if (const std::string* favicon = stringField(tab, "faviconURL")) {
        input.faviconURL = *favicon;
    }
    return input;
}

// An array whose every item passes `test` (an empty one does).
template <class Test>
bool isArrayWhere(const Json& value, Test test) {
    return value.is_array() && std::all_of(value.begin(), value.end(), test);
}

// The next request object; nothing when the input ends or a frame is malformed (too long, not
// JSON, not an object), which ends the loop.
std::optional<Json> readRequest(int inFd) {
    const auto prefix = readExactly(inFd, 4);
    if (!prefix) {
        return std::nullopt;
    }
    uint32_t length = 0;
    std::memcpy(&length, prefix->data(), sizeof length);
    if (length == 0 || length > kMaxFrameLength) {
        return std::nullopt;
    }
    const auto body = readExactly(inFd, length);
    if (!body) {
        return std::nullopt;
    }
    Json request = parseMessage(*body);
    if (!request.is_object()) {
        return std::nullopt;  // not JSON (parse gives a discarded value) or not an object
    }
    return request;
}

// Copies the request's "requestId", when it has one (null counts), into a reply.
void addRequestId(Json& reply, const Json& request) {
    if (const auto id = request.find("requestId"); id != request.end()) {
        reply["requestId"] = *id;
    }
}

// Whether a read of `fd` would return at once: a request, or the end of the input.
bool inputWaiting(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

bool isInteger(const Json& value) {
    return value.is_number_integer();
}
bool isString(const Json& value) {
    return value.is_string();
}

}  // namespace

Bridge::Bridge(std::filesystem::path dataDir, sqlite3* db, FrameWriter& out,
               NotificationPoster& poster, std::string_view sourceBrowser)
    : dataDir_(std::move(dataDir)),
      db_(db),
      ownsDb_(db == nullptr),
      out_(out),
      poster_(poster),
      sourceBrowser_(sourceBrowser) {}

Bridge::~Bridge() {
    if (ownsDb_ && db_) {
        sqlite3_close(db_);
    }
}

sqlite3* Bridge::database() {
    if (!db_ && !dbOpenFailed_) {
        db_ = openDatabase(dataDir_);
        if (!db_) {
            dbOpenFailed_ = true;
            // No requestId: the extension takes this frame as the bridge's last word.
            out_.sendMessage({{"ok", false}, {"error", "DB open failed"}});
            replied_ = true;
        }
    }
    return db_;
}

bool Bridge::run(int inFd, std::function<void()> whenIdle) {
    while (!out_.closed()) {
        if (whenIdle && !inputWaiting(inFd)) {
            std::exchange(whenIdle, nullptr)();
        }
        std::optional<Json> request;
        try {
            request = readRequest(inFd);
        } catch (...) {
            // Out of memory for the message itself: there is no request to answer, and the
            // rest of the input can no longer be read frame by frame.
            return true;
        }
        if (!request) {
            return true;
        }
        serve(*request);
        if (dbOpenFailed_) {
            return false;
        }
    }
    return true;
}

void Bridge::serve(const Json& request) {
    replied_ = false;
    try {
        handle(request);
    } catch (...) {
        // Nothing may escape the loop, and the extension waits for an answer to every request
        // but a window report; one that blew up before its reply still gets one.
        const std::string* type = stringField(request, "type");
        if (!replied_ && !(type && *type == "tabClosedFromWindow")) {
            replyRequestFailed(request);
        }
    }
}

void Bridge::handle(const Json& request) {
    const std::string* typeField = stringField(request, "type");
    const std::string type = typeField ? *typeField : std::string();
    if (type == "ping") {
        reply({{"ok", true}}, request);
    } else if (type == "tabCount") {
        handleTabCount(request);
    } else if (type == "feedCurrentTab") {
        handleFeedCurrentTab(request);
    } else if (type == "feedAllTabs") {
        handleFeedAllTabs(request);
    } else if (type == "tabClosedFromWindow") {
        handleTabClosedFromWindow(request);
    } else {
        reply({{"ok", false}, {"error", "Unknown message type: " + type}}, request);
    }
}

void Bridge::reply(Json object, const Json& request) {
    addRequestId(object, request);
    // Throws when the reply cannot be written as JSON (text that is not UTF-8); serve() then
    // answers in its place.
    const std::string body = object.dump();
    out_.sendFrame(body);
    replied_ = true;
}

void Bridge::replyRequestFailed(const Json& request) noexcept {
    replied_ = true;  // whatever happens here, this request is done with
    try {
        Json object = {{"ok", false}, {"error", kRequestFailed}};
        addRequestId(object, request);
        const std::string body = object.dump();
        out_.sendFrame(body);
    } catch (...) {
        // Out of memory even for this, or a requestId that cannot be written as JSON: there is
        // nothing to send the request's sender.
    }
}

void Bridge::handleTabCount(const Json& request) {
    int64_t count = 0;
    if (const auto field = request.find("count");
        field != request.end() && field->is_number_integer()) {
        if (field->is_number_unsigned()) {
            const auto value = field->get<uint64_t>();
            count = value <= INT64_MAX ? static_cast<int64_t>(value) : 0;
        } else {
            count = field->get<int64_t>();
        }
    }
    // The app hears the count before the extension hears back.
    poster_.post(notes::kTabCount, std::to_string(count));
    reply({{"ok", true}}, request);
}

void Bridge::handleFeedCurrentTab(const Json& request) {
    if (isAlienAsleep(dataDir_)) {
        reply({{"ok", false}, {"error", "asleep"}}, request);
        poster_.post(notes::kRefusedFeedWhileSleeping);
        return;
    }
    const auto tabField = request.find("tab");
    const std::optional<TabInput> tab =
        tabField != request.end() ? parseTab(*tabField) : std::nullopt;
    if (!tab) {
        reply({{"ok", false}, {"error", "Invalid tab data"}}, request);
        return;
    }
    sqlite3* db = database();
    if (!db) {
        return;
    }
    if (const auto rowId = saveOneTab(db, *tab, nowMoment(), sourceBrowser_)) {
        reply({{"ok", true}, {"tabId", *rowId}}, request);
        poster_.post(notes::kDidFeedTab);
    } else {
        reply({{"ok", false}, {"error", "DB write failed"}}, request);
        poster_.post(notes::kSaveFailed);
    }
}

void Bridge::handleFeedAllTabs(const Json& request) {
    if (isAlienAsleep(dataDir_)) {
        reply({{"ok", false}, {"error", "asleep"}}, request);
        poster_.post(notes::kRefusedFeedWhileSleeping);
        return;
    }
    const auto tabsField = request.find("tabs");
    bool valid = tabsField != request.end() && tabsField->is_array();
    std::vector<std::optional<TabInput>> entries;
    if (valid) {
        entries.reserve(tabsField->size());
        for (const auto& item : *tabsField) {
            if (!item.is_object()) {
                valid = false;
                break;
            }
            entries.push_back(parseTab(item));
        }
    }
    if (!valid) {
        reply({{"ok", false}, {"error", "Invalid tabs data"}}, request);
        return;
    }
    sqlite3* db = database();
    if (!db) {
        return;
    }
    const BatchResult result = saveBatch(db, entries, nowMoment(), sourceBrowser_);
    reply({{"ok", true}, {"savedCount", result.savedCount}, {"sessionId", result.sessionId}},
          request);
    if (result.savedCount > 0) {
        poster_.post(notes::kDidFeedBatch, std::to_string(result.savedCount));
    }
}

void Bridge::handleTabClosedFromWindow(const Json& request) {
    const auto windowId = request.find("windowId");
    const auto tabIds = request.find("remainingTabIds");
    if (windowId == request.end() || !windowId->is_number_integer() || tabIds == request.end() ||
        !isArrayWhere(*tabIds, isInteger) || tabIds->empty()) {
        return;
    }
    Json report = {{"windowId", *windowId}, {"remainingTabIds", *tabIds}};
    if (const auto titles = request.find("remainingTitles");
        titles != request.end() && isArrayWhere(*titles, isString)) {
        report["remainingTitles"] = *titles;
    }
    std::string text;
    try {
        text = report.dump();
    } catch (const Json::exception&) {
        return;
    }
    poster_.post(notes::kTabClosedFromWindow, text);
}

}  // namespace grubble::bridge
