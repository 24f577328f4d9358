#!/usr/bin/env python3
"""Fails when a text the user would read is written in app/ without going through tr() or qsTr().

What counts as such a text: in QML, a string given to a property people read (text, title,
Accessible.name, placeholderText, ...); in C++, a string literal that reads as words (two words,
or one capitalised word) outside tr(), QCoreApplication::translate() and QT_TRANSLATE_NOOP().
Literals that are names rather than words (window titles checks find windows by, keys, formats,
log lines) are listed in KEPT with the reason.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2] / "app"

# Areas whose literals are for the program, not for people: the store's SQL, the scene's
# action keys. The command line and the import and export reasons are still English only: the
# check covers the desktop's windows, menus, notices and panels.
SKIPPED_FOLDERS = {"store", "scene", "cli", "transfer"}
# Files whose words are read by programs or developers, not by the user.
SKIPPED_FILES = {
    "analytics/AnalyticsEvents.h": "the events' catalogue, for developers",
    "controller/NativeMessagingManifest.cpp": "the browsers' host manifest",
    "platform/XdgAutostart.cpp": "the desktop entry's own fields",
}

# Literals that look like words but are names: the reason beside each.
KEPT = {
    "Grubble": "the app's name, and the title desktops and checks find its windows by",
    "Grubble notice": "a window title the checks find notices by",
    "Grubble pill": "a window title the checks find the pill by",
    "Activate": "a D-Bus method name",
    "No icon": "an image provider's error, read by no one but Qt",
    "Grubble archive": "the archive popover's window title, which checks find it by",
    "Grubble image preview": "the preview's window title, which checks find it by",
}

QML_PROPERTIES = re.compile(
    r"\b(text|title|description|buttonLabel|placeholderText|label|Accessible\.name|"
    r"Accessible\.description|ToolTip\.text)\s*:\s*(.*)$")
STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
WRAPPED = re.compile(r"\b(qsTr|tr|translate|QT_TRANSLATE_NOOP|QT_TR_NOOP)\s*\(")
# Calls whose strings are for the program: logs, keys, D-Bus, SQL, paths, Qt's own names.
PROGRAM_CALLS = re.compile(
    r"\b(qWarning|qCWarning|qDebug|qCDebug|qInfo|qCInfo|qCritical|Q_LOGGING_CATEGORY|"
    r"track|setObjectName|findChild|property|setProperty|invokeMethod|Q_CLASSINFO|"
    r"QML_UNCREATABLE|QML_NAMED_ELEMENT|setenv|getenv|std::fprintf|fprintf|perror|"
    r"setOrganizationName|setApplicationName|setDesktopFileName|QDBusMessage::create\w*|"
    r"QUrl|QRegularExpression|contains|startsWith|endsWith)\s*\(")


def reads_as_words(text):
    text = re.sub(r"\\[nt]", " ", re.sub(r"\\u[0-9A-Fa-f]{4}", "", text))
    if re.search(r"[A-Za-z]{2,}[,.!?…]? +[A-Za-z]{2,}", text):
        return True
    return re.fullmatch(r"[A-Z][a-z]{2,}[.!?…]*", text) is not None


def strip_comments(line, in_block):
    out = ""
    i = 0
    while i < len(line):
        if in_block:
            end = line.find("*/", i)
            if end < 0:
                return out, True
            i, in_block = end + 2, False
        elif line.startswith("//", i):
            break
        elif line.startswith("/*", i):
            in_block = True
            i += 2
        elif line[i] == '"':
            match = STRING.match(line, i)
            if not match:
                out += line[i:]
                break
            out += match.group(0)
            i = match.end()
        else:
            out += line[i]
            i += 1
    return out, in_block


def inside_call(before, calls):
    """Whether `before` ends inside the parentheses of one of `calls`."""
    found = None
    for found in calls.finditer(before):
        pass
    if found is None:
        return False
    depth = 0
    for piece in re.split(r'("(?:[^"\\]|\\.)*")', before[found.end() - 1:]):
        if piece.startswith('"'):
            continue
        depth += piece.count("(") - piece.count(")")
    return depth > 0


def cpp_problems(path):
    problems = []
    in_block = False
    lines = path.read_text(encoding="utf-8").splitlines()
    for number, raw in enumerate(lines, 1):
        code, in_block = strip_comments(raw, in_block)
        if code.lstrip().startswith("#"):
            continue
        # The lines before count too: a call may open there and its string go on here.
        earlier = " ".join(strip_comments(line, False)[0] for line in lines[max(0, number - 3):number - 1])
        for match in STRING.finditer(code):
            text = match.group(1)
            if not reads_as_words(text) or text in KEPT:
                continue
            before = earlier + " " + code[:match.start()]
            if inside_call(before, WRAPPED) or inside_call(before, PROGRAM_CALLS):
                continue
            problems.append(f"{path.relative_to(ROOT.parent)}:{number}: \"{text}\"")
    return problems


def qml_problems(path):
    problems = []
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        code, _ = strip_comments(raw, False)
        match = QML_PROPERTIES.search(code)
        if not match:
            continue
        value = match.group(2)
        for string in STRING.finditer(value):
            text = string.group(1)
            if not re.search(r"[A-Za-z]{2}", re.sub(r"\\u[0-9A-Fa-f]{4}", "", text)):
                continue
            if WRAPPED.search(value[:string.start()]):
                continue
            problems.append(f"{path.relative_to(ROOT.parent)}:{number}: \"{text}\"")
    return problems


def main():
    problems = []
    for path in sorted(ROOT.rglob("*")):
        parts = path.relative_to(ROOT).parts
        if parts[0] in SKIPPED_FOLDERS or "/".join(parts) in SKIPPED_FILES:
            continue
        if path.suffix in (".cpp", ".h"):
            problems += cpp_problems(path)
        elif path.suffix == ".qml":
            problems += qml_problems(path)
    for problem in problems:
        print(problem)
    print(f"{len(problems)} untranslatable texts" if problems else "every text is translatable")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
