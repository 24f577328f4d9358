#!/usr/bin/python3
"""The Debian package, as a user gets it.

CPack builds the .deb from the build tree into a temp dir (never where `make package` writes),
dpkg-deb unpacks it into a temp root (it is never installed on this machine), and the test
reads what came out: the control fields, the layout, what Debian's own checkers say about the
package, its desktop entry and its AppStream data. Then the unpacked app runs on an X server,
window manager and session bus of its own, with its home and XDG directories in a temp dir.

Run by CTest (tests/packaging/CMakeLists.txt) with Debian's own python3:
    GRUBBLE_CPACK=cpack GRUBBLE_CPACK_CONFIG=build/CPackConfig.cmake GRUBBLE_VERSION=0.1.0 \\
        GRUBBLE_BIN=build/bin /usr/bin/python3 tests/packaging/package_test.py -v
"""

import atexit
import configparser
import glob
import gzip
import json
import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop_session import SCREEN, WAIT, DesktopSession, Processes, wait_for

# Building the package (an install, stripping, dpkg-shlibdeps) and lintian's run take longer.
SLOW = 180.0

APP_DIR = "usr/lib/grubble"
ICON = "com.grubble.app"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
DESKTOP_FILE = "usr/share/applications/com.grubble.app.desktop"
METAINFO = "usr/share/metainfo/com.grubble.app.metainfo.xml"
# What the app loads by name at run time, which dpkg-shlibdeps cannot see in the binaries.
RUNTIME_DEPENDS = (
    "qml6-module-qtquick", "qml6-module-qtquick-controls", "qml6-module-qtquick-layouts",
    "qml6-module-qtquick-templates", "qml6-module-qtquick-window",
    "qml6-module-qtqml-workerscript", "qml6-module-qtqml", "qml6-module-qtqml-models",
    "shared-mime-info",
)
# Libraries the programs link, whose packages dpkg-shlibdeps must have found (Debian renames
# some with a t64 suffix).
LINKED_DEPENDS = ("libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6qml6", "libqt6quick6",
                  "libsqlite3-0", "libc6")
# The extension as the build lays it out next to the app: Chromium's folder, Firefox's folder and
# Firefox's package.
EXTENSIONS = ("Extension", "Extension-firefox")
XPI = "grubble-firefox.xpi"
# The system-wide host manifests (the browsers read them before the app first starts) and how
# each lets our extension in. Those under /etc are conffiles.
HOST_MANIFEST = "com.grubble.bridge.json"
CHROMIUM_ORIGINS = ("allowed_origins", ["chrome-extension://cnhfhbdoggjjpbijoljokgpmafkokkod/"])
FIREFOX_ADDONS = ("allowed_extensions", ["grubble@grubble.app"])
SYSTEM_HOST_MANIFESTS = {
    f"usr/lib/mozilla/native-messaging-hosts/{HOST_MANIFEST}": FIREFOX_ADDONS,
    f"etc/chromium/native-messaging-hosts/{HOST_MANIFEST}": CHROMIUM_ORIGINS,
    f"etc/opt/chrome/native-messaging-hosts/{HOST_MANIFEST}": CHROMIUM_ORIGINS,
}


def run(args, timeout=WAIT, **options):
    """A command that must succeed; its output as text."""
    try:
        result = subprocess.run(args, capture_output=True, text=True, timeout=timeout, **options)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{' '.join(args)}: no end within {timeout:.0f} s")
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed ({result.returncode}):\n"
                             f"{result.stdout}{result.stderr}")
    return result.stdout


def tool(name):
    found = shutil.which(name)
    if not found:
        raise AssertionError(f"{name} is missing: run scripts/install-deps")
    return found


# --- the package ----------------------------------------------------------------------------

class Package:
    """The .deb built into a temp dir and unpacked into a temp root next to it."""

    def __init__(self):
        self.version = os.environ["GRUBBLE_VERSION"]
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="grubble-deb-"))
        self.root = os.path.join(self.dir, "root")

    def build(self):
        out = os.path.join(self.dir, "out")
        started = time.monotonic()
        run([os.environ["GRUBBLE_CPACK"], "-G", "DEB", "--config",
             os.environ["GRUBBLE_CPACK_CONFIG"], "-B", out], timeout=SLOW)
        print(f"cpack: {time.monotonic() - started:.1f} s", file=sys.stderr)
        debs = glob.glob(os.path.join(out, "*.deb"))
        if len(debs) != 1:
            raise AssertionError(f"cpack made {debs}, not one .deb")
        self.deb = debs[0]
        run(["dpkg-deb", "-x", self.deb, self.root])

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).strip()

    def path(self, relative):
        return os.path.join(self.root, relative)

    def files(self):
        """Every file and link in the package, relative to its root."""
        found = set()
        for folder, _, names in os.walk(self.root):
            for name in names:
                found.add(os.path.relpath(os.path.join(folder, name), self.root))
        return found

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def depends_names(depends):
    """The package names of a Depends field, with versions and alternatives: name -> version
    constraint ("" when none)."""
    names = {}
    for entry in depends.split(","):
        for alternative in entry.split("|"):
            match = re.fullmatch(r"\s*([a-z0-9][a-z0-9+.-]*)(?::\S+)?\s*(?:\((.*)\))?\s*",
                                 alternative)
            if not match:
                raise AssertionError(f"cannot read {alternative!r} in Depends")
            names[match.group(1)] = match.group(2) or ""
    return names


def png_rgba(path):
    """An 8-bit RGBA PNG (as the icon tool writes them) as (width, height, rows of bytes)."""
    with open(path, "rb") as stream:
        data = stream.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{path} is not a PNG")
    offset, idat, header = 8, b"", None
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        body = data[offset + 8:offset + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        offset += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise AssertionError(f"{path}: depth {depth}, colour type {colour}, interlace "
                             f"{interlace}; wanted 8-bit RGBA with transparency")
    raw, stride, rows, prior = zlib.decompress(idat), width * 4, [], bytes(width * 4)
    for y in range(height):
        start = y * (stride + 1)  # each row: its filter type, then its bytes
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prior[x]
            c = prior[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prior = line
    return width, height, rows


def pixel(rows, x, y):
    return tuple(rows[y][x * 4:x * 4 + 4])


PROCESSES = None
PACKAGE = None


def setUpModule():
    global PROCESSES, PACKAGE
    for name in ("GRUBBLE_CPACK", "GRUBBLE_CPACK_CONFIG", "GRUBBLE_VERSION", "GRUBBLE_BIN"):
        if not os.environ.get(name):
            raise RuntimeError(f"set {name} (ctest does)")
    PROCESSES = Processes()
    PACKAGE = Package()
    atexit.register(PACKAGE.remove)
    PACKAGE.build()


def tearDownModule():
    if DESKTOP:
        DESKTOP.stop()
    if PROCESSES:
        PROCESSES.end_all()
    if PACKAGE:
        PACKAGE.remove()


class PackageContentsTest(unittest.TestCase):
    """What the .deb says about itself and what it holds."""

    def test_control_fields(self):
        arch = run(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(os.path.basename(PACKAGE.deb), f"grubble_{PACKAGE.version}_{arch}.deb")
        cases = [
            ("Package", "grubble"),
            ("Version", PACKAGE.version),
            ("Architecture", arch),
            ("Section", "utils"),
            ("Priority", "optional"),
            ("Homepage", "https://grubble.app"),
        ]
        for name, wanted in cases:
            with self.subTest(field=name):
                self.assertEqual(PACKAGE.field(name), wanted)
        self.assertRegex(PACKAGE.field("Maintainer"), r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")
        synopsis, *extended = PACKAGE.field("Description").split("\n")
        self.assertTrue(synopsis and len(synopsis) <= 80, synopsis)
        self.assertGreaterEqual(len(extended), 3, "no extended description")
        text = " ".join(line.strip() for line in extended)
        for path in ("/usr/lib/grubble/Extension", f"/usr/lib/grubble/{XPI}"):
            with self.subTest(names=path):
                self.assertIn(path, text)
        # The manifests under /etc are the admin's to edit: dpkg keeps their changes.
        self.assertEqual(run(["dpkg-deb", "-I", PACKAGE.deb, "conffiles"]).split(),
                         sorted("/" + name for name in SYSTEM_HOST_MANIFESTS
                                if name.startswith("etc/")))

    def test_depends_has_linked_libraries_and_runtime_modules(self):
        depends = depends_names(PACKAGE.field("Depends"))
        for name in LINKED_DEPENDS:
            with self.subTest(library=name):
                found = [got for got in depends if got in (name, name + "t64")]
                self.assertTrue(found, f"{name} not in {sorted(depends)}")
                # A version is what dpkg-shlibdeps adds: the library found in the binaries.
                self.assertRegex(depends[found[0]], r"^>=\s*\S+", f"{found[0]} has no version")
        for name in RUNTIME_DEPENDS:
            with self.subTest(module=name):
                self.assertIn(name, depends)

    def test_layout(self):
        built = os.environ["GRUBBLE_BIN"]
        # The extension's files as the build made them, by where the package puts them.
        extension_files = {f"{APP_DIR}/{XPI}": os.path.join(built, XPI)}
        for extension in EXTENSIONS:
            for folder, _, names in os.walk(os.path.join(built, extension)):
                for name in names:
                    source = os.path.join(folder, name)
                    extension_files[f"{APP_DIR}/{os.path.relpath(source, built)}"] = source
        for extension in EXTENSIONS:
            self.assertIn(f"{APP_DIR}/{extension}/manifest.json", extension_files)
        # GrubbleDesktop is the desktop app, which Grubble starts.
        programs = {f"{APP_DIR}/Grubble", f"{APP_DIR}/GrubbleDesktop", f"{APP_DIR}/GrubbleHelper",
                    "usr/bin/grubble"}
        expected = programs | set(extension_files) | set(SYSTEM_HOST_MANIFESTS) | {
            DESKTOP_FILE, METAINFO,
            "usr/share/lintian/overrides/grubble",
            f"usr/share/icons/hicolor/scalable/apps/{ICON}.svg",
            "usr/share/man/man1/grubble.1.gz",
            "usr/share/bash-completion/completions/grubble",
            "usr/share/doc/grubble/copyright",
            "usr/share/doc/grubble/changelog.gz",
        } | {f"usr/share/icons/hicolor/{n}x{n}/apps/{ICON}.png" for n in ICON_SIZES}
        # Exactly these: a test, a benchmark or a library installed by some other rule would
        # show up here.
        self.assertEqual(PACKAGE.files(), expected)
        for relative in sorted(expected):
            mode = stat.S_IMODE(os.lstat(PACKAGE.path(relative)).st_mode)
            with self.subTest(file=relative):
                self.assertEqual(oct(mode), oct(0o755 if relative in programs else 0o644))
        for name, source in sorted(extension_files.items()):
            with open(PACKAGE.path(name), "rb") as packed, open(source, "rb") as original:
                self.assertEqual(packed.read(), original.read(), f"{name} differs from the build's")

    def test_system_wide_host_manifests_name_the_packaged_bridge(self):
        for name, (member, allowed) in SYSTEM_HOST_MANIFESTS.items():
            with self.subTest(manifest=name):
                with open(PACKAGE.path(name)) as text:
                    host = json.load(text)
                description = host.pop("description", None)
                self.assertTrue(description and isinstance(description, str), description)
                # Exactly these members: a Firefox manifest with allowed_origins, or the
                # reverse, is one the browser refuses.
                self.assertEqual(host, {"name": "com.grubble.bridge",
                                        "path": f"/{APP_DIR}/GrubbleHelper",
                                        "type": "stdio", member: allowed})

    def test_programs_are_stripped_and_find_libraries_on_their_own(self):
        for name in ("Grubble", "GrubbleDesktop", "GrubbleHelper"):
            with self.subTest(program=name):
                path = PACKAGE.path(f"{APP_DIR}/{name}")
                headers = run(["objdump", "-h", path])
                self.assertNotIn(".debug_info", headers)
                self.assertNotIn(".symtab", run(["readelf", "-S", "-W", path]))
                dynamic = run(["objdump", "-p", path])
                self.assertNotRegex(dynamic, r"\b(RUNPATH|RPATH)\b")

    def test_the_pieces_name_each_other(self):
        # The launcher starts the app where the package puts it.
        launcher = PACKAGE.path("usr/bin/grubble")
        with open(launcher) as text:
            script = text.read()
        self.assertTrue(script.startswith("#!/bin/sh\n"), script)
        self.assertEqual(re.findall(r"^exec .*$", script, re.M),
                         [f'exec /{APP_DIR}/Grubble "$@"'])
        run(["sh", "-n", launcher])
        self.assertTrue(os.access(PACKAGE.path(f"{APP_DIR}/Grubble"), os.X_OK))

        # The menu entry runs the launcher and shows the icon the package installs.
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(PACKAGE.path(DESKTOP_FILE))
        desktop = entry["Desktop Entry"]
        self.assertTrue(os.path.exists(PACKAGE.path("usr/bin/" + desktop["Exec"].split()[0])))
        self.assertEqual(desktop["Icon"], ICON)
        self.assertEqual(desktop["StartupWMClass"], "Grubble")

        # The AppStream data launches that entry, and its newest release is this package's, as
        # is the changelog's.
        component = ET.parse(PACKAGE.path(METAINFO)).getroot()
        self.assertEqual(component.findtext("id"), ICON)
        self.assertEqual(component.findtext("launchable"), os.path.basename(DESKTOP_FILE))
        releases = component.findall("releases/release")
        self.assertEqual(releases[0].get("version"), PACKAGE.version)
        with gzip.open(PACKAGE.path("usr/share/doc/grubble/changelog.gz"), "rt") as log:
            self.assertRegex(log.readline(), rf"^grubble \({re.escape(PACKAGE.version)}\) ")

    def test_icons_are_the_alien_on_transparency(self):
        body = (127, 216, 201)  # the face's colour, at the middle of the icon
        for size in ICON_SIZES:
            with self.subTest(size=size):
                width, height, rows = png_rgba(
                    PACKAGE.path(f"usr/share/icons/hicolor/{size}x{size}/apps/{ICON}.png"))
                self.assertEqual((width, height), (size, size))
                for corner in ((0, 0), (size - 1, 0), (0, size - 1), (size - 1, size - 1)):
                    self.assertEqual(pixel(rows, *corner)[3], 0, f"corner {corner}")
                r, g, b, a = pixel(rows, size // 2, size // 2)
                self.assertEqual(a, 255)
                self.assertTrue(all(abs(got - want) <= 3 for got, want in zip((r, g, b), body)),
                                (r, g, b))
        svg = ET.parse(PACKAGE.path(f"usr/share/icons/hicolor/scalable/apps/{ICON}.svg"))
        root = svg.getroot()
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        self.assertEqual(root.get("viewBox").split()[2:], ["124", "124"])
        shapes = [element for element in root.iter()
                  if element.tag.rsplit("}", 1)[-1] in ("path", "ellipse", "circle")]
        self.assertGreaterEqual(len(shapes), 10, "the face's ovals")
        self.assertFalse([element for element in root.iter()
                          if element.tag.rsplit("}", 1)[-1] == "image"], "a raster image")


class DebianChecksTest(unittest.TestCase):
    """What Debian's own checkers say about the package and its files."""

    def test_lintian_finds_no_errors(self):
        started = time.monotonic()
        result = subprocess.run([tool("lintian"), "--display-info", PACKAGE.deb],
                                capture_output=True, text=True, timeout=SLOW)
        print(f"lintian: {time.monotonic() - started:.1f} s\n{result.stdout}", file=sys.stderr,
              end="")
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_desktop_entry_validates(self):
        output = run([tool("desktop-file-validate"), PACKAGE.path(DESKTOP_FILE)])
        self.assertEqual(output.strip(), "", "warnings or hints")

    def test_metainfo_validates(self):
        output = run([tool("appstreamcli"), "validate", "--no-net", "--pedantic",
                      PACKAGE.path(METAINFO)])
        self.assertNotRegex(output, r"(?m)^[EW]:", output)


# --- the unpacked app -----------------------------------------------------------------------

class Desktop(DesktopSession):
    """The unpacked Grubble on a desktop of its own, every file of theirs under one temp dir."""

    def __init__(self, app, processes):
        super().__init__("grubble-deb-app-", processes)
        self.app_path = app

    def start(self):
        super().start(unset=("GRUBBLE_*",))
        # Firefox's profiles where new ones go since 153 ESR, and no ~/.mozilla: the app must
        # still register the bridge with Firefox, whatever is on PATH.
        os.makedirs(self.path("config", "mozilla", "firefox"))
        # A first launch, as after installing the package: no settings yet.
        self.log = self.path("grubble.log")
        with open(self.log, "wb") as log:
            self.app = self.processes.start([self.app_path],
                                            dict(self.env, QT_QPA_PLATFORM="xcb"), stderr=log)

    def app_log(self):
        with open(self.log, errors="replace") as log:
            return log.read()

    def window(self, title):
        if self.app.poll() is not None:
            raise AssertionError(f"Grubble ended ({self.app.returncode}):\n{self.app_log()}")
        return self.windows().get(title)


DESKTOP = None


class InstalledAppTest(unittest.TestCase):
    """The app as unpacked from the package, started on a desktop of the test's own: it runs
    from the unpacked usr/lib/grubble, not from the build tree.

    Further checks of the running app go here as more test methods: `self.desktop` runs it
    (`env` for more commands on its X server and bus, `path("config", ...)` for the files it
    writes under XDG_CONFIG_HOME, `window(title)` and `xdotool(...)` to find and drive its
    windows). The alien window is up before any of them runs."""

    @classmethod
    def setUpClass(cls):
        global DESKTOP
        DESKTOP = Desktop(PACKAGE.path(f"{APP_DIR}/Grubble"), PROCESSES)
        DESKTOP.start()
        cls.desktop = DESKTOP
        try:
            wait_for("the alien window", lambda: DESKTOP.window("Grubble"))
        except AssertionError as error:
            raise AssertionError(f"{error}\nGrubble's output:\n{DESKTOP.app_log()}") from None

    @classmethod
    def tearDownClass(cls):
        DESKTOP.stop()

    def test_registers_the_packaged_bridge_with_the_browsers(self):
        """Each user's manifest names the bridge the app runs beside, and is otherwise the
        package's system-wide one for that browser: both come from the same code."""
        helper = PACKAGE.path(f"{APP_DIR}/GrubbleHelper")
        self.assertTrue(os.access(helper, os.X_OK))
        cases = [
            (self.desktop.path("config", "chromium", "NativeMessagingHosts", HOST_MANIFEST),
             f"etc/chromium/native-messaging-hosts/{HOST_MANIFEST}"),
            (self.desktop.path("home", ".mozilla", "native-messaging-hosts", HOST_MANIFEST),
             f"usr/lib/mozilla/native-messaging-hosts/{HOST_MANIFEST}"),
        ]
        for manifest, system in cases:
            with self.subTest(manifest=manifest):
                wait_for("the host manifest", lambda: os.path.exists(manifest))
                with open(manifest) as text:
                    host = json.load(text)
                with open(PACKAGE.path(system)) as text:
                    packaged = json.load(text)
                self.assertEqual(host["path"], helper)
                self.assertEqual(host, dict(packaged, path=helper))

    def test_alien_window_shows_on_the_screen(self):
        window = self.desktop.window("Grubble")
        self.assertIsNotNone(window)
        x, y, width, height = self.desktop.geometry(window)
        self.assertTrue(width > 0 and height > 0 and x >= 0 and y >= 0 and
                        x + width <= SCREEN[0] and y + height <= SCREEN[1],
                        f"{width}x{height} at ({x}, {y})")

    def test_first_launch_walks_the_user_through(self):
        # Its Qt Quick window loads from the package, on the system's QML modules.
        self.assertTrue(wait_for("the first-run window",
                                 lambda: self.desktop.window("Welcome to Grubble")))

    def test_launch_at_login_starts_the_packaged_app(self):
        """Settings from the alien's own menu, its switch clicked: the autostart entry starts
        the Grubble the package holds."""
        alien = self.desktop.window("Grubble")
        x, y, width, height = self.desktop.geometry(alien)
        self.desktop.xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "3")
        # The menu's first item is "Settings…".
        wait_for("the alien's menu", lambda: self.other_windows({alien}))
        self.desktop.xdotool("key", "Down", "Return")
        settings = wait_for("the settings window", lambda: [
            w for w in self.other_windows({alien}) if self.size_of(w) == (300, 236)])[0]
        # "Launch at login" is the first row; its switch sits at the right end. (Relative to the
        # window: the position xdotool reports for a framed window is off by the frame.)
        self.desktop.xdotool("mousemove", "--window", settings, "263", "28", "click", "1")
        entry = self.desktop.path("config", "autostart", "com.grubble.app.desktop")
        wait_for("the autostart entry", lambda: os.path.exists(entry))
        with open(entry) as text:
            lines = text.read().splitlines()
        self.assertIn(f"Exec={PACKAGE.path(f'{APP_DIR}/Grubble')}", lines)
        self.assertEqual(run([tool("desktop-file-validate"), entry]).strip(), "")

    def size_of(self, window):
        """(width, height), or None for a window gone since it was listed (the menu closing)."""
        try:
            return self.desktop.geometry(window)[2:]
        except AssertionError:
            return None

    def other_windows(self, known):
        """The app's mapped windows besides `known` (a menu has no title, so search by class)."""
        return [w for w in self.desktop.xdotool("search", "--onlyvisible", "--class", "^Grubble$",
                                                check=False).split() if w not in known]


def terminated(*_):
    # Killed from outside (a timeout): end everything the test started (CPack or lintian may be
    # running), then remove what they wrote, and go.
    if PROCESSES:
        PROCESSES.end_all()
    if DESKTOP:
        DESKTOP.stop()
    if PACKAGE:
        PACKAGE.remove()
    os._exit(128 + signal.SIGTERM)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, terminated)
    unittest.main()
