/*
 * Fills an existing archive database with synthetic tabs and works out which archive sizes to use.
 * The word and domain lists feed one seeded generator, which builds a title, URL, domain and dates
 * for each row, and all rows go through one reused insert statement inside one transaction. The
 * table tab_record must already exist, since nothing here creates it. A false result means that
 * opening, inserting or committing failed.
 */
#pragma once

// A long-used archive for search benchmarks: tabs with realistic titles, domains and URLs (one
// in twenty accented or Greek, one rare tab among the oldest), written straight into the file.
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "shared/DateText.h"
#include "shared/SqliteStatement.h"

namespace grubble::bench {

inline const std::array<const char*, 36> kDomains = {"github.com",
                                                     "stackoverflow.com",
                                                     "en.wikipedia.org",
                                                     "news.ycombinator.com",
                                                     "www.youtube.com",
                                                     "docs.qt.io",
                                                     "en.cppreference.com",
                                                     "www.reddit.com",
                                                     "developer.mozilla.org",
                                                     "www.bbc.co.uk",
                                                     "www.nytimes.com",
                                                     "arxiv.org",
                                                     "medium.com",
                                                     "www.amazon.de",
                                                     "mail.google.com",
                                                     "www.lemonde.fr",
                                                     "www.spiegel.de",
                                                     "el.wikipedia.org",
                                                     "lwn.net",
                                                     "www.allrecipes.com",
                                                     "www.marmiton.org",
                                                     "de.wikipedia.org",
                                                     "fr.wikipedia.org",
                                                     "docs.python.org",
                                                     "doc.rust-lang.org",
                                                     "kubernetes.io",
                                                     "www.booking.com",
                                                     "www.zeit.de",
                                                     "www.elpais.com",
                                                     "www.figma.com",
                                                     "www.notion.so",
                                                     "gitlab.com",
                                                     "crates.io",
                                                     "pypi.org",
                                                     "www.npmjs.com",
                                                     "sqlite.org"};

// Each word must begin with a lower-case ASCII letter, as the capitalising of titles relies on it.
inline const std::array<const char*, 64> kWords = {
    "the",      "how",     "to",      "release", "notes",     "guide",    "tutorial", "review",
    "python",   "rust",    "linux",   "kernel",  "qt",        "quick",    "sqlite",   "database",
    "search",   "index",   "memory",  "async",   "thread",    "cancel",   "recipe",   "chocolate",
    "cake",     "bread",   "travel",  "hotel",   "flights",   "weather",  "news",     "football",
    "election", "climate", "market",  "update",  "version",   "error",    "fix",      "build",
    "install",  "debian",  "package", "docker",  "container", "review",   "video",    "music",
    "playlist", "podcast", "episode", "ticket",  "pull",      "request",  "branch",   "merge",
    "design",   "pattern", "unicode", "string",  "vector",    "template", "lambda",   "compile"};

inline const std::array<const char*, 16> kAccented = {
    "Crème brûlée", "Café au lait", "Straße",         "Ελληνικά νέα", "ΟΔΥΣΣΕΥΣ", "Zürich",
    "São Paulo",    "naïve résumé", "Ångström",       "Dvořák",       "Łódź",     "Größe",
    "Mañana",       "Čeština",      "Ürün fiyatları", "Señor Gómez"};

// One transaction through prepared statements: seconds even for a million rows. Tabs are saved
// a minute apart in id order, except one in fifty imported later with an older date; one in a
// hundred lies in the trash. A single tab among the oldest mentions the philosopher.
inline bool seedSearchArchive(const std::filesystem::path& file, int rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        return false;
    }
    // Waits up to five seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    // The fixed seed makes repeated runs of one build with the same row count produce the same
    // titles and URLs; only the dates move with the clock. Adding or removing a draw changes
    // everything drawn after it.
    std::mt19937 random(20250601);
    const auto pick = [&](const auto& list) { return list[random() % list.size()]; };
    const Moment newest = nowMoment() - std::chrono::hours(1);
    bool ok = execute(db, "BEGIN");
    {
        // The inner block ends the statement's life before the commit and the close, since
        // sqlite3_close refuses a connection that still has unfinalized statements.
        SqliteStatement insert(db,
                               "INSERT INTO tab_record (url, title, domain, faviconURL, savedAt, "
                               "deletedAt) VALUES (?, ?, ?, ?, ?, ?)");
        for (int i = 0; ok && i < rows; ++i) {
            const std::string domain = pick(kDomains);
            std::string title;
            // Three to nine words, so the title is never empty when its first letter is changed
            // below.
            const int words = 3 + int(random() % 7);
            for (int w = 0; w < words; ++w) {
                title += (w ? " " : "") + std::string(pick(kWords));
            }
            // Plain ASCII arithmetic: "how to" becomes "How to". It has to come before the
            // accented prefix, whose first character may take several bytes.
            title[0] = char(title[0] - 'a' + 'A');
            if (random() % 20 == 0) {
                title = std::string(pick(kAccented)) + " — " + title;
            }
            // With 100,000 rows this is row 500; below 200 rows it is row 0. Only the title is
            // replaced, after its random draws, so the other rows stay as they were.
            if (i == rows / 200) {
                title = "Søren Kierkegaard: Either/Or";
            }
            std::string url = "https://" + domain + "/";
            const int parts = 1 + int(random() % 3);
            for (int p = 0; p < parts; ++p) {
                url += std::string(p ? "-" : "") + pick(kWords);
            }
            url += "/" + std::to_string(random() % 10'000'000) + "?ref=" + pick(kWords);
            // With 1,000 rows, row 0 lies 1,000 minutes before the newest moment and row 999 one
            // minute before it.
            Moment savedAt = newest - std::chrono::minutes(rows - i);
            if (random() % 50 == 0) {
                // Drawn from twice the regular span, so the date can fall on either side of the
                // row's regular place, and id order is no longer date order.
                savedAt = newest - std::chrono::minutes(random() % (2 * rows));
            }
            // SQLite rejects new bindings on a statement that has been stepped and not reset.
            insert.reset();
            insert.bind(1, url);
            insert.bind(2, title);
            insert.bind(3, domain);
            insert.bind(4, "https://" + domain + "/favicon.ico");
            insert.bind(5, formatDateText(savedAt));
            // Trashed rows share one deletion date, which is never earlier than their saved date;
            // the others get null.
            insert.bind(6, random() % 100 == 0 ? std::optional<std::string>(formatDateText(newest))
                                               : std::nullopt);
            ok = insert.run();
        }
    }
    // After a failed insert the commit is skipped, and closing the connection rolls the open
    // transaction back, so no partial archive remains.
    ok = ok && execute(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

// The archive sizes a search benchmark was asked for on its command line; 100,000 and
// 1,000,000 tabs when none.
inline std::vector<int> archiveSizes(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atoi(argv[i]));
    }
    // The defaults apply only when no argument was given; otherwise sizes keep their command-line
    // order, repeats included.
    if (sizes.empty()) {
        sizes = {100'000, 1'000'000};
    }
    return sizes;
}

}  // namespace grubble::bench
