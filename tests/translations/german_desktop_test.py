#!/usr/bin/python3
"""A German desktop shows Grubble in German: the real app started with LANG=de_DE.UTF-8, its
archive read through the accessibility tree as a screen reader would.

Run by CTest (tests/translations/CMakeLists.txt) with Debian's own python3, which has pyatspi.
"""

import datetime
import os
import signal
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "archive"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import archive_accessibility_test as archive  # noqa: E402
from desktop_session import wait_for  # noqa: E402

DESKTOP = None


def setUpModule():
    global DESKTOP
    DESKTOP = archive.start_desktop(language="de_DE.UTF-8")


def tearDownModule():
    if DESKTOP:
        DESKTOP.stop()


class GermanDesktopTest(unittest.TestCase):
    def test_the_archive_speaks_german(self):
        desktop = DESKTOP
        desktop.store.reset(archive.TABS, [archive.IMAGE])
        desktop.post("com.grubble.didFeedTab")
        desktop.click_alien()
        wait_for("the archive popover to open", desktop.popover_open)
        lines = wait_for("the list, in German",
                         lambda: desktop.lines(list_name="Gefressene Tabs und Bilder"))
        self.assertIsNotNone(desktop.find("Gedächtnis", "heading"), "the header")
        self.assertIsNotNone(desktop.find("8 Einträge gefressen"), "the count line")
        self.assertIsNotNone(desktop.find("durchsuche dein Gedächtnis"), "the search field")
        self.assertIsNotNone(desktop.find("Mehr"), "the menu button")
        # Days and sessions in German words and German dates (ICU follows the same locale).
        older = datetime.datetime.now(desktop.zone) - archive.TABS[-1].age
        self.assertEqual(lines[0], ("Heute",))
        self.assertIn(("Gestern",), lines)
        self.assertIn(("3 Tabs · vor 2 Std.", "3 wiederherstellen"), lines)
        self.assertIn((f"{older.day:02d}.{older.month:02d}.{older.year}",), lines)
        # A tab's own title stays as it was eaten.
        self.assertIn((archive.TABS[0].title,), lines)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, archive.terminated)
    unittest.main()
