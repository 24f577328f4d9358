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
import subprocess
import sys
import time
import unittest

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop_session
from desktop_session import WAIT, DesktopSession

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
    """As desktop_session.wait_for, turning the bus's loop before each look: the watcher must
    answer the app, and replies to our own calls come in through that loop."""
    def pumped():
        pump()
        return check()
    return desktop_session.wait_for(what, pumped, timeout)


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
        self.session = DesktopSession("grubble-tray-")
        self.session.start()
        self.session.skip_onboarding()  # the first-run window plays no part here
        self.env = env = dict(self.session.env, QT_QPA_PLATFORM="xcb")
        start = self.session.processes.start

        # The panel is there before the app, as on a desktop.
        DBusGMainLoop(set_as_default=True)
        self.bus = dbus.bus.BusConnection(env["DBUS_SESSION_BUS_ADDRESS"])
        if self.status_notifier_host:
            self.watcher = Watcher(self.bus)
            self.bus.request_name(WATCHER)
        else:
            start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                   "--height", "32", "--transparent", "false", "--SetDockType", "true"], env)
            self.tray = wait_for("the XEmbed tray", lambda: self.window_of_class("trayer"))
        self.log = open(self.session.path("grubble.log"), "wb")
        self.app = start([os.environ["GRUBBLE_APP"]], env, stderr=self.log)

    def tearDown(self):
        self.session.stop()
        self.log.close()
        self.bus.close()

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
        """The settings window's X id once it is mapped, 300 × 236; None before."""
        xdotool = self.session.xdotool
        for window in xdotool("search", "--onlyvisible", "--name", "^Grubble$",
                              check=False).split():
            geometry = xdotool("getwindowgeometry", "--shell", window, check=False)
            if "WIDTH=300\n" in geometry and "HEIGHT=236\n" in geometry:
                return window
        return None

    def window_of_class(self, name):
        found = self.session.xdotool("search", "--onlyvisible", "--class", name,
                                     check=False).split()
        return found[0] if found else None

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
        self.session.close_window(window)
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
        xdotool, geometry = self.session.xdotool, self.session.geometry

        # The icon takes its place in the tray: the tray grows around it.
        def icon_shown():
            _, _, width, _ = geometry(self.tray)
            return width >= 16
        wait_for("the icon in the tray", icon_shown)
        x, y, width, height = geometry(self.tray)
        xdotool("mousemove", str(x + width - height // 2), str(y + height // 2), "click", "3")
        alien = xdotool("search", "--onlyvisible", "--name", "^Grubble$", check=False).split()

        def menu_open():
            # The app's one other window on screen now: the menu, wider than the alien.
            return [w for w in xdotool("search", "--onlyvisible", "--class", "Grubble",
                                       check=False).split()
                    if w not in alien and geometry(w)[2] > 180]
        menu = wait_for("the tray menu", menu_open)[0]
        # The last item is "Quit Grubble": clicked as the pointer does, in the middle of the
        # menu's bottom row (keys sent before the menu has the keyboard would go elsewhere).
        _, _, width, height = geometry(menu)
        xdotool("mousemove", "--window", menu, str(width // 2), str(height - 12), "click", "1")
        wait_for("Grubble to quit", lambda: self.app.poll() is not None)
        self.assertEqual(self.app.returncode, 0)


if __name__ == "__main__":
    unittest.main()
