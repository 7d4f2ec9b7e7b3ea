"""Helpers for driving the real binaries under an X display with xdotool."""

import os
import shutil
import subprocess
import tempfile
import time

CLIENT = os.environ.get("QUENDRIX_BIN", "")
SERVICE = os.environ.get("QUENDRIX_SERVICE_BIN", "")
SOURCE_DIR = os.environ.get("QUENDRIX_SOURCE_DIR", "")


def wait_for(condition, timeout=30.0, what="condition"):
    """Polls condition() until it returns something true; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.02)


def secret_service_running():
    """Whether a keyring owns the Secret Service's name on the session bus."""
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        return False
    reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                            "string:org.freedesktop.secrets"], capture_output=True, text=True)
    return "boolean true" in reply.stdout


def xdotool(*args):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    return result.stdout.split() if result.returncode == 0 else []


def window_name(window):
    result = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True)
    return result.stdout.strip()


def visible_windows(pid, name=None):
    """Ids of the visible windows of a process, optionally only those with exactly this
    title. Titles are compared here: xdotool's --name pattern does not tell these Chinese
    titles apart."""
    windows = xdotool("search", "--all", "--onlyvisible", "--pid", str(pid))
    if name is None:
        return windows
    return [w for w in windows if window_name(w) == name]


def web_processes(pid):
    """The WebKit web processes below the process, however deep (bubblewrap sits between)."""
    parents, names = {}, {}
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                line = f.read()
        except OSError:
            continue
        head, _, tail = line.rpartition(")")
        fields = tail.split()
        if not entry.isdigit() or len(fields) < 2 or fields[0] == "Z":
            continue
        parents[int(entry)] = int(fields[1])
        names[int(entry)] = head.partition("(")[2]
    found = []
    for child, name in names.items():
        if not name.startswith("WebKitWebProces"):
            continue
        up = parents.get(child, 0)
        while up > 1 and up != pid:
            up = parents.get(up, 0)
        if up == pid:
            found.append(child)
    return found


WEBKIT_41 = "libwebkit2gtk-4.1.so.0"
WEBKIT_40 = "libwebkit2gtk-4.0.so.37"


def engines_mapped(pid):
    """The WebKitGTK libraries the process has loaded, by file name."""
    with open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace") as f:
        maps = f.read()
    return {name for name in (WEBKIT_41, WEBKIT_40) if name in maps}


def check_engine(pid):
    """Where the tests run with the client forced onto an engine (QUENDRIX_WEBKIT_API), that
    engine and no other is the one the client shows its pages with."""
    forced = os.environ.get("QUENDRIX_WEBKIT_API")
    wanted = {"4.0": WEBKIT_40, "4.1": WEBKIT_41}.get(forced or "")
    if wanted:
        mapped = engines_mapped(pid)
        if mapped != {wanted}:
            raise AssertionError(f"QUENDRIX_WEBKIT_API={forced}, yet the client has {mapped}")


def press(window, *keys):
    xdotool("windowfocus", window)
    xdotool("key", "--window", window, *keys)


class ClientInstall:
    """A copy of the client in a folder of its own, so that config.ini and url.ini beside
    the program file belong to the test alone. Runs with the source tree's skin."""

    def __init__(self, weburl=None):
        self.folder = tempfile.mkdtemp(prefix="quendrix-e2e-")
        self.binary = os.path.join(self.folder, "quendrix")
        shutil.copy2(CLIENT, self.binary)
        if weburl is not None:
            with open(os.path.join(self.folder, "url.ini"), "w", encoding="utf-8") as f:
                f.write(f"[webserver]\nurl={weburl}\n")
        self.processes = []

    def start(self, cwd=None):
        process = subprocess.Popen([self.binary], cwd=cwd or SOURCE_DIR,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def cleanup(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
