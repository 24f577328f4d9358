#!/usr/bin/python3
"""The archive popover end to end, read and driven through the accessibility tree.

The real Grubble runs on an X server of its own (Xvfb, with openbox managing it), a private
session bus and the accessibility bus that bus starts, with its home and XDG directories in a
temp dir. The test writes the archive straight into the app's SQLite file, opens the popover
with a real click on the alien, and then reads and presses what a screen reader would. A fake
`xdg-open` first on PATH records what would have gone to the browser.

Run by CTest (tests/archive/accessibility.cmake) with Debian's own python3, which has pyatspi:
    GRUBBLE_APP=build/bin/Grubble GRUBBLE_OTHER_WINDOW=build/bin/X11TestWindow \\
        /usr/bin/python3 tests/archive/archive_accessibility_test.py -v
"""

import atexit
import contextlib
import datetime
import math
import os
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import time
import unittest
import uuid
import warnings
import zlib
from dataclasses import dataclass
from typing import Optional

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop_session import (SCREEN, WAIT, DesktopSession, Retry, descendants,
                             read_line, wait_for)

# Filled in once the private buses exist: pyatspi must see them in the environment when imported.
pyatspi = None
Atspi = None
GLib = None


# --- the archive's data ---------------------------------------------------------------------

def png(width, height, rgb):
    """A small, real PNG of one colour."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


@dataclass
class Tab:
    title: str
    url: str
    domain: str
    age: datetime.timedelta
    session: Optional[int] = None


@dataclass
class Image:
    name: str
    age: datetime.timedelta


HOUR = datetime.timedelta(hours=1)
MINUTE = datetime.timedelta(minutes=1)
DAY = datetime.timedelta(days=1)
SECOND = datetime.timedelta(seconds=1)

# Newest first. The popover opens at about noon local time (see Desktop), so everything up to
# a few hours old is "Today", a day old is "Yesterday", ten days old gets its date. Ages are
# chosen so that no relative text changes while a run lasts ("2 hr. ago" holds for 55 minutes).
IMAGE = Image("sunset beach.png", 30 * MINUTE)
TABS = [
    Tab("Aurora forecast", "https://news.example.com/aurora", "news.example.com", HOUR),
    Tab("Hiking boots sale", "https://shop.example.net/boots?size=44", "shop.example.net",
        HOUR + 30 * MINUTE),
    Tab("Kiwi orchard notes", "https://example.org/kiwi", "example.org", 2 * HOUR + 5 * MINUTE, 1),
    Tab("Lime tart recipe", "https://example.org/lime", "example.org",
        2 * HOUR + 5 * MINUTE + SECOND, 1),
    Tab("Mango ripeness chart", "https://example.org/mango", "example.org",
        2 * HOUR + 5 * MINUTE + 2 * SECOND, 1),
    Tab("Yak shaving guide", "https://docs.example.com/yak", "docs.example.com", DAY),
    Tab("Zebra crossing history", "https://old.example.com/zebra", "old.example.com", 10 * DAY),
]
MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()


def stamp(moment):
    """The store's date text: UTC, milliseconds."""
    utc = moment.astimezone(datetime.timezone.utc)
    return utc.strftime("%Y-%m-%d %H:%M:%S.") + f"{utc.microsecond // 1000:03d}"


class Store:
    """The app's own SQLite file, written the way the bridge would."""

    def __init__(self, data_dir):
        self.data_dir = data_dir
        self.path = os.path.join(data_dir, "grubble.sqlite")

    @contextlib.contextmanager
    def connect(self):
        # Autocommit, and waits while the app writes.
        connection = sqlite3.connect(self.path, timeout=10, isolation_level=None)
        try:
            yield connection
        finally:
            connection.close()

    def has_tables(self):
        if not os.path.exists(self.path):
            return False
        with self.connect() as db:
            names = {row[0] for row in db.execute("SELECT name FROM sqlite_master")}
        return {"tab_record", "session_record", "image_record"} <= names

    def reset(self, tabs=(), images=(), now=None):
        """Replaces the whole archive; returns the image files written."""
        now = now or datetime.datetime.now(datetime.timezone.utc)
        images_dir = os.path.join(self.data_dir, "Images")
        shutil.rmtree(images_dir, ignore_errors=True)
        os.makedirs(images_dir)
        files = {}
        with self.connect() as db:
            db.execute("BEGIN IMMEDIATE")
            for table in ("tab_record", "session_record", "image_record"):
                db.execute(f"DELETE FROM {table}")
            sessions = {}
            for tab in tabs:
                if tab.session is not None and tab.session not in sessions:
                    members = [t for t in tabs if t.session == tab.session]
                    sessions[tab.session] = db.execute(
                        "INSERT INTO session_record (createdAt, tabCount) VALUES (?, ?)",
                        (stamp(now - max(t.age for t in members)), len(members))).lastrowid
            for tab in tabs:
                self.insert_tab(db, tab, now, sessions.get(tab.session))
            for image in images:
                name = str(uuid.uuid4()).upper()
                stored = f"Images/{name}.png"
                picture = png(64, 48, (230, 120, 60))
                with open(os.path.join(self.data_dir, stored), "wb") as out:
                    out.write(picture)
                db.execute(
                    "INSERT INTO image_record (uuid, originalFilename, storedPath, fileSize, "
                    "createdAt, thumbnailData) VALUES (?, ?, ?, ?, ?, ?)",
                    (name, image.name, stored, len(picture), stamp(now - image.age),
                     png(16, 12, (230, 120, 60))))
                files[image.name] = os.path.join(self.data_dir, stored)
            db.execute("COMMIT")
        return files

    @staticmethod
    def insert_tab(db, tab, now, session_id=None):
        db.execute(
            "INSERT INTO tab_record (url, title, domain, faviconURL, savedAt, sourceBrowser, "
            "wasBatchSaved, sessionId) VALUES (?, ?, ?, NULL, ?, 'chrome', ?, ?)",
            (tab.url, tab.title, tab.domain, stamp(now - tab.age), session_id is not None,
             session_id))

    def add_tab(self, tab):
        with self.connect() as db:
            self.insert_tab(db, tab, datetime.datetime.now(datetime.timezone.utc))

    def urls(self):
        """The addresses the archive lists (the trash left out)."""
        with self.connect() as db:
            return {row[0] for row in
                    db.execute("SELECT url FROM tab_record WHERE deletedAt IS NULL")}

    def image_names(self):
        with self.connect() as db:
            return {row[0] for row in db.execute(
                "SELECT originalFilename FROM image_record WHERE deletedAt IS NULL")}

    def rows_in_trash(self):
        with self.connect() as db:
            return (db.execute("SELECT count(*) FROM tab_record WHERE deletedAt IS NOT NULL")
                    .fetchone()[0] +
                    db.execute("SELECT count(*) FROM image_record WHERE deletedAt IS NOT NULL")
                    .fetchone()[0])

    def all_rows(self):
        """Every row, listed or in the trash."""
        with self.connect() as db:
            return (db.execute("SELECT count(*) FROM tab_record").fetchone()[0] +
                    db.execute("SELECT count(*) FROM image_record").fetchone()[0])


# --- the desktop ----------------------------------------------------------------------------

@dataclass
class Node:
    """One showing object of the accessibility tree, as read at one moment."""
    role: str
    name: str
    x: int
    y: int
    width: int
    height: int
    accessible: object

    @property
    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def contains(self, point):
        return (self.x <= point[0] < self.x + self.width and
                self.y <= point[1] < self.y + self.height)


class Desktop(DesktopSession):
    """The real Grubble on a desktop of its own, with the accessibility bus its session bus
    starts and a fake xdg-open, every file of theirs under one temp dir."""

    def __init__(self, app, other_window, language=None):
        super().__init__("grubble-a11y-")
        self.language = language  # LANG and LC_ALL for the app; American English if None
        self.app_path = app
        self.other_window_path = other_window
        self.other = None

    # -- start and stop

    def start(self):
        super().start(unset=("BROWSER", "DEFAULT_BROWSER", "LANGUAGE", "QT_ACCESSIBILITY",
                             "LC_*"))
        base = self.env
        os.makedirs(self.path("bin"), mode=0o700)
        self.opened_log = self.path("opened.txt")
        self.fake_xdg_open = self.path("bin", "xdg-open")
        # Qt hands web addresses to the first xdg-open on PATH on a desktop it does not know.
        # Detached runs may finish in any order, so each records its own pid: pids are handed
        # out in the order the app started them.
        with open(self.fake_xdg_open, "w") as script:
            script.write(f'#!/bin/sh\nprintf "%s %s\\n" "$$" "$1" >> "{self.opened_log}"\n')
        os.chmod(self.fake_xdg_open, 0o755)
        self.skip_onboarding()

        # Nothing starts the accessibility bus without a desktop session: asking for its
        # address activates the launcher (from /usr/share/dbus-1/services) on our bus.
        answer = subprocess.run(
            ["dbus-send", "--session", "--print-reply", f"--reply-timeout={int(WAIT * 1000)}",
             "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            env=base, capture_output=True, text=True, timeout=WAIT + 5)
        if answer.returncode != 0 or "unix:" not in answer.stdout:
            raise AssertionError(f"no accessibility bus: {answer.stderr.strip()}")

        global pyatspi, Atspi, GLib
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = base["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DISPLAY"] = self.display
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # pyatspi's importer predates importlib's API
            import pyatspi as _pyatspi
            from gi.repository import Atspi as _Atspi, GLib as _GLib
        pyatspi, Atspi, GLib = _pyatspi, _Atspi, _GLib

        # Days are cut in the app's zone: one where it is about noon now keeps "Today" and
        # "Yesterday" where the data put them, whenever the test runs. (Etc/GMT-N is UTC+N.)
        hour = datetime.datetime.now(datetime.timezone.utc).hour
        offset = 12 - hour
        self.zone = datetime.timezone(datetime.timedelta(hours=offset))
        language = self.language or ("en_US.UTF-8" if self.has_locale("en_US") else "C.UTF-8")
        self.app_env = dict(
            base, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
            LANG=language, LC_ALL=language, TZ=f"Etc/GMT{-offset:+d}" if offset else "Etc/UTC",
            PATH=self.path("bin") + os.pathsep + base.get("PATH", "/usr/bin:/bin"))
        with open(self.path("grubble.log"), "wb") as log:
            self.app = self.processes.start([self.app_path], self.app_env,
                                            stdout=subprocess.DEVNULL, stderr=log)
        self.alien = wait_for("the alien window", lambda: self.window("Grubble"))
        self.store = Store(self.path("data", "com.grubble.app"))
        wait_for("the migrated database", self.store.has_tables)

    @staticmethod
    def has_locale(name):
        listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
        return any(entry.lower() in (f"{name}.utf8".lower(), f"{name}.utf-8".lower())
                   for entry in listed)

    # -- X11

    def geometry(self, window):
        return Node("window", "", *super().geometry(window), None)

    def pointer(self):
        values = dict(line.split("=", 1) for line in
                      self.xdotool("getmouselocation", "--shell").split())
        return int(values["X"]), int(values["Y"])

    def hover(self, point):
        # Not `mousemove --sync`: it waits 15 s for a motion that never comes when the pointer
        # is already there.
        point = tuple(point)
        if self.pointer() != point:
            self.xdotool("mousemove", str(point[0]), str(point[1]))
            wait_for(f"the pointer at {point}", lambda: self.pointer() == point)

    def click(self, point):
        self.hover(point)
        self.xdotool("click", "1")

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)

    def active_window(self):
        return self.xdotool("getactivewindow", check=False).strip()

    def click_alien(self):
        self.click(self.geometry(self.alien).centre)

    def start_other_app(self):
        """A window of another program (X11TestWindow), once openbox manages it."""
        self.other = self.processes.start(
            [self.other_window_path, "--size", "300x200"], self.env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = read_line(self.other.stdout, WAIT, "X11TestWindow")
        if not line.startswith("ready "):
            raise AssertionError(f"X11TestWindow: {line}")
        return self.geometry(line.split()[1])

    def stop_other_app(self):
        if self.other:
            self.processes.started.remove(self.other)
            self.processes.end(self.other)
            self.other = None

    # -- the browser's side

    def opened(self):
        """The addresses handed to xdg-open, in the order the app handed them over. Waits for
        runs still going, so that an address the app gave away is never missed."""
        wait_for("xdg-open runs to finish", lambda: not any(
            self.fake_xdg_open.encode() in self.cmdline(pid)
            for pid in descendants(os.getpid())) or None)
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log) as log:
            runs = [line.rstrip("\n").split(" ", 1) for line in log if line.strip()]
        with open("/proc/sys/kernel/pid_max") as limit:
            pid_max = int(limit.read())
        pids = [int(pid) for pid, _ in runs]
        # Pids wrap around at pid_max: a run after the wrap has a small pid.
        wrapped = pids and max(pids) - min(pids) > pid_max // 2
        return [url for pid, url in sorted(
            ((int(pid) + (pid_max if wrapped and int(pid) < pid_max // 2 else 0), url)
             for pid, url in runs))]

    @staticmethod
    def cmdline(pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as text:
                return text.read()
        except OSError:
            return b""

    def post(self, name, value=""):
        """A notification as the bridge posts it on the session bus."""
        subprocess.run(
            ["dbus-send", "--session", "--type=signal", "/com/grubble/Notifications",
             "com.grubble.Notifications.Posted", f"string:{name}", f"string:{value}"],
            env=self.env, check=True, timeout=WAIT)

    # -- the accessibility tree

    def application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        try:
            for index in range(desktop.get_child_count()):
                candidate = desktop.get_child_at_index(index)
                if candidate is not None and candidate.get_process_id() == self.app.pid:
                    # Read live: nothing here listens for the events a cache would need.
                    candidate.set_cache_mask(Atspi.Cache.NONE)
                    return candidate
        except GLib.Error as error:
            raise Retry(error)
        return None

    def frame(self, title):
        """The app's top-level accessible named `title`, showing or not."""
        app = self.application()
        if app is None:
            return None
        try:
            for index in range(app.get_child_count()):
                child = app.get_child_at_index(index)
                if child is not None and child.get_name() == title:
                    return child
        except GLib.Error as error:
            raise Retry(error)
        return None

    @staticmethod
    def showing(accessible):
        try:
            return accessible.get_state_set().contains(Atspi.StateType.SHOWING)
        except GLib.Error as error:
            raise Retry(error)

    def nodes(self, title="Grubble archive"):
        """Every showing object of the window, in tree order; hidden ones stay in Qt's tree,
        so the walk skips whatever is not showing (and all below it)."""
        frame = self.frame(title)
        if frame is None or not self.showing(frame):
            return []
        found = []

        def walk(accessible):
            for index in range(accessible.get_child_count()):
                child = accessible.get_child_at_index(index)
                if child is None or not self.showing(child):
                    continue
                box = child.get_extents(Atspi.CoordType.SCREEN)
                found.append(Node(child.get_role_name(), child.get_name() or "", box.x, box.y,
                                  box.width, box.height, child))
                walk(child)
        try:
            walk(frame)
        except GLib.Error as error:
            raise Retry(error)
        return found

    def lines(self, roles=("heading", "label", "push button", "list item"),
              list_name="Eaten tabs and images"):
        """The list's showing rows as the eye reads them: top to bottom, and left to right
        within a line (Qt's tree keeps delegates in creation order, not in list order). The
        undo bar, which floats over the list's foot, is not part of it."""
        in_list = []
        nodes = self.nodes()
        lists = [node for node in nodes if node.role == "list" and node.name == list_name]
        if not lists:
            return []
        area = lists[0]
        bars = [node for node in nodes if node.role == "alert"]
        for node in nodes:
            if (node.role in roles and area.contains(node.centre) and
                    not any(bar.contains(node.centre) for bar in bars)):
                in_list.append(node)
        in_list.sort(key=lambda node: node.centre[1])
        lines = []
        for node in in_list:
            if lines and lines[-1][-1].y <= node.centre[1] < lines[-1][-1].y + lines[-1][-1].height:
                lines[-1].append(node)
            else:
                lines.append([node])
        return [tuple(node.name for node in sorted(line, key=lambda n: n.x)) for line in lines]

    def find(self, name, role=None):
        """The showing object called `name`, or None."""
        for node in self.nodes():
            if node.name == name and (role is None or node.role == role):
                return node
        return None

    def press(self, name, beside=None):
        """Runs the "Press" action of the one showing object called `name` (the one on the
        same line as the showing object called `beside`, when given)."""
        def only():
            found = [node for node in self.nodes() if node.name == name]
            if beside is not None:
                anchor = self.find(beside)
                if anchor is None:
                    return None
                found = [node for node in found
                         if anchor.y <= node.centre[1] < anchor.y + anchor.height]
            if len(found) > 1:
                # Two rows of one name where the list shows one: a screen reader reads both,
                # and the stale one's action goes to whatever row its index now names.
                raise Retry(f"{len(found)} showing, at " +
                            ", ".join(f"({node.x}, {node.y})" for node in found))
            return found[0] if found else None
        what = f'exactly one "{name}"' + (f' beside "{beside}"' if beside else "")
        accessible = wait_for(f"{what} to show", only).accessible
        try:
            # Qt lists "Press" twice for an item with a press handler; the first runs it.
            for index in range(Atspi.Action.get_n_actions(accessible)):
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore", DeprecationWarning)  # no successor here yet
                    action = Atspi.Action.get_action_name(accessible, index)
                if action == "Press":
                    Atspi.Action.do_action(accessible, index)
                    return
        except GLib.Error as error:
            raise AssertionError(f'pressing "{name}": {error}')
        raise AssertionError(f'"{name}" has no Press action')

    # -- the popover

    def popover_open(self):
        """Mapped on the X server and showing in the tree."""
        frame = self.frame("Grubble archive")
        return (self.window("Grubble archive") is not None and frame is not None and
                self.showing(frame))

    def popover_closed(self):
        frame = self.frame("Grubble archive")
        return (self.window("Grubble archive") is None and
                (frame is None or not self.showing(frame)))

    def open_archive(self):
        assert self.popover_closed(), "the popover is already open"
        self.click_alien()
        wait_for("the archive popover to open", self.popover_open)
        # The list or one of the two empty states is laid out once the data is loaded.
        wait_for("the archive's content", lambda: self.lines() or self.find("No tabs eaten yet")
                 or self.find("nothing like that yet."))

    def close_archive(self):
        if not self.popover_closed():
            self.click_alien()
            wait_for("the archive popover to close", self.popover_closed)

    def search_field(self):
        return wait_for("the search field", lambda: self.find("search your memory"))

    def field_text(self):
        field = self.search_field().accessible
        try:
            return Atspi.Text.get_text(field, 0, -1)
        except GLib.Error as error:
            raise Retry(error)


# --- the tests ------------------------------------------------------------------------------

DESKTOP = None


def start_desktop(language=None):
    """The started Desktop of the app ctest names, stopped at exit whatever happens."""
    app = os.environ.get("GRUBBLE_APP")
    other = os.environ.get("GRUBBLE_OTHER_WINDOW")
    if not app or not other:
        raise RuntimeError("set GRUBBLE_APP and GRUBBLE_OTHER_WINDOW (ctest does)")
    desktop = Desktop(app, other, language)
    atexit.register(desktop.stop)
    desktop.start()
    return desktop


def setUpModule():
    global DESKTOP
    DESKTOP = start_desktop()


def tearDownModule():
    if DESKTOP:
        DESKTOP.stop()


class ArchiveAccessibilityTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.desktop = DESKTOP
        self.desktop.close_archive()
        self.desktop.stop_other_app()
        self.files = self.desktop.store.reset(TABS, [IMAGE])
        # As the bridge does after it stores: the app folds what is new into its search index.
        self.desktop.post("com.grubble.didFeedTab")
        self.opened_before = len(self.desktop.opened())

    def new_openings(self):
        return self.desktop.opened()[self.opened_before:]

    def assert_gone(self, *names):
        desktop = self.desktop
        wait_for(f"{', '.join(names)} to leave the accessibility tree",
                 lambda: not any(desktop.find(name) for name in names))

    def wait_lines(self, what, wanted, timeout=WAIT):
        """The list's lines, once `wanted(lines)` holds."""
        def check():
            lines = self.desktop.lines()
            if not wanted(lines):
                raise Retry(lines)  # shown if it never comes
            return lines
        return wait_for(what, check, timeout)

    def expected_lines(self):
        now = datetime.datetime.now(self.desktop.zone)
        older = now - TABS[-1].age
        return [
            ("Today",),
            (IMAGE.name,),
            ("Aurora forecast",),
            ("Hiking boots sale",),
            ("3 tabs · 2 hr. ago", "Restore 3"),
            ("Kiwi orchard notes",),
            ("Lime tart recipe",),
            ("Mango ripeness chart",),
            ("Yesterday",),
            ("Yak shaving guide",),
            (f"{MONTHS[older.month - 1]} {older.day}, {older.year}",),
            ("Zebra crossing history",),
        ]

    def test_popover_shows_the_archive_by_day_and_session(self):
        desktop = self.desktop
        desktop.open_archive()
        self.assertIsNotNone(desktop.find("Memory", "heading"), "the header")
        self.assertIsNotNone(desktop.find("8 items eaten"), "the count line (7 tabs, 1 image)")
        field = desktop.search_field()
        self.assertIn(field.role, ("text", "entry"))
        self.assertTrue(field.accessible.get_state_set().contains(Atspi.StateType.EDITABLE))
        self.assertEqual(wait_for("the list", desktop.lines), self.expected_lines())
        # The empty states are in the tree too, but hidden.
        for hidden in ("No tabs eaten yet", "nothing like that yet."):
            self.assertIsNone(desktop.find(hidden), hidden)
        # The popover lies whole on the screen, next to the alien and not over it.
        popover = desktop.geometry(desktop.window("Grubble archive"))
        alien = desktop.geometry(desktop.alien)
        self.assertEqual((popover.width, popover.height), (340, 560))
        self.assertTrue(0 <= popover.x and popover.x + popover.width <= SCREEN[0] and
                        0 <= popover.y and popover.y + popover.height <= SCREEN[1], popover)
        gap_x = max(alien.x - (popover.x + popover.width), popover.x - (alien.x + alien.width))
        gap_y = max(alien.y - (popover.y + popover.height), popover.y - (alien.y + alien.height))
        self.assertTrue(max(gap_x, gap_y) >= 0, f"{popover} covers the alien {alien}")
        self.assertLess(max(gap_x, gap_y), 40, f"{popover} is far from the alien {alien}")

    def test_empty_archive_says_so(self):
        desktop = self.desktop
        desktop.store.reset()
        desktop.open_archive()
        for text in ("Hungry", "No tabs eaten yet", "Feed one from Chrome to start"):
            self.assertIsNotNone(desktop.find(text), text)
        self.assertIsNone(desktop.find("Eaten tabs and images", "list"))

    def test_actions_reopen_restore_and_delete(self):
        desktop, store = self.desktop, self.desktop.store
        desktop.open_archive()

        # A tab row's action opens the tab again, and it leaves the archive.
        aurora = TABS[0]
        desktop.press(aurora.title)
        wait_for("the reopened tab to leave the database", lambda: aurora.url not in store.urls())
        self.assert_gone(aurora.title)
        self.assertEqual(self.new_openings(), [aurora.url])
        wait_for("the count to drop", lambda: desktop.find("7 items eaten"))

        # Restore opens the session's tabs, newest first, and takes them all out.
        session = [tab for tab in TABS if tab.session == 1]
        desktop.press("Restore 3")
        wait_for("the restored tabs to leave the database",
                 lambda: not {tab.url for tab in session} & store.urls())
        self.assert_gone("Restore 3", "3 tabs · 2 hr. ago", *(tab.title for tab in session))
        wait_for("three more openings", lambda: len(self.new_openings()) >= 4)
        self.assertEqual(self.new_openings(), [aurora.url] + [tab.url for tab in session])

        # A delete mark shows while its row is hovered; it forgets the tab without opening it.
        boots = TABS[1]
        desktop.hover(desktop.find(boots.title).centre)
        desktop.press(f"Delete {boots.title}")
        wait_for("the deleted tab to leave the database", lambda: boots.url not in store.urls())
        self.assert_gone(boots.title, f"Delete {boots.title}")
        self.assertEqual(len(self.new_openings()), 4, "deleting opened something")

        # An image's delete button (shown on hover) takes it out of the list; its stored file
        # stays while it is in the trash.
        desktop.hover(desktop.find(IMAGE.name).centre)
        desktop.press(f"Delete {IMAGE.name}")
        wait_for("the image row to go", lambda: IMAGE.name not in store.image_names())
        self.assertTrue(os.path.exists(self.files[IMAGE.name]), "the stored file went")
        self.assert_gone(IMAGE.name)

        # Away from the rows, so that no delete mark shows. Everything that left is in the
        # trash, whose way in ends the list.
        desktop.hover(desktop.find("Memory", "heading").centre)
        wait_for("the count to reach 2", lambda: desktop.find("2 items eaten"))
        self.assertEqual(self.wait_lines("the rest", lambda lines: len(lines) == 5),
                         self.expected_lines()[-4:] + [("Recently Deleted (6)",)])
        self.assertEqual(store.urls(), {TABS[-2].url, TABS[-1].url})
        self.assertEqual(store.rows_in_trash(), 6)

    def test_undo_and_the_trash(self):
        desktop, store = self.desktop, self.desktop.store
        desktop.open_archive()
        aurora, boots = TABS[0], TABS[1]

        # A delete, then the bar's "Undo": the tab is back where it was.
        desktop.hover(desktop.find(aurora.title).centre)
        desktop.press(f"Delete {aurora.title}")
        wait_for("the bar", lambda: desktop.find(f"Deleted \u201c{aurora.title}\u201d"))
        self.assert_gone(aurora.title)
        desktop.press("Undo")
        wait_for("the tab back in the database", lambda: aurora.url in store.urls())
        desktop.hover(desktop.find("Memory", "heading").centre)  # no delete mark showing
        self.assertEqual(self.wait_lines("the whole list", lambda lines: len(lines) == 12),
                         self.expected_lines())

        # Another delete, undone with Ctrl+Z from the keyboard.
        desktop.hover(desktop.find(boots.title).centre)
        desktop.press(f"Delete {boots.title}")
        wait_for("the delete", lambda: boots.url not in store.urls())
        wait_for("the popover to have the focus",
                 lambda: desktop.active_window() == desktop.window("Grubble archive"))
        desktop.key("ctrl+z")
        wait_for("Ctrl+Z to bring it back", lambda: boots.url in store.urls())

        # Two deletes, and the trash lists them, the latest first.
        desktop.hover(desktop.find(aurora.title).centre)
        desktop.press(f"Delete {aurora.title}")
        desktop.hover(desktop.find(IMAGE.name).centre)
        desktop.press(f"Delete {IMAGE.name}")
        wait_for("both in the trash", lambda: store.rows_in_trash() == 2)
        desktop.hover(desktop.find("Memory", "heading").centre)
        desktop.press("Recently Deleted (2)")
        wait_for("the trash", lambda: desktop.find("Recently Deleted", "heading"))
        self.assertIsNone(desktop.find("search your memory"), "the search hides in the trash")
        trash = wait_for("the trash's items", lambda: len(desktop.lines(
            list_name="Deleted tabs and images")) == 2 and desktop.lines(
            list_name="Deleted tabs and images"))
        self.assertEqual([line[0] for line in trash], [IMAGE.name, aurora.title])
        self.assertTrue(all(line[-1] == "Put Back" for line in trash), trash)
        self.assertIsNotNone(desktop.find("Back"))

        # Put Back on one line returns that item alone.
        desktop.press("Put Back", beside=aurora.title)
        wait_for("the tab back in the list", lambda: aurora.url in store.urls())
        self.assert_gone(aurora.title)

        # Emptying asks first; Cancel keeps everything.
        desktop.press("Empty Trash")
        wait_for("the question", lambda: desktop.find("Delete 1 item forever?"))
        desktop.press("Cancel")
        self.assert_gone("Delete 1 item forever?")
        self.assertEqual(store.rows_in_trash(), 1)
        rows_before = store.all_rows()
        desktop.press("Empty Trash")
        desktop.press("Delete Forever")
        wait_for("the trash to be empty", lambda: store.rows_in_trash() == 0)
        self.assertEqual(store.all_rows(), rows_before - 1)
        wait_for("the stored file to go", lambda: not os.path.exists(self.files[IMAGE.name]))
        wait_for("the empty trash", lambda: desktop.find("Nothing in the trash"))

        # Back to the list: everything but the image, and no way into an empty trash.
        desktop.press("Back")
        desktop.hover(desktop.find("Memory", "heading").centre)
        lines = self.wait_lines("the list again", lambda lines: len(lines) == 11)
        # The keyboard is back in the list: its current row shows its delete mark.
        lines = [tuple(name for name in line if not name.startswith("Delete ")) for line in lines]
        self.assertEqual(lines, [line for line in self.expected_lines() if line != (IMAGE.name,)])
        self.assertIsNotNone(desktop.find("search your memory"))

    def test_a_feed_while_open_shows_the_new_tab(self):
        desktop = self.desktop
        desktop.open_archive()
        fresh = Tab("Freshly fed page", "https://feed.example.com/new", "feed.example.com",
                    datetime.timedelta(0))
        desktop.store.add_tab(fresh)
        desktop.post("com.grubble.didFeedTab")
        lines = self.wait_lines("the fed tab in the list", lambda lines: (fresh.title,) in lines)
        self.assertEqual(lines[:3], [("Today",), (fresh.title,), (IMAGE.name,)])
        self.assertIsNotNone(desktop.find("9 items eaten"))

    def test_more_imports_a_file_through_the_desktops_file_dialog(self):
        desktop = self.desktop
        desktop.open_archive()
        listing = os.path.join(desktop.root, "tabs-to-import.txt")
        with open(listing, "w") as out:
            out.write("https://import.example.com/one | Imported first\n"
                      "https://import.example.com/two | Imported second\n"
                      "javascript:void(0) | Not a page\n")
        desktop.press("More")
        desktop.press("Import\u2026")
        # The file dialog comes up over the archive, which stays open behind it.
        wait_for("the file dialog", lambda: desktop.window("Import into Grubble"))
        self.assertTrue(desktop.popover_open())
        wait_for("the dialog to take the keyboard",
                 lambda: desktop.active_window() == desktop.window("Import into Grubble"))
        desktop.type(listing)
        desktop.key("Return")
        wait_for("the file dialog to close", lambda: desktop.window("Import into Grubble") is None)
        wait_for("the import's report", lambda: desktop.find("Imported 2 tabs, skipped 1"))
        self.assertTrue(desktop.popover_open())
        lines = self.wait_lines("the imported tabs in the list",
                                lambda lines: ("Imported first",) in lines)
        self.assertLess(lines.index(("Imported first",)), lines.index(("Imported second",)))
        self.assertIsNotNone(desktop.find("10 items eaten"))

    def test_search_keeps_only_matching_tabs(self):
        desktop = self.desktop
        desktop.open_archive()
        desktop.click(desktop.search_field().centre)
        cases = [
            # typed, tab rows left showing
            ("lime", ["Lime tart recipe"]),                 # one of a session: a plain row
            ("NEWS.EXAMPLE", ["Aurora forecast"]),          # the domain, any case
            ("example.org", ["Kiwi orchard notes", "Lime tart recipe", "Mango ripeness chart"]),
            ("size=44", ["Hiking boots sale"]),             # the address
            ("qqq", []),
        ]
        try:
            for typed, titles in cases:
                with self.subTest(typed=typed):
                    desktop.key("ctrl+a", "BackSpace")
                    desktop.type(typed)
                    wait_for(f'"{typed}" in the field', lambda: desktop.field_text() == typed)
                    if titles:
                        all_titles = {tab.title for tab in TABS}
                        got = self.wait_lines(f"only {titles}", lambda lines: [
                            line[0] for line in lines if line[0] in all_titles] == titles)
                        self.assertNotIn((IMAGE.name,), got, "a search shows no images")
                    else:
                        wait_for("the no-match text",
                                 lambda: desktop.find("nothing like that yet."))
                        self.assertIsNone(desktop.find("Eaten tabs and images", "list"))
                    matches = len(titles)
                    wait_for(f"the count of {matches}", lambda: desktop.find(
                        "1 match" if matches == 1 else f"{matches} matches"))
        finally:
            desktop.key("ctrl+a", "BackSpace")
        self.assertEqual(self.wait_lines("the whole list again", lambda lines: len(lines) == 12),
                         self.expected_lines())

    def test_the_whole_archive_by_search_and_by_scrolling(self):
        """A long-used archive: its very first tab is found by typing, and the list reaches
        past its first pages as the wheel turns."""
        desktop, store = self.desktop, self.desktop.store
        count = 100_000
        first_ever = Tab("Cr\u00e8me br\u00fbl\u00e9e, the first tab ever fed",
                         "https://recipes.example.fr/creme-brulee", "recipes.example.fr",
                         HOUR + count * 7 * MINUTE)
        # Seven minutes apart, newest first: about a day and a half of them before the 450th.
        fillers = [Tab(f"Filler page {n}", f"https://filler.example.com/{n}",
                       "filler.example.com", HOUR + n * 7 * MINUTE) for n in range(1, count)]
        store.reset(fillers + [first_ever])
        desktop.post("com.grubble.didFeedTab")  # the app indexes what the "bridge" stored
        desktop.open_archive()

        desktop.click(desktop.search_field().centre)
        try:
            desktop.type("creme")
            # The index may still be catching up: the search is read again once it has.
            lines = self.wait_lines("the first tab ever fed", lambda lines: any(
                line[0] == first_ever.title for line in lines), timeout=120)
            self.assertEqual([line[0] for line in lines if line[0].startswith(("Cr", "Filler"))],
                             [first_ever.title])
            wait_for("the count of 1", lambda: desktop.find("1 match"))
        finally:
            desktop.key("ctrl+a", "BackSpace")

        def fillers_shown():
            return [int(line[0].rsplit(" ", 1)[1]) for line in desktop.lines()
                    if line[0].startswith("Filler page ")]

        def fillers_at_rest():
            """The rows shown once the list stands still: a turn of the wheel glides on for a
            while, and a reading taken meanwhile mixes rows from several moments."""
            before = fillers_shown()
            time.sleep(0.3)
            after = fillers_shown()
            return after if after and after == before else None
        shown = wait_for("the newest tabs again",
                         lambda: 1 in fillers_shown() and fillers_at_rest())
        list_area = desktop.find("Eaten tabs and images", "list")
        desktop.hover(list_area.centre)
        # Turned until a row past the first pages shows; going past it is fine, so no turn
        # backs up (each turn waits out the list's glide).
        wanted, turned = 450, 0
        while max(shown) < wanted:
            self.assertLess(turned, 5000, f"the wheel never reached tab {wanted}: {shown}")
            # Estimated from how far the notches so far went (a first turn of a few dozen).
            per_notch = max(max(shown) - 1, 1) / max(turned, 1)
            notches = max(1, min(math.ceil((wanted - max(shown)) / per_notch), 100))
            desktop.xdotool("click", "--repeat", str(notches), "--delay", "15", "5")
            turned += notches
            shown = wait_for("the list at rest after the wheel turned", fillers_at_rest)
        # The rows shown are in order, as if the archive had been read whole.
        self.assertEqual(shown, list(range(min(shown), max(shown) + 1)))
        self.assertIsNotNone(desktop.find(f"{count} items eaten"))

    def test_clicks_and_keys_that_close_the_popover(self):
        desktop = self.desktop

        def escape():
            wait_for("the popover to have the focus",
                     lambda: desktop.active_window() == desktop.window("Grubble archive"))
            desktop.key("Escape")

        def desktop_background():
            alien = desktop.geometry(desktop.alien)
            popover = desktop.geometry(desktop.window("Grubble archive"))
            point = (40, SCREEN[1] - 40)
            self.assertFalse(alien.contains(point) or popover.contains(point))
            desktop.click(point)

        other = None

        def start_other_application():
            # Before the popover opens: a window that appears takes the focus, and losing it
            # closes the popover by itself (as on a Wayland session).
            nonlocal other
            other = desktop.start_other_app()

        def other_application():
            popover = desktop.geometry(desktop.window("Grubble archive"))
            point = other.centre
            self.assertFalse(popover.contains(point), f"{other} lies under the popover")
            desktop.click(point)

        ways = [
            ("Escape", None, escape),
            ("a click on the desktop", None, desktop_background),
            ("a click in another application", start_other_application, other_application),
            ("a click on the alien", None, desktop.click_alien),
        ]
        for what, before, close in ways:
            with self.subTest(what):
                if before:
                    before()
                desktop.open_archive()
                close()
                wait_for(f"{what} to close the popover", desktop.popover_closed)
                desktop.stop_other_app()

        # And the alien opens it again.
        desktop.open_archive()

    def test_clicks_inside_keep_the_popover_open(self):
        desktop = self.desktop
        desktop.open_archive()
        # A click on the header, then one in the search field: the letter typed after them
        # reaches the field only if the popover was still there to take it.
        desktop.click(desktop.find("Memory", "heading").centre)
        desktop.click(desktop.search_field().centre)
        desktop.type("k")
        wait_for("the typed letter", lambda: desktop.field_text() == "k")
        self.assertTrue(desktop.popover_open(), "a click inside closed the popover")
        desktop.key("BackSpace")
        wait_for("the field to clear", lambda: desktop.field_text() == "")

        # A real click on a row reopens it; the popover stays.
        yak = TABS[-2]
        desktop.click(wait_for("the row", lambda: desktop.find(yak.title)).centre)
        wait_for("the clicked tab to leave the database",
                 lambda: yak.url not in desktop.store.urls())
        self.assertEqual(self.new_openings(), [yak.url])
        self.assert_gone(yak.title)
        self.assertTrue(desktop.popover_open(), "reopening a tab closed the popover")

    def test_image_preview_opens_and_escape_closes_it(self):
        desktop = self.desktop
        desktop.open_archive()
        desktop.press(IMAGE.name)
        preview = wait_for("the image preview", lambda: desktop.window("Grubble image preview"))
        wait_for("the preview to have the focus", lambda: desktop.active_window() == preview)
        desktop.key("Escape")
        wait_for("the preview to close", lambda: desktop.window("Grubble image preview") is None)
        # Previewing changes nothing in the archive.
        self.assertIn(IMAGE.name, desktop.store.image_names())
        self.assertTrue(os.path.exists(self.files[IMAGE.name]))


def terminated(*_):
    # Killed from outside (a timeout): end everything the test started, then go.
    if DESKTOP:
        DESKTOP.stop()
    os._exit(128 + signal.SIGTERM)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, terminated)
    unittest.main()
