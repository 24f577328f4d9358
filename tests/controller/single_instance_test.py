#!/usr/bin/python3
"""One Grubble per desktop session, as a user meets it: the real app on an X server of its own
(Xvfb with openbox) and a private session bus; a second launch (the autostart entry plus a
click in the menu) must hand over to the first and exit 0 at once, leaving one alien on screen
and the archive open at it. Commands run meanwhile work on their own and activate nothing.

Run by CTest (tests/controller/single_instance.cmake):
    GRUBBLE_APP=build/bin/Grubble /usr/bin/python3 tests/controller/single_instance_test.py -v
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop_session import WAIT, DesktopSession, wait_for  # noqa: E402

APP = os.environ.get("GRUBBLE_APP", "build/bin/Grubble")


class SingleInstanceTest(unittest.TestCase):
    def setUp(self):
        self.desktop = DesktopSession("grubble-single-")
        self.addCleanup(self.desktop.stop)
        self.desktop.start()
        self.desktop.skip_onboarding()
        self.env = self.desktop.env

    def name_owned(self):
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.NameHasOwner", "string:com.grubble.app"],
            env=self.env, capture_output=True, text=True, timeout=WAIT)
        return "boolean true" in result.stdout

    def aliens(self):
        """Every mapped window of ours titled as the alien is."""
        found = self.desktop.xdotool("search", "--onlyvisible", "--class", "^Grubble$",
                                     check=False).split()
        return [w for w in found
                if self.desktop.xdotool("getwindowname", w, check=False).strip() == "Grubble"]

    def test_a_second_launch_hands_over_and_the_first_opens_its_archive(self):
        first = self.desktop.processes.start([APP], self.env)
        wait_for("the alien window", lambda: self.desktop.window("Grubble"))
        wait_for("the app to own com.grubble.app", self.name_owned)
        self.assertIsNone(self.desktop.window("Grubble archive"))

        # A command while the app runs: it does its job and leaves the app alone.
        version = subprocess.run([APP, "--version"], env=self.env, capture_output=True,
                                 text=True, timeout=WAIT)
        self.assertEqual(version.returncode, 0)
        self.assertTrue(version.stdout.startswith("Grubble "))

        second = subprocess.run([APP], env=self.env, capture_output=True, text=True,
                                timeout=WAIT)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(second.stdout + second.stderr, "")
        wait_for("the archive to open", lambda: self.desktop.window("Grubble archive"))
        self.assertIsNone(first.poll(), "the first app must keep running")
        self.assertEqual(len(self.aliens()), 1)

        # Asked again while the archive is open, it stays open (no toggling shut).
        again = subprocess.run([APP], env=self.env, timeout=WAIT)
        self.assertEqual(again.returncode, 0)
        wait_for("the archive to stay open", lambda: self.desktop.window("Grubble archive"))
        self.assertEqual(len(self.aliens()), 1)

    def test_without_a_session_bus_each_launch_runs_on_its_own(self):
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + self.desktop.path("no-bus"))
        first = self.desktop.processes.start([APP], env)
        wait_for("the alien window", lambda: self.desktop.window("Grubble"))
        second = self.desktop.processes.start([APP], env)
        wait_for("a second alien", lambda: len(self.aliens()) == 2)
        self.assertIsNone(first.poll())
        self.assertIsNone(second.poll())


if __name__ == "__main__":
    unittest.main()
