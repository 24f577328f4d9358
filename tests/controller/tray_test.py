#!/usr/bin/python3
"""The tray menu against the two kinds of tray a Linux desktop has.

StatusNotifierItem (KDE, GNOME with the AppIndicator extension, and others), over D-Bus:
A small StatusNotifierWatcher with a host, as a desktop's panel provides them, runs on a
private session bus; the real Grubble starts on an X server of its own (Xvfb), finds the host,
and registers its tray icon there. The test then reads what a panel shows: the icon's picture
and the exported menu's labels, before and after the bridge first reports, and finally clicks
"Quit Grubble" the way a panel does, which must end the app. Before that, "Settings…" opens the
settings window, and closing it with the window manager leaves the app running.

XEmbed (older panels): a real tray (trayer) on the same X server, its icon right-clicked with
the pointer and "Quit Grubble" chosen from the menu that opens.

Run by CTest (tests/controller/tray.cmake) with Debian's own python3, which has python3-dbus:
    GRUBBLE_APP=build/bin/Grubble /usr/bin/python3 tests/controller/tray_test.py -v
"""

import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

# How long any one condition may take: generous for a loaded machine; a broken app still fails.
WAIT = 30.0

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"


def pump():
    """Lets the bus answer and deliver what is pending."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, check, timeout=WAIT):
    """Turns the bus's loop until check() gives something truthy, and returns it."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        pump()
        last = check()
        if last:
            return last
        GLib.MainContext.default().iteration(False)
        time.sleep(0.02)
    raise AssertionError(f"waited {timeout:.0f} s for {what}; last saw {last!r}")


def read_line(fd, timeout, what):
    deadline = time.monotonic() + timeout
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError(f"{what}: no answer within {timeout:.0f} s")
        chunk = os.read(fd, 1)
        if not chunk:
            raise AssertionError(f"{what}: ended without answering")
        line += chunk
    return line.decode().strip()


class Watcher(dbus.service.Object):
    """The panel's side: takes item registrations and says a host is there."""

    INTROSPECTION = f"""<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="{WATCHER}">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="{PROPERTIES}">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{{sv}}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>"""

    def __init__(self, bus):
        super().__init__(bus, WATCHER_PATH)
        self.items = []  # (bus name of the sender, service or path it gave)

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return self.INTROSPECTION

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        self.items.append((str(sender), str(service)))
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    def values(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array([s for _, s in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.values()[str(name)]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.values()


class TraySession(unittest.TestCase):
    """Xvfb, openbox, a private bus and the real Grubble; and a tray for it to find."""

    # Whether a StatusNotifierItem host is on the bus; without one, an XEmbed tray is on screen.
    status_notifier_host = True

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="grubble-tray-")
        self.started = []
        for name in ("home", "data", "config", "cache", "runtime"):
            os.makedirs(os.path.join(self.root, name), mode=0o700)
        # The first-run window plays no part here.
        os.makedirs(os.path.join(self.root, "config", "com.grubble"))
        with open(os.path.join(self.root, "config", "com.grubble", "Grubble.conf"), "w") as f:
            f.write("[General]\nonboardingComplete=true\n")
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                            "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "QT_QPA_PLATFORMTHEME")}
        env.update(HOME=self.path("home"), XDG_DATA_HOME=self.path("data"),
                   XDG_CONFIG_HOME=self.path("config"), XDG_CACHE_HOME=self.path("cache"),
                   XDG_RUNTIME_DIR=self.path("runtime"), QT_QPA_PLATFORM="xcb")

        ready_read, ready_write = os.pipe()
        self.start(["Xvfb", "-displayfd", str(ready_write), "-screen", "0", "1280x800x24",
                    "-nolisten", "tcp", "-noreset"], env, pass_fds=[ready_write])
        os.close(ready_write)
        try:
            env["DISPLAY"] = ":" + read_line(ready_read, WAIT, "Xvfb")
        finally:
            os.close(ready_read)
        # openbox runs its startup command once it manages the screen.
        ready = self.path("openbox-ready")
        self.start(["openbox", "--sm-disable", "--startup", f"touch {ready}"],
                   dict(env, XDG_CONFIG_HOME=self.path("cache")))
        wait_for("openbox to manage the screen", lambda: os.path.exists(ready))
        daemon = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env,
                            stdout=subprocess.PIPE)
        env["DBUS_SESSION_BUS_ADDRESS"] = read_line(daemon.stdout.fileno(), WAIT, "dbus-daemon")

        # The panel is there before the app, as on a desktop.
        DBusGMainLoop(set_as_default=True)
        self.bus = dbus.bus.BusConnection(env["DBUS_SESSION_BUS_ADDRESS"])
        self.env = env
        if self.status_notifier_host:
            self.watcher = Watcher(self.bus)
            self.bus.request_name(WATCHER)
        else:
            self.start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                        "--height", "32", "--transparent", "false", "--SetDockType", "true"], env)
            self.tray = wait_for("the XEmbed tray", lambda: self.window_of_class("trayer"))
        self.log = open(self.path("grubble.log"), "wb")
        self.app = self.start([os.environ["GRUBBLE_APP"]], env, stderr=self.log)

    def tearDown(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            if process.stdout:
                process.stdout.close()
        self.log.close()
        self.bus.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def start(self, args, env, **options):
        options.setdefault("stdin", subprocess.DEVNULL)
        options.setdefault("stdout", subprocess.DEVNULL)
        options.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(["setpriv", "--pdeathsig", "KILL", "--", *args], env=env,
                                   **options)
        self.started.append(process)
        return process

    def call(self, service, path, interface, method, *args, signature=None):
        """A call to the app that keeps the watcher answering meanwhile: the app may itself be
        waiting on the watcher (Qt asks it whether a host is there), as with a real panel."""
        proxy = self.bus.get_object(service, path, introspect=False)
        outcome = []
        proxy.get_dbus_method(method, interface)(
            *args, signature=signature, timeout=WAIT,
            reply_handler=lambda *reply: outcome.append(("ok", reply)),
            error_handler=lambda error: outcome.append(("error", error)))
        kind, value = wait_for(f"{method} to be answered", lambda: outcome and outcome[0])
        if kind == "error":
            raise value
        return value[0] if len(value) == 1 else (value if value else None)

    def item_property(self, name):
        sender, service = self.watcher.items[0]
        # The item gives either its bus name or, in newer hosts' manner, an object path.
        bus_name = sender if service.startswith("/") else service
        path = service if service.startswith("/") else "/StatusNotifierItem"
        return bus_name, self.call(bus_name, path, PROPERTIES, "Get", ITEM, name, signature="ss")

    def menu(self):
        """The menu as a panel reads it: (id, label or '---', shortcut) per entry."""
        bus_name, menu_path = self.item_property("Menu")
        self.call(bus_name, menu_path, MENU, "AboutToShow", dbus.Int32(0), signature="i")
        _, (_, _, children) = self.call(bus_name, menu_path, MENU, "GetLayout", dbus.Int32(0),
                                        dbus.Int32(-1), dbus.Array([], signature="s"),
                                        signature="iias")
        entries = []
        for child in children:
            ident, props, _ = child
            if props.get("visible", True) is False:
                continue
            if props.get("type") == "separator":
                entries.append((int(ident), "---", None))
            else:
                shortcut = ["+".join(str(k) for k in keys) for keys in props.get("shortcut", [])]
                entries.append((int(ident), str(props.get("label", "")),
                                shortcut[0] if shortcut else None))
        return bus_name, menu_path, entries

    def click(self, label):
        bus_name, menu_path, entries = self.menu()
        ident = next(ident for ident, text, _ in entries if text == label)
        self.call(bus_name, menu_path, MENU, "Event", dbus.Int32(ident), "clicked",
                  dbus.String("", variant_level=1), dbus.UInt32(0), signature="isvu")

    def settings_window(self):
        """The settings window's X id once it is mapped, 300 × 200; None before."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Grubble$"],
                               env=self.env, capture_output=True, text=True, timeout=WAIT)
        for window in found.stdout.split():
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                      env=self.env, capture_output=True, text=True,
                                      timeout=WAIT).stdout
            if "WIDTH=300\n" in geometry and "HEIGHT=200\n" in geometry:
                return window
        return None

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=WAIT).stdout

    def window_of_class(self, name):
        found = self.xdotool("search", "--onlyvisible", "--class", name).split()
        return found[0] if found else None

    def geometry(self, window):
        values = dict(line.split("=", 1) for line in
                      self.xdotool("getwindowgeometry", "--shell", window).split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def labels(self):
        return [label for _, label, _ in self.menu()[2]]



class StatusNotifierTrayTest(TraySession):
    def test_the_menu_over_dbus_follows_the_bridge_and_quits_the_app(self):
        wait_for("the tray icon to register with the host", lambda: self.watcher.items)
        _, icon = self.item_property("IconPixmap")
        self.assertTrue(icon, "the icon carries the alien's picture")
        width, height, data = icon[0]
        self.assertGreater(width, 0)
        self.assertEqual(len(data), width * height * 4)

        expected = ["Open Archive", "Bring Grubble Back", "---", "Install Chrome Extension ↗",
                    "What's New ↗", "Settings…", "---", "Quit Grubble"]
        wait_for("the whole menu", lambda: self.labels() == expected)
        shortcuts = {label: shortcut for _, label, shortcut in self.menu()[2]}
        self.assertIn("Control", shortcuts["Settings…"] or "")
        self.assertIn("Control", shortcuts["Quit Grubble"] or "")

        # The bridge's first report takes the install item away, over the bus too.
        subprocess.run(["dbus-send", "--session", "--type=signal", "/com/grubble/Notifications",
                        "com.grubble.Notifications.Posted", "string:com.grubble.tabCount",
                        "string:2"], env=self.env, check=True, timeout=WAIT)
        expected.remove("Install Chrome Extension ↗")
        wait_for("the menu without its install item", lambda: self.labels() == expected)

        # Closing the app's only other window, as its close button does, leaves the app running.
        self.click("Settings…")
        window = wait_for("the settings window", self.settings_window)
        subprocess.run(["xdotool", "windowactivate", "--sync", window, "key", "alt+F4"],
                       env=self.env, check=True, timeout=WAIT)
        wait_for("the settings window to close", lambda: not self.settings_window())
        for _ in range(25):
            pump()
            time.sleep(0.02)
        self.assertIsNone(self.app.poll(), "closing a window must not quit the app")

        self.click("Quit Grubble")
        wait_for("Grubble to quit", lambda: self.app.poll() is not None)
        self.assertEqual(self.app.returncode, 0)



class XEmbedTrayTest(TraySession):
    status_notifier_host = False

    def test_the_tray_icons_menu_quits_the_app(self):
        # The icon takes its place in the tray: the tray grows around it.
        def icon_shown():
            _, _, width, _ = self.geometry(self.tray)
            return width >= 16
        wait_for("the icon in the tray", icon_shown)
        x, y, width, height = self.geometry(self.tray)
        self.xdotool("mousemove", str(x + width - height // 2), str(y + height // 2), "click", "3")
        alien = self.xdotool("search", "--onlyvisible", "--name", "^Grubble$").split()

        def menu_open():
            # The app's one other window on screen now: the menu, wider than the alien.
            return [w for w in self.xdotool("search", "--onlyvisible", "--class", "Grubble").split()
                    if w not in alien and self.geometry(w)[2] > 180]
        menu = wait_for("the tray menu", menu_open)[0]
        # The last item is "Quit Grubble": clicked as the pointer does, in the middle of the
        # menu's bottom row (keys sent before the menu has the keyboard would go elsewhere).
        _, _, width, height = self.geometry(menu)
        self.xdotool("mousemove", "--window", menu, str(width // 2), str(height - 12),
                     "click", "1")
        wait_for("Grubble to quit", lambda: self.app.poll() is not None)
        self.assertEqual(self.app.returncode, 0)


if __name__ == "__main__":
    unittest.main()
