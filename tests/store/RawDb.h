#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/DateText.h"
#include "shared/SqliteStatement.h"

namespace grubble::testing {

// A plain connection beside the store, as the bridge has: to set up rows the way the bridge
// writes them and to look at what the store wrote.
class RawDb {
public:
    explicit RawDb(const std::filesystem::path& file,
                   int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, flags, nullptr), SQLITE_OK) << file;
        sqlite3_busy_timeout(db_, 5000);
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    sqlite3* get() const { return db_; }
    void exec(const std::string& sql) {
        std::string error;
        EXPECT_TRUE(execute(db_, sql.c_str(), &error)) << sql << ": " << error;
    }
    // The single column of every row, as text ("NULL" for NULL).
    std::vector<std::string> column(const std::string& sql) {
        SqliteStatement query(db_, sql);
        EXPECT_TRUE(query.prepared()) << sql << ": " << sqlite3_errmsg(db_);
        std::vector<std::string> values;
        while (query.step() == SQLITE_ROW) {
            values.push_back(query.isNull(0) ? "NULL" : query.textAt(0));
        }
        return values;
    }
    // Every row, each column as text ("NULL" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        SqliteStatement query(db_, sql);
        EXPECT_TRUE(query.prepared()) << sql << ": " << sqlite3_errmsg(db_);
        std::vector<std::vector<std::string>> result;
        while (query.step() == SQLITE_ROW) {
            auto& row = result.emplace_back();
            for (int i = 0; i < sqlite3_column_count(query.handle()); ++i) {
                row.push_back(query.isNull(i) ? "NULL" : query.textAt(i));
            }
        }
        return result;
    }
    std::string text(const std::string& sql) {
        const auto values = column(sql);
        return values.empty() ? "(no row)" : values.front();
    }
    std::vector<int64_t> integers(const std::string& sql) {
        SqliteStatement query(db_, sql);
        EXPECT_TRUE(query.prepared()) << sql << ": " << sqlite3_errmsg(db_);
        std::vector<int64_t> values;
        while (query.step() == SQLITE_ROW) {
            values.push_back(query.int64At(0));
        }
        return values;
    }
    // The first row's value; -1 when there is no row.
    int64_t integer(const std::string& sql) {
        const auto values = integers(sql);
        return values.empty() ? -1 : values.front();
    }
    // The FTS index agrees with the folded text it was built from.
    bool indexIntact() {
        std::string error;
        const bool ok = execute(
            db_, "INSERT INTO tab_search_index (tab_search_index) VALUES ('integrity-check')",
            &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    // A tab as the bridge stores it: default source, no batch, saved `ago` before now.
    int64_t bridgeTab(std::chrono::milliseconds ago,
                      std::optional<int64_t> sessionId = std::nullopt) {
        SqliteStatement insert(db_,
                               "INSERT INTO tab_record (url, title, domain, savedAt, sessionId) "
                               "VALUES ('https://example.org/', 'Example', 'example.org', ?, ?)");
        insert.bind(1, std::string_view(formatDateText(nowMoment() - ago)));
        insert.bind(2, sessionId);
        EXPECT_TRUE(insert.run()) << sqlite3_errmsg(db_);
        return sqlite3_last_insert_rowid(db_);
    }
    int64_t session(int64_t tabCount) {
        SqliteStatement insert(db_,
                               "INSERT INTO session_record (createdAt, tabCount) VALUES (?, ?)");
        insert.bind(1, std::string_view(formatDateText(nowMoment())));
        insert.bind(2, tabCount);
        EXPECT_TRUE(insert.run()) << sqlite3_errmsg(db_);
        return sqlite3_last_insert_rowid(db_);
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace grubble::testing
