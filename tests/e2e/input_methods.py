"""Chinese input methods for the e2e tests: a zh_CN.UTF-8 locale built with localedef into a
folder of the test's own, fcitx5 (pinyin) or IBus (libpinyin) run on the test's session bus
and display with settings of their own, and their candidate windows found on the display."""

import os
import re
import shutil
import subprocess

from support import wait_for


def build_locale(folder):
    """Builds zh_CN.UTF-8 into folder, to be named by LOCPATH. Returns why it could not, or
    None."""
    if shutil.which("localedef") is None:
        return "localedef is not installed (scripts/setup installs locales)"
    target = os.path.join(folder, "zh_CN.UTF-8")
    # Exit status 1 means warnings about the sources; the locale is written all the same.
    result = subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8", target],
                            capture_output=True, text=True, timeout=600)
    if not os.path.exists(os.path.join(target, "LC_CTYPE")):
        return f"localedef could not build zh_CN.UTF-8: {result.stderr.strip()[-300:]}"
    return None


_WINDOW = re.compile(r'^\s+(0x[0-9a-f]+) "(.*)": \((?:"([^"]*)" "([^"]*)")?\)\s+'
                     r'(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)')


def _viewable(window):
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    return "Map State: IsViewable" in out


def shown_windows(window_class):
    """The display's shown windows of this class: dicts of id, name, x, y, width, height (on
    the screen)."""
    out = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        match = _WINDOW.match(line)
        if not match or window_class not in (match.group(3), match.group(4)):
            continue
        window = {"id": match.group(1), "name": match.group(2),
                  "width": int(match.group(5)), "height": int(match.group(6)),
                  "x": int(match.group(7)), "y": int(match.group(8))}
        if _viewable(window["id"]):
            found.append(window)
    return found


class Framework:
    """One input method framework on the display, with a folder of settings of its own."""

    name = ""
    gtk_module = ""
    binaries = ()
    candidate_class = ""

    def __init__(self, home):
        self.home = home
        self.process = None
        self.log_path = os.path.join(home, f"{self.gtk_module}.log")

    def unavailable_reason(self):
        missing = [b for b in self.binaries if shutil.which(b) is None and not os.path.exists(b)]
        return f"{', '.join(missing)} not installed (scripts/setup installs them)" if missing \
            else None

    def environment(self):
        """What the framework and its clients share: the module, the settings folders."""
        return {"GTK_IM_MODULE": self.gtk_module, "XMODIFIERS": f"@im={self.gtk_module}",
                "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                "XDG_DATA_HOME": os.path.join(self.home, "data"),
                "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
                "GSETTINGS_BACKEND": "memory"}

    def _run(self, *args):
        env = dict(os.environ, **self.environment())
        return subprocess.run(list(args), capture_output=True, text=True, env=env, timeout=60)

    def start(self, command):
        for key in ("config", "data", "cache"):
            os.makedirs(os.path.join(self.home, key), exist_ok=True)
        env = dict(os.environ, **self.environment())
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(command, env=env, stdout=log, stderr=log)

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()[-3000:]

    def candidates(self):
        """The candidate window while it shows: the biggest shown window of its class."""
        windows = [w for w in shown_windows(self.candidate_class)
                   if w["width"] > 20 and w["height"] > 20]
        return max(windows, key=lambda w: w["width"] * w["height"]) if windows else None

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Fcitx5(Framework):
    name = "fcitx5"
    gtk_module = "fcitx"
    binaries = ("fcitx5", "fcitx5-remote", "gdbus")
    candidate_class = "fcitx"

    PROFILE = ("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
               "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
               "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n[GroupOrder]\n0=Default\n")

    def start(self):
        folder = os.path.join(self.home, "config", "fcitx5")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "profile"), "w", encoding="utf-8") as f:
            f.write(self.PROFILE)
        # Without the Wayland parts, which look for a compositor that is not there.
        super().start(["fcitx5", "--disable=wayland,waylandim"])
        # Asked without starting it: fcitx5-remote would have the bus start a second fcitx5,
        # with the session's settings instead of the test's, while this one is starting.
        wait_for(lambda: self.process.poll() is not None or "true" in self._run(
            "gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
            "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
            "org.fcitx.Fcitx5").stdout, timeout=120, what="fcitx5 on the session bus")
        if self.process.poll() is not None:
            raise AssertionError(f"fcitx5 ended: {self.log()}")

    def activate(self):
        """Pinyin on for the focused field."""
        self._run("fcitx5-remote", "-o")
        wait_for(lambda: self._run("fcitx5-remote").stdout.strip() == "2" and
                 self._run("fcitx5-remote", "-n").stdout.strip() == "pinyin",
                 timeout=60, what="fcitx5's pinyin active in the field")

    def deactivate(self):
        self._run("fcitx5-remote", "-c")
        wait_for(lambda: self._run("fcitx5-remote").stdout.strip() == "1", timeout=60,
                 what="fcitx5 inactive")


class IBus(Framework):
    name = "ibus"
    gtk_module = "ibus"
    binaries = ("ibus-daemon", "ibus", "/usr/libexec/ibus-ui-gtk3",
                "/usr/libexec/ibus-engine-libpinyin")
    candidate_class = "ibus-ui-gtk3"

    def start(self):
        super().start(["ibus-daemon", "--replace", "--xim",
                       "--panel=/usr/libexec/ibus-ui-gtk3"])
        wait_for(lambda: self.process.poll() is not None or
                 "libpinyin" in self._run("ibus", "list-engine").stdout,
                 timeout=120, what="the IBus daemon with libpinyin")
        if self.process.poll() is not None:
            raise AssertionError(f"ibus-daemon ended: {self.log()}")

    def activate(self):
        self._run("ibus", "engine", "libpinyin")
        wait_for(lambda: self._run("ibus", "engine").stdout.strip() == "libpinyin", timeout=60,
                 what="IBus's libpinyin engine")

    def deactivate(self):
        self._run("ibus", "engine", "xkb:us::eng")
        wait_for(lambda: self._run("ibus", "engine").stdout.strip() == "xkb:us::eng",
                 timeout=60, what="IBus's plain keyboard")
