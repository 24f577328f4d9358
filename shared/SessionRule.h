#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shared/DateText.h"
#include "shared/Records.h"

namespace grubble {

// The session rule both programs save tabs by, in one place so they cannot drift: a new tab
// joins the session of the latest tab (greatest savedAt, then greatest id) when that tab was
// saved at most `windowSeconds` before the newcomer, to the millisecond; a lone latest tab is
// first moved into a new session together with the newcomer. Every step checks what SQLite
// answers; these run inside the caller's write transaction.
//
// Tabs in the trash (deletedAt set) still count here, exactly like listed ones: a session is a
// burst of eating, and deleting a tab afterwards does not change when it was eaten. So a tab fed
// right after one the user deleted joins the deleted tab's session (a lone deleted tab is moved
// into the new session with it), and putting the deleted tab back shows them as one block. The
// bridge, which has no notion of the trash, decides the same way.

// What the rule decided for a tab saved at `now`, or why it could not decide; in the latter case
// it changed nothing.
struct SessionChoice {
    bool ok = false;
    // Empty: the tab stands alone.
    std::optional<int64_t> sessionId;
    std::string error;
};
SessionChoice joinOrStartSession(sqlite3* db, Moment now,
                                 int windowSeconds = kSessionWindowSeconds);

// A new session created at `now` already holding `tabCount` tabs; its id.
std::optional<int64_t> startSession(sqlite3* db, Moment now, int64_t tabCount,
                                    std::string* error = nullptr);

// Adds `by` to the session's tab count.
bool countInSession(sqlite3* db, int64_t sessionId, int64_t by, std::string* error = nullptr);

// The one insert of a tab row, with `tab.id` when set, else one SQLite chooses. The row's id.
std::optional<int64_t> insertTabRow(sqlite3* db, const TabRecord& tab,
                                    std::string* error = nullptr);

// The same insert prepared once, for many rows in one transaction (an import).
class TabRowInserter {
public:
    explicit TabRowInserter(sqlite3* db);
    ~TabRowInserter();
    TabRowInserter(const TabRowInserter&) = delete;
    TabRowInserter& operator=(const TabRowInserter&) = delete;
    std::optional<int64_t> insert(const TabRecord& tab, std::string* error = nullptr);

private:
    sqlite3* db_;
    std::unique_ptr<class SqliteStatement> statement_;
};

// The whole rule for one tab: join or start a session as of `tab.savedAt`, insert the tab,
// count it. When the session cannot be decided the tab is stored on its own, and a count that
// cannot be raised is left behind: only the tab's own insert can fail the save. The caller's
// transaction should be taken at once (BEGIN IMMEDIATE), so the rule's read and its writes
// see one state, and must be rolled back when this fails. The stored record (id and session
// filled in), or nothing with the reason in `error`.
std::optional<TabRecord> saveTabWithSessionRule(sqlite3* db, TabRecord tab,
                                                std::string* error = nullptr);

}  // namespace grubble
