"""A desktop of a test's own for the Python tests that run the real app: an X server (Xvfb),
openbox and a private session bus, every file of theirs under one temp dir, and the processes
the test starts, all ended when it is done. Debian's own python3 runs these tests, so only the
standard library is used here.
"""

import ctypes
import fnmatch
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

# How long any one condition may take. Generous: a loaded machine (CI runs two tests at once on
# two cores) can be slow to start an X server or to lay out a window; a broken app still fails.
WAIT = 30.0
SCREEN = (1280, 800)


class Retry(Exception):
    """A reading that raced with the app (an object went away while we looked): try again."""


def wait_for(what, check, timeout=WAIT):
    """Polls check() until it returns something truthy and returns that; fails naming `what`
    and the last value seen. check() may raise Retry to be asked again."""
    deadline = time.monotonic() + timeout
    pause = 0.02
    last = None
    while True:
        try:
            value = check()
            if value:
                return value
            last = value
        except Retry as error:
            last = error
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what} "
                                 f"(last seen: {last!r})")
        time.sleep(pause)
        pause = min(pause * 1.5, 0.2)


def read_line(stream, timeout, what):
    """One line from a child's pipe (a file or a descriptor), without waiting past the
    deadline: a child that never answers must not hang the test."""
    fd = stream.fileno() if hasattr(stream, "fileno") else stream
    deadline = time.monotonic() + timeout
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError(f"{what}: no answer within {timeout:.0f} s")
        # One byte at a time: whatever follows the line stays in the pipe.
        chunk = os.read(fd, 1)
        if not chunk:
            raise AssertionError(f"{what}: ended without answering")
        line += chunk
    return line.decode().strip()


# --- processes ------------------------------------------------------------------------------

libc = ctypes.CDLL(None, use_errno=True)
PR_SET_CHILD_SUBREAPER = 36


def descendants(of):
    """Every process below `of` (ended ones not yet reaped too), parents first."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found, queue = [], [of]
    while queue:
        for child in children.get(queue.pop(0), []):
            found.append(child)
            queue.append(child)
    return found


def alive(pid):
    """Running, as opposed to ended (a zombie not yet reaped counts as ended)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Processes:
    """What the test starts. This process is made a subreaper, so whatever they start in turn
    (a bus's activated services, the bridge, detached xdg-open runs, what CPack runs) stays
    below it and is ended too; each child also dies with the test should the test be killed."""

    def __init__(self):
        libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        self.started = []

    def start(self, args, env, **options):
        for stream in ("stdin", "stdout", "stderr"):
            options.setdefault(stream, subprocess.DEVNULL)
        process = subprocess.Popen(["setpriv", "--pdeathsig", "KILL", "--", *args], env=env,
                                   **options)
        self.started.append(process)
        return process

    @staticmethod
    def end(process, grace=5.0):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(grace)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for stream in (process.stdin, process.stdout, process.stderr):
            if stream:
                stream.close()

    @staticmethod
    def signal(pids, number):
        for pid in pids:
            try:
                os.kill(pid, number)
            except ProcessLookupError:
                pass  # ended meanwhile

    def end_all(self):
        """Ends what was started here and every other process below this one (a command cut
        short by a timeout too)."""
        # Newest first: the app before its bus and its X server.
        while self.started:
            self.end(self.started.pop())
        left = [pid for pid in descendants(os.getpid()) if alive(pid)]
        self.signal(left, signal.SIGTERM)
        deadline = time.monotonic() + 5
        while any(alive(pid) for pid in left) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.signal([pid for pid in left if alive(pid)], signal.SIGKILL)
        # Reap what was reparented to us.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                break
            if pid == 0:
                time.sleep(0.05)


# --- the desktop ----------------------------------------------------------------------------

# What would tie the session to the desktop the test was started from.
OUTER_ENVIRONMENT = ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "AT_SPI_BUS_ADDRESS",
                     "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                     "XDG_SESSION_TYPE", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME")


class DesktopSession:
    """Xvfb + openbox + a private session bus, with HOME and the XDG directories under one temp
    dir. After start(), `env` reaches them all; the app is for the test to start in it."""

    def __init__(self, prefix, processes=None):
        self.processes = processes or Processes()
        self.root = os.path.realpath(tempfile.mkdtemp(prefix=prefix))

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def start(self, unset=()):
        """Starts the X server, the window manager and the bus; `unset` names (or globs, as
        "LC_*") more variables of this process's environment to keep from them."""
        for name in ("home", "data", "config", "cache", "runtime", "openbox"):
            os.makedirs(self.path(name), mode=0o700)
        patterns = OUTER_ENVIRONMENT + tuple(unset)
        env = {key: value for key, value in os.environ.items()
               if not any(fnmatch.fnmatchcase(key, pattern) for pattern in patterns)}
        env.update(HOME=self.path("home"), XDG_DATA_HOME=self.path("data"),
                   XDG_CONFIG_HOME=self.path("config"), XDG_CACHE_HOME=self.path("cache"),
                   XDG_RUNTIME_DIR=self.path("runtime"))

        # The X server picks a free display and names it on the descriptor once it listens.
        ready_read, ready_write = os.pipe()
        self.processes.start(
            ["Xvfb", "-displayfd", str(ready_write), "-screen", "0",
             f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-noreset"],
            env, pass_fds=[ready_write])
        os.close(ready_write)
        try:
            self.display = ":" + read_line(ready_read, WAIT, "Xvfb")
        finally:
            os.close(ready_read)
        env["DISPLAY"] = self.display

        # openbox runs its startup command once it manages the screen.
        ready = self.path("openbox-ready")
        self.processes.start(["openbox", "--sm-disable", "--startup", f"touch {ready}"],
                             dict(env, XDG_CONFIG_HOME=self.path("openbox")))
        wait_for("openbox to manage the screen", lambda: os.path.exists(ready))

        bus = self.processes.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                   env, stdout=subprocess.PIPE)
        env["DBUS_SESSION_BUS_ADDRESS"] = read_line(bus.stdout, WAIT, "dbus-daemon")
        self.env = env

    def skip_onboarding(self):
        """Settings as after the first run: its window would open over everything."""
        os.makedirs(self.path("config", "com.grubble"), exist_ok=True)
        with open(self.path("config", "com.grubble", "Grubble.conf"), "w") as settings:
            settings.write("[General]\nonboardingComplete=true\n")

    def stop(self):
        self.processes.end_all()
        shutil.rmtree(self.root, ignore_errors=True)

    # -- X11

    def xdotool(self, *args, check=True):
        """xdotool's output. check=False for searches, which fail when they find nothing."""
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                                text=True, timeout=WAIT)
        if check and result.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def close_window(self, window):
        """Asks the window manager to close `window` as its close button would
        (_NET_CLOSE_WINDOW; it then sends the window WM_DELETE_WINDOW). Unlike a key press, it
        goes to that window whichever has the focus when it arrives."""
        result = subprocess.run(["wmctrl", "-i", "-c", window], env=self.env,
                                capture_output=True, text=True, timeout=WAIT)
        if result.returncode != 0:
            raise AssertionError(f"wmctrl -c {window}: {result.stderr.strip()}")

    def windows(self):
        """The app's mapped windows by title: those of the WM_CLASS class the desktop entry's
        StartupWMClass names, read by _NET_WM_NAME (the alien window's WM_NAME is empty, so a
        search by name misses it)."""
        found = {}
        for window in self.xdotool("search", "--onlyvisible", "--class", "^Grubble$",
                                   check=False).split():
            title = self.xdotool("getwindowname", window, check=False).strip()
            found.setdefault(title, window)
        return found

    def window(self, title):
        return self.windows().get(title)

    def geometry(self, window):
        """(x, y, width, height) as xdotool reports them."""
        values = dict(line.split("=", 1) for line in
                      self.xdotool("getwindowgeometry", "--shell", window).split())
        return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
