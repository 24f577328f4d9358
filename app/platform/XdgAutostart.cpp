/*
 * Switches start at login on and off by writing or deleting one desktop entry, and reads the state
 * back from that same file. Nothing is cached, so a change made by another tool shows at the next
 * call. For writing, the executable path is quoted into the entry text, which then replaces the
 * file in one step; for reading, the text is searched for the keys that switch an entry off.
 */
#include "platform/XdgAutostart.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <cstdlib>
#include <system_error>

#include "shared/DataDirectory.h"

namespace grubble {

namespace {

// The Exec key's quoting: a path with a space or a shell character goes in double quotes,
// with the four characters that stay special inside them escaped; then the string escape of
// every value doubles each backslash. A literal percent sign is written twice.
QString execArgument(const QString& path) {
    // The four characters escaped below are all in this set, so a path holding one of them is
    // always quoted. The percent sign is not in it: it is doubled with or without quotes.
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    QString arg;
    bool quote = false;
    for (const QChar c : path) {
        if (reserved.contains(c)) {
            quote = true;
        }
    }
    for (const QChar c : path) {
        if (c == QLatin1Char('%')) {
            arg += QStringLiteral("%%");
        } else if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') ||
                             c == QLatin1Char('$') || c == QLatin1Char('\\'))) {
            arg += QLatin1Char('\\');
            arg += c;
        } else {
            arg += c;
        }
    }
    if (quote) {
        arg = QLatin1Char('"') + arg + QLatin1Char('"');
    }
    // Must come last, so that it also doubles the backslashes added above: /a$b first becomes
    // "/a\$b" and ends as "/a\\$b".
    arg.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return arg;
}

}  // namespace

XdgAutostart::XdgAutostart(std::filesystem::path directory, QString executable)
    : directory_(std::move(directory)), executable_(std::move(executable)) {}

std::filesystem::path XdgAutostart::defaultDirectory() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "autostart";
    }
    return homeDirectory() / ".config" / "autostart";
}

QString XdgAutostart::entryText(const QString& executable) {
    if (executable.contains(QLatin1Char('\n')) || executable.contains(QLatin1Char('\r'))) {
        return {};
    }
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Grubble\n"
               "Comment=The alien that keeps your browser tabs\n"
               "Exec=%1\n"
               "Icon=com.grubble.app\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(executable));
}

bool XdgAutostart::entryEnabled(const QString& text) {
    bool inMainGroup = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Keys of other groups say nothing about the entry itself, so they cannot switch it off.
        if (!inMainGroup || equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Hidden") && value == QLatin1String("true")) {
            return false;
        }
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")) {
            return false;
        }
    }
    // Text with neither key counts as enabled, even empty text; a missing file is handled in
    // isEnabled().
    return true;
}

bool XdgAutostart::isEnabled() const {
    QFile entry(QString::fromStdString(file().string()));
    if (!entry.open(QIODevice::ReadOnly)) {
        return false;
    }
    return entryEnabled(QString::fromUtf8(entry.readAll()));
}

bool XdgAutostart::setEnabled(bool enabled) {
    const QString path = QString::fromStdString(file().string());
    if (!enabled) {
        std::error_code error;
        // Removing a file that is not there sets no error, so switching off twice succeeds both
        // times.
        std::filesystem::remove(file(), error);
        return !error;
    }
    const QString text = entryText(executable_);
    if (text.isEmpty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    // create_directories() also returns false for a folder that already exists, so only the error
    // code tells a failure.
    if (error) {
        return false;
    }
    // Whole or not at all: a half-written entry could start something else at the next login.
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly)) {
        return false;
    }
    entry.write(text.toUtf8());
    // commit() fails if the write before it failed, and then leaves any earlier entry as it was.
    return entry.commit();
}

}  // namespace grubble
