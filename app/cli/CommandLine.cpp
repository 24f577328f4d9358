/*
 * Runs one archive command from the terminal and turns its outcome into an exit status.
 * runCommandLine() sets up Qt, answers help and version itself, and hands the other known words to
 * exportCommand(), importCommand() or backupCommand(). Those share a pattern: parse() sorts out
 * options and files, the arguments are checked, and only then is the store opened and the work
 * done. Results go to standard output and errors to standard error, so that exported data or a
 * printed path can be piped on. The caller's `now` is passed all the way down, which gives one run
 * a single date.
 */
#include "cli/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <memory>

#include "shared/DataDirectory.h"
#include "shared/NotificationNames.h"
#include "shared/NotificationPoster.h"
#include "store/Backups.h"
#include "store/DatabaseManager.h"
#include "transfer/ExportFormats.h"
#include "transfer/Exporter.h"
#include "transfer/Importer.h"

#ifndef GRUBBLE_VERSION
// Stands in when the build defines no version. It must be a string literal, because it is joined
// to "Grubble " at compile time and also goes through QStringLiteral.
#define GRUBBLE_VERSION "0.0.0"
#endif

namespace grubble {

namespace {

// Both kinds of failure give the same exit status, so a script can tell them apart only by the
// message.
constexpr int kUsageError = 2;
constexpr int kFailed = 2;

const char* const kUsage =
    "Usage: grubble [COMMAND]\n"
    "Without a command, starts Grubble (or brings up the one already running).\n"
    "\n"
    "Commands:\n"
    "  export [--format F] FILE    write the whole archive to FILE (- for standard\n"
    "                              output); F is grubble, html, markdown, onetab or\n"
    "                              csv; without --format the extension of FILE\n"
    "                              decides (.json .html .htm .md .txt .csv)\n"
    "  import [--dry-run] FILE...  add what each FILE holds: a Grubble export or\n"
    "                              backup (grubble.sqlite), a browser's bookmark\n"
    "                              file, \"url | title\" lines, Markdown links, CSV\n"
    "                              with a url column, or JSON groups; tabs already\n"
    "                              in the archive are skipped; a backup is made\n"
    "                              first; --dry-run only reports what it would add\n"
    "  backup                      make a backup of the archive now, print its folder\n"
    "\n"
    "Options:\n"
    "  -h, --help                  show this help\n"
    "  --version                   show the version\n";

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

// Hands `status` back so that a caller can report and return in one statement; importCommand()
// stores it instead and carries on with the next file.
int fail(const std::string& line, int status) {
    std::fputs(("grubble: " + line + "\n").c_str(), stderr);
    return status;
}

std::string text(const QString& value) {
    return value.toStdString();
}

// The command's own options and arguments, parsed; nothing when they were wrong (reported,
// `status` 2) or asked for help (printed, `status` 0).
std::optional<QStringList> parse(QCommandLineParser& parser, const QStringList& all,
                                 const QString& command, int* status) {
    *status = kUsageError;
    // Makes "-help" after a command mean --help; by default Qt would read it as the separate
    // letters h, e, l and p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(help);
    QStringList rest = all;
    // Qt takes the first entry for the program's name and skips it, so that one has to stay.
    // "grubble export --format csv out.csv" becomes "grubble --format csv out.csv", which leaves
    // out.csv as the one positional argument. The removal needs at least two entries, which
    // runCommandLine() has checked.
    rest.removeAt(1);  // the command itself
    // parse() only reports a failure, whereas QCommandLineParser::process() would print its own
    // message and end the process.
    if (!parser.parse(rest)) {
        // Qt's text ("Unknown option 'x'.") without its full stop, after the command.
        QString reason = parser.errorText();
        if (reason.endsWith(QLatin1Char('.'))) {
            reason.chop(1);
        }
        // With the first letter lowered, Qt's sentence reads on from the command: "grubble:
        // export: unknown option 'x'".
        fail(text(command) + ": " + text(reason.left(1).toLower() + reason.mid(1)), kUsageError);
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        *status = 0;
        return std::nullopt;
    }
    *status = 0;
    return parser.positionalArguments();
}

// Opens the same default directory as the desktop app, so both work on one archive. The caller
// owns the store, which closes when the command returns.
StoreResult<std::unique_ptr<DatabaseManager>> openStore(std::chrono::system_clock::time_point now) {
    return DatabaseManager::open(dataDirectory(), now);
}

// Settles the format before it opens the store, so a mistyped command line never gets as far as
// the archive.
int exportCommand(const QStringList& all, std::chrono::system_clock::time_point now) {
    QCommandLineParser parser;
    const QCommandLineOption format(QStringLiteral("format"), QString(), QStringLiteral("F"));
    parser.addOption(format);
    int status = 0;
    const std::optional<QStringList> files = parse(parser, all, QStringLiteral("export"), &status);
    if (!files) {
        return status;
    }
    if (files->size() != 1) {
        return fail(files->empty() ? "export: name the file to write (- for standard output)"
                                   : "export: one file only, not " + text(files->at(1)),
                    kUsageError);
    }
    const QString file = files->front();
    // Qt counts a lone "-" as a positional argument, not an option, so it arrives here like any
    // file name.
    const bool toStandardOutput = file == QLatin1String("-");
    const std::filesystem::path path = file.toStdString();
    std::optional<ExportFormat> chosen;
    // An explicit --format wins over the extension: "export --format csv notes.json" writes CSV
    // into notes.json.
    if (parser.isSet(format)) {
        chosen = exportFormatNamed(text(parser.value(format)));
        if (!chosen) {
            return fail("export: unknown format '" + text(parser.value(format)) +
                            "' (grubble, html, markdown, onetab or csv)",
                        kUsageError);
        }
    } else if (toStandardOutput) {
        // Standard output has no extension to go by, so the app's own format is the default.
        chosen = ExportFormat::grubble;
    } else {
        chosen = exportFormatForFile(path);
        if (!chosen) {
            return fail("export: cannot tell the format from the name " + text(file) +
                            " (use --format, or .json .html .htm .md .txt .csv)",
                        kUsageError);
        }
    }
    StoreResult<std::unique_ptr<DatabaseManager>> store = openStore(now);
    if (!store) {
        return fail("cannot open the archive: " + store.error(), kFailed);
    }
    ExportRequest request;
    request.format = *chosen;
    // For standard output request.file stays unset; std::cout is passed to exportArchive() in
    // either case.
    if (!toStandardOutput) {
        request.file = path;
    }
    request.now = std::chrono::time_point_cast<std::chrono::milliseconds>(now);
    const StoreResult<ExportSummary> written = exportArchive(*store.value(), request, std::cout);
    std::cout.flush();
    if (!written) {
        return fail(written.error(), kFailed);
    }
    return 0;
}

// Takes the files one by one: a file that cannot be read or stored is reported and skipped, and
// the rest still go in. One such file is enough to make the exit status 2, even when later ones
// succeed.
int importCommand(const QStringList& all, std::chrono::system_clock::time_point now) {
    QCommandLineParser parser;
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    parser.addOption(dryRun);
    int status = 0;
    const std::optional<QStringList> files = parse(parser, all, QStringLiteral("import"), &status);
    if (!files) {
        return status;
    }
    if (files->empty()) {
        return fail("import: name at least one file to import", kUsageError);
    }
    const bool dry = parser.isSet(dryRun);
    StoreResult<std::unique_ptr<DatabaseManager>> store = openStore(now);
    if (!store) {
        return fail("cannot open the archive: " + store.error(), kFailed);
    }
    DatabaseManager& archive = *store.value();
    ImportCounts total;
    // A dry run counts as already backed up, so it makes no backup.
    bool backedUp = dry;
    // One moment for the whole run, cut to milliseconds, so that tabs from different files carry
    // the same import time.
    const Moment importedAt = std::chrono::time_point_cast<std::chrono::milliseconds>(now);
    for (const QString& file : *files) {
        const std::filesystem::path path = file.toStdString();
        StoreResult<ImportBatch> batch = readImportFile(path);
        if (!batch) {
            status = fail(text(file) + " " + batch.error(), kFailed);
            continue;
        }
        // Whatever the import brings, yesterday's archive can be had back.
        if (!backedUp) {
            // Made once, just before the first file that could be read is stored. With three files
            // of which the first is unreadable, the backup comes at the second and the third
            // relies on it; if none can be read, there is no backup.
            const StoreResult<std::filesystem::path> backup =
                Backups::make(archive.appSupportDir(), now);
            // Ends the run instead of moving on to the next file. Since nothing is stored before
            // this point, the message that nothing was imported holds.
            if (!backup) {
                return fail("no backup could be made, so nothing was imported: " + backup.error(),
                            kFailed);
            }
            backedUp = true;
        }
        // A dry run takes this same path with `dry` set, so its counts are added up and reported
        // like those of a real import.
        const StoreResult<ImportCounts> counts =
            storeImport(archive, batch.value(), importedAt, dry);
        if (!counts) {
            status = fail(text(file) + " could not be imported: " + counts.error(), kFailed);
            continue;
        }
        total += counts.value();
    }
    // Skipped when nothing was added, for example when every tab was already in the archive, as
    // there is then nothing new to show.
    if (!dry && total.tabs + total.images > 0) {
        // A running app shows what came in without a restart.
        NotificationPoster().post(notifications::kArchiveChanged);
    }
    // Printed even when some files failed; the total covers only those that went through.
    say(importSummaryLine(total));
    return status;
}

int backupCommand(const QStringList& all, std::chrono::system_clock::time_point now) {
    QCommandLineParser parser;
    int status = 0;
    const std::optional<QStringList> extra = parse(parser, all, QStringLiteral("backup"), &status);
    if (!extra) {
        return status;
    }
    if (!extra->empty()) {
        return fail("backup: unexpected argument " + text(extra->front()), kUsageError);
    }
    StoreResult<std::unique_ptr<DatabaseManager>> store = openStore(now);
    if (!store) {
        return fail("cannot open the archive: " + store.error(), kFailed);
    }
    const StoreResult<std::filesystem::path> made =
        Backups::make(store.value()->appSupportDir(), now);
    if (!made) {
        return fail("no backup was made: " + made.error(), kFailed);
    }
    // The bare path and nothing else, so a script can take the output as the folder's name.
    say(made.value().string());
    return 0;
}

}  // namespace

// Looks only at the first argument to choose the command; options placed after it belong to that
// command's own parser.
int runCommandLine(int argc, char** argv, std::chrono::system_clock::time_point now) {
    QCoreApplication app(argc, argv);
    // Set before any command runs, because Qt builds its default settings and standard data
    // locations from these names.
    QCoreApplication::setOrganizationName(QStringLiteral("com.grubble"));
    QCoreApplication::setApplicationName(QStringLiteral("Grubble"));
    QCoreApplication::setApplicationVersion(QStringLiteral(GRUBBLE_VERSION));
    // Entry 0 is the program itself, so a command is present only from two entries up.
    const QStringList all = QCoreApplication::arguments();
    if (all.size() < 2) {
        return fail("no command given", kUsageError);
    }
    const QString first = all.at(1);
    if (first == QLatin1String("-h") || first == QLatin1String("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (first == QLatin1String("--version")) {
        say("Grubble " GRUBBLE_VERSION);
        return 0;
    }
    if (first == QLatin1String("export")) {
        return exportCommand(all, now);
    }
    if (first == QLatin1String("import")) {
        return importCommand(all, now);
    }
    if (first == QLatin1String("backup")) {
        return backupCommand(all, now);
    }
    // Changes only the wording: "--exprot" is called an unknown option and "exprot" an unknown
    // command, both with status 2.
    if (first.startsWith(QLatin1Char('-'))) {
        return fail("unknown option '" + text(first) + "' (see grubble --help)", kUsageError);
    }
    return fail("unknown command '" + text(first) + "' (see grubble --help)", kUsageError);
}

}  // namespace grubble
