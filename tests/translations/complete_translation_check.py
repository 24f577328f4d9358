#!/usr/bin/env python3
"""Fails when a translation is not complete: a text in app/ that a .ts file does not hold yet,
a message left unfinished, a plural without its forms, or a translation whose placeholders
(%1, %n) differ from its source's.

    complete_translation_check.py LUPDATE APP_DIR FILE.ts [FILE.ts ...]

lupdate reads the sources again into a copy of each file, so a text added to the code but not
to the translations shows up here rather than in English on a German desktop.
"""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%(?:n|\d+)")


def messages(ts):
    for context in ET.parse(ts).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            yield name, message


def problems_in(ts, plurals_only):
    problems = []
    for context, message in messages(ts):
        source = message.findtext("source")
        where = f"{ts.name}: {context}: {source!r}"
        translation = message.find("translation")
        kind = translation.get("type")
        if kind in ("unfinished", "vanished", "obsolete"):
            problems.append(f"{where} is {kind}")
            continue
        plural = message.get("numerus") == "yes"
        if plurals_only and not plural:
            problems.append(f"{where} has no plural, and only plurals belong here")
            continue
        forms = [form.text or "" for form in translation.iter("numerusform")] if plural \
            else [translation.text or ""]
        if plural and len(forms) != 2:
            problems.append(f"{where} has {len(forms)} plural forms, not 2")
        wanted = sorted(set(PLACEHOLDER.findall(source)))
        for form in forms:
            if not form.strip():
                problems.append(f"{where} has an empty translation")
            elif sorted(set(PLACEHOLDER.findall(form))) != wanted and not (
                    plural and "%n" not in form and
                    sorted(set(PLACEHOLDER.findall(form)) | {"%n"}) == wanted):
                problems.append(f"{where}: {form!r} does not hold {', '.join(wanted)}")
    return problems


def main():
    lupdate, app = sys.argv[1], pathlib.Path(sys.argv[2])
    sources = sorted(str(path) for path in app.rglob("*") if path.suffix in (".cpp", ".h", ".qml"))
    problems = []
    with tempfile.TemporaryDirectory() as work:
        for given in map(pathlib.Path, sys.argv[3:]):
            copy = pathlib.Path(work) / given.name
            shutil.copy(given, copy)
            plurals_only = given.name.endswith("_en.ts")
            options = ["-pluralonly"] if plurals_only else []
            # Headers are included by their layer ("archive/ArchiveTransfer.h"): lupdate reads
            # them from there, to know each class's namespace.
            ran = subprocess.run([lupdate, "-silent", "-no-obsolete", "-locations", "none",
                                  "-I", str(app), "-I", str(app.parent), *options, *sources,
                                  "-ts", str(copy)],
                                 capture_output=True, text=True)
            if ran.returncode != 0:
                problems.append(f"lupdate failed on {given.name}: {ran.stderr.strip()}")
                continue
            problems += problems_in(copy, plurals_only)
    for problem in problems:
        print(problem)
    print(f"{len(problems)} problems" if problems else "the translations are complete")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
