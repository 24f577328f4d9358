#!/usr/bin/python3
"""The package's bash completion for grubble (packaging/grubble.bash-completion).

Each case sources the script in a fresh bash, sets COMP_WORDS, COMP_CWORD, COMP_LINE and
COMP_POINT as bash does when Tab is pressed at the end of the line, calls the completion
function and reads COMPREPLY. The cases run once on the script alone (its plain-bash fallback)
and once on top of the bash-completion package, when that is installed.

Run by CTest (tests/packaging/CMakeLists.txt):
    /usr/bin/python3 tests/packaging/completion_test.py -v
"""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.environ.get("GRUBBLE_COMPLETION") or os.path.join(
    HERE, "..", "..", "packaging", "grubble.bash-completion")
BASH_COMPLETION = os.environ.get("GRUBBLE_BASH_COMPLETION") or \
    "/usr/share/bash-completion/bash_completion"

# Words as bash splits the line: on blanks and on "=" (so "--format=m" is three words). The
# last word is the one being completed.
PROGRAM = r"""
if [[ -n $PACKAGE ]]; then source "$PACKAGE" || exit 3; fi
source "$SCRIPT" || exit 3
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE=$LINE
COMP_POINT=${#LINE}
COMP_TYPE=9 COMP_KEY=9
if [[ -n $REGISTRATION ]]; then complete -p grubble; exit; fi
_grubble grubble "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
"""

# The folder a case completes in: a few files, one with a blank in its name, and a backup.
FILES = ("notes.md", "bookmarks.html", "My Tabs.txt")
BACKUP = "Backups/2026-01-02_03-04-05"
EVERYTHING = set(FILES) | {"Backups"}
FORMATS = {"grubble", "html", "markdown", "onetab", "csv"}

CASES = [
    # what is typed after "grubble", as words        what is offered
    ([""], {"export", "import", "backup", "--help", "-h", "--version"}),
    (["im"], {"import"}),
    (["--"], {"--help", "--version"}),
    (["--help", ""], set()),
    (["frobnicate", ""], set()),
    (["export", "--"], {"--format"}),
    (["export", "--format", ""], FORMATS),
    (["export", "--format", "m"], {"markdown"}),
    (["export", "--format", "=", "m"], {"markdown"}),
    (["export", "--format", "="], FORMATS),
    (["export", "--format", "o"], {"onetab"}),
    (["export", ""], EVERYTHING),
    (["export", "--format", "csv", ""], EVERYTHING),
    (["export", "--format", "csv", "--"], set()),
    (["export", "--format", "=", "csv", "--"], set()),
    (["export", "--format", "=", "csv", "n"], {"notes.md"}),
    # export writes one file: nothing comes after it.
    (["export", "out.md", ""], set()),
    (["export", "-", ""], set()),
    (["import", "--d"], {"--dry-run"}),
    (["import", "--dry-run", "--"], set()),
    (["import", ""], EVERYTHING),
    (["import", "My"], {"My Tabs.txt"}),
    (["import", "--dry-run", "notes.md", "bo"], {"bookmarks.html"}),
    (["import", "Backups/"], {BACKUP}),
    (["import", BACKUP + "/"], {BACKUP + "/grubble.sqlite", BACKUP + "/Images"}),
    (["import", "nothing-like-it"], set()),
    (["backup", ""], set()),
    (["backup", "--"], set()),
]


def line_of(words):
    """The command line bash would hold for these words ("=" joins its neighbours)."""
    line = ""
    for word in words:
        if line and word != "=" and not line.endswith("="):
            line += " "
        line += word
    return line


class Completion:
    """The table of cases against one way of loading the script (set `package`)."""

    package = ""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="grubble-completion-")
        for name in FILES:
            open(os.path.join(cls.dir, name), "w").close()
        os.makedirs(os.path.join(cls.dir, BACKUP, "Images"))
        open(os.path.join(cls.dir, BACKUP, "grubble.sqlite"), "w").close()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def bash(self, words, registration=False):
        words = ["grubble"] + words
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.dir,
               "LC_ALL": "C.UTF-8", "PACKAGE": self.package, "SCRIPT": SCRIPT,
               "LINE": line_of(words), "REGISTRATION": "1" if registration else ""}
        result = subprocess.run(["bash", "--norc", "--noprofile", "-c", PROGRAM, "bash", *words],
                                cwd=self.dir, env=env, capture_output=True, text=True,
                                timeout=30)
        self.assertEqual((result.returncode, result.stderr), (0, ""), words)
        return result.stdout

    def test_offers(self):
        for words, wanted in CASES:
            with self.subTest(line=line_of(["grubble"] + words)):
                offered = [word for word in self.bash(words).split("\n") if word]
                self.assertEqual(sorted(offered), sorted(wanted))

    def test_registers_for_grubble(self):
        # bash-completion loads completions/grubble when grubble is first completed, and
        # expects the file to register the command it is named after.
        self.assertEqual(self.bash([""], registration=True).strip(), "complete -F _grubble grubble")


class PlainBashTest(Completion, unittest.TestCase):
    """The script on its own: its fallback without the bash-completion package."""


class BashCompletionPackageTest(Completion, unittest.TestCase):
    """The script as the bash-completion package loads it, with its helpers."""

    package = BASH_COMPLETION

    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(cls.package):
            raise unittest.SkipTest(f"{cls.package} is missing (package bash-completion)")
        super().setUpClass()


if __name__ == "__main__":
    unittest.main()
