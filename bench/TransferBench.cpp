// The command line as a user meets it, run from outside: the real Grubble executable as a child
// process. Export of 100,000 tabs to each format and its peak memory at 1,000,000; an import of
// 50,000 "url | title" lines; and the start of `grubble --version` and of an export of an empty
// archive beside a minimal QCoreApplication program that prints a line, run alternately.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BudgetReport.h"
#include "ChildProcess.h"
#include "TempDir.h"
#include "shared/DataDirectory.h"
#include "shared/DateText.h"
#include "shared/SqliteStatement.h"
#include "store/DatabaseManager.h"
#include "transfer/Importer.h"

using namespace grubble;
using grubble::bench::judged;
using grubble::bench::judgedValue;
using grubble::bench::median;

namespace {

namespace fs = std::filesystem;

// A long-used archive at `home`'s data directory: tabs a minute apart, four in five in
// sessions of ten, in one transaction through prepared statements.
bool seed(const fs::path& dataHome, int tabs) {
    const fs::path dir = dataHome / kDataDirectoryName;
    {
        auto store = DatabaseManager::open(dir, std::chrono::system_clock::now());
        if (!store) {
            return false;
        }
    }
    sqlite3* db = nullptr;
    if (sqlite3_open((dir / kDatabaseFileName).c_str(), &db) != SQLITE_OK) {
        return false;
    }
    std::mt19937 random(20261214);
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    {
        SqliteStatement session(db,
                                "INSERT INTO session_record (createdAt, tabCount) VALUES (?, 10)");
        SqliteStatement tab(db,
                            "INSERT INTO tab_record (url, title, domain, faviconURL, savedAt, "
                            "sessionId) VALUES (?, ?, ?, ?, ?, ?)");
        const Moment newest = nowMoment() - std::chrono::hours(1);
        std::optional<int64_t> sessionId;
        for (int i = 0; ok && i < tabs; ++i) {
            const Moment at = newest - std::chrono::minutes(tabs - i);
            if (i % 50 < 40) {
                if (i % 10 == 0) {
                    session.reset();
                    session.bind(1, formatDateText(at));
                    ok = session.run();
                    sessionId = sqlite3_last_insert_rowid(db);
                }
            } else {
                sessionId.reset();
            }
            const std::string domain = "site" + std::to_string(random() % 400) + ".example.com";
            tab.reset();
            tab.bind(1, "https://" + domain + "/articles/" + std::to_string(i) + "?from=feed");
            tab.bind(2,
                     "An article, \"quoted\" | of some length & more, number " + std::to_string(i));
            tab.bind(3, domain);
            tab.bind(4, std::optional<std::string>("https://" + domain + "/favicon.ico"));
            tab.bind(5, formatDateText(at));
            tab.bind(6, sessionId);
            ok = ok && tab.run();
        }
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

struct Outcome {
    int status = -1;
    double milliseconds = 0;
    double peakMegabytes = 0;
};

// Runs `program` with `arguments` (output to /dev/null), its data under `dataHome`; wall time
// from fork to reaped exit, and its peak resident memory.
Outcome run(const std::string& program, const std::vector<std::string>& arguments,
            const fs::path& dataHome) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = testing::environmentWith({
        {"XDG_DATA_HOME", dataHome.string()},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
    });
    std::vector<char*> args = testing::execArray(argv);
    std::vector<char*> envp = testing::execArray(env);
    // posix_spawn, not fork: a forked child starts with this process's pages, and its peak
    // memory would count them.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return Outcome{};
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Outcome outcome;
    outcome.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    const std::string grubble = (bin / "Grubble").string();
    const std::string minimal = (bin / "MinimalCoreApp").string();
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    testing::TempDir work;

    // --- start: side by side, alternately, so the machine's load falls on all three alike
    {
        const fs::path empty = work.path() / "empty";
        run(grubble, {"export", "--format", "csv", "-"}, empty);  // makes the empty archive
        std::vector<double> plain, version, exportEmpty;
        for (int i = 0; i < 40; ++i) {
            plain.push_back(run(minimal, {}, empty).milliseconds);
            version.push_back(run(grubble, {"--version"}, empty).milliseconds);
            exportEmpty.push_back(
                run(grubble, {"export", "--format", "csv", "-"}, empty).milliseconds);
        }
        judged("a minimal QCoreApplication printing a line", plain, "ms", 1e9);
        judged("grubble --version", version, "ms", 100);
        judged("grubble export of an empty archive", exportEmpty, "ms", 100);
        judgedValue("grubble --version / minimal program (medians)",
                    median(version) / median(plain), "x", 1.5);
        judgedValue("grubble export (empty) / minimal program (medians)",
                    median(exportEmpty) / median(plain), "x", 1.5);
    }

    // --- export of 100,000 tabs to each format
    const fs::path hundred = work.path() / "100k";
    if (!seed(hundred, 100'000)) {
        std::fprintf(stderr, "could not seed the archive\n");
        return 1;
    }
    for (const char* format : {"grubble", "html", "markdown", "onetab", "csv"}) {
        std::vector<double> times;
        double peak = 0;
        for (int i = 0; i < runs; ++i) {
            const Outcome outcome = run(
                grubble, {"export", "--format", format, (work.path() / "out").string()}, hundred);
            if (outcome.status != 0) {
                std::fprintf(stderr, "export --format %s failed\n", format);
                return 1;
            }
            times.push_back(outcome.milliseconds);
            peak = std::max(peak, outcome.peakMegabytes);
        }
        judged(("export of 100,000 tabs, " + std::string(format)).c_str(), times, "ms", 2000);
        judgedValue(("  its peak memory, " + std::string(format)).c_str(), peak, "MB", 100);
    }

    // --- import of 50,000 "url | title" lines into an empty archive
    {
        const fs::path list = work.path() / "list.txt";
        {
            std::ofstream out(list);
            for (int i = 0; i < 50'000; ++i) {
                if (i % 25 == 0 && i > 0) {
                    out << "\n";  // a group every 25 lines
                }
                out << "https://site" << i % 400 << ".example.com/page/" << i
                    << " | A page | with a pipe, number " << i << "\n";
            }
        }
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const fs::path into = work.path() / ("import" + std::to_string(i));
            const Outcome outcome = run(grubble, {"import", list.string()}, into);
            if (outcome.status != 0) {
                std::fprintf(stderr, "import failed\n");
                return 1;
            }
            times.push_back(outcome.milliseconds);
            fs::remove_all(into);
        }
        judged("import of 50,000 url | title lines (a backup first)", times, "ms", 5000);
    }

    // --- peak memory of an export of 1,000,000 tabs
    {
        fs::remove_all(hundred);
        const fs::path million = work.path() / "1m";
        if (!seed(million, 1'000'000)) {
            std::fprintf(stderr, "could not seed the archive\n");
            return 1;
        }
        for (const char* format : {"grubble", "html", "markdown", "onetab", "csv"}) {
            const Outcome outcome = run(
                grubble, {"export", "--format", format, (work.path() / "out").string()}, million);
            judgedValue(("peak memory, export of 1,000,000 tabs, " + std::string(format)).c_str(),
                        outcome.status == 0 ? outcome.peakMegabytes : 1e9, "MB", 100);
            std::printf("    (took %.0f ms)\n", outcome.milliseconds);
        }
    }

    // --- the part of that import which holds the archive's writer, and so keeps the bridge
    // waiting (the bridge waits up to a second before it reports a feed as failed). In this
    // process, and last: a child's peak memory counts the pages of the process that started it.
    {
        const fs::path list = work.path() / "list.txt";
        std::vector<double> held;
        const StoreResult<ImportBatch> batch = readImportFile(list);
        for (int i = 0; batch && i < runs; ++i) {
            const fs::path into = work.path() / ("held" + std::to_string(i));
            auto store = DatabaseManager::open(into, std::chrono::system_clock::now());
            if (!store) {
                break;
            }
            held.push_back(bench::millisecondsOf(
                [&] { (void)storeImport(*store.value(), batch.value(), nowMoment()); }));
            store.value().reset();
            fs::remove_all(into);
        }
        judged("the writer held by that import (one transaction)", held, "ms", 1000);
    }
    return 0;
}
