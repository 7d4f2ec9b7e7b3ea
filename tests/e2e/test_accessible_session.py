"""A whole session driven through AT-SPI alone, as a screen reader or an automation tool would:
no pointer and no key events. Under X11 (the display the tests run on) and under weston's
headless Wayland compositor, which has no input devices at all."""

import os
import shutil
import subprocess
import tempfile
import unittest

import accessible
from client_steps import (EXIT_QUESTION, INFO_TITLE, LOGIN_TITLE, ended, service_and_install,
                          stderr_of)
from support import SOURCE_DIR, wait_for

APP_ID = os.environ.get("QUENDRIX_APP_ID", "cn.quendrix.Terminal")
ALREADY_RUNNING = "你已经开启一个登录窗口"
CHANNEL = (3, "市场行情", "/form/main_1.asp?co=3&sjs=")
OTHER_CHANNELS = ("首页", "行业资讯", "政策法规", "供求信息", "企业名录", "展会动态", "技术资料",
                  "专题报道", "会员服务")


class Weston:
    """weston's headless backend on a socket of its own; reason says why it could not start."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="quendrix-wayland-")
        os.chmod(self.runtime, 0o700)
        self.socket = "quendrix-wayland-0"
        self.process = None
        self.reason = None
        binary = shutil.which("weston")
        if binary is None:
            self.reason = "weston is not installed (scripts/setup installs it)"
            return
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        self.log_path = os.path.join(self.runtime, "weston.log")
        self.process = subprocess.Popen(
            [binary, "--backend=headless-backend.so", f"--socket={self.socket}", "--idle-time=0",
             f"--log={self.log_path}"], env=env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        socket_path = os.path.join(self.runtime, self.socket)
        try:
            wait_for(lambda: self.process.poll() is not None or os.path.exists(socket_path),
                     timeout=30, what="weston's socket")
        except AssertionError:
            pass
        if not os.path.exists(socket_path):
            self.reason = f"weston did not start: {self.log()[-500:]!r}"

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def client_environment(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(GDK_BACKEND="wayland", WAYLAND_DISPLAY=self.socket,
                   XDG_RUNTIME_DIR=self.runtime)
        return env

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        shutil.rmtree(self.runtime, ignore_errors=True)


class AccessibleSessionTest(unittest.TestCase):
    def setUp(self):
        self.service, self.install = service_and_install(self)

    def start(self, env):
        log = tempfile.NamedTemporaryFile(prefix="quendrix-stderr-", delete=False)
        self.addCleanup(os.unlink, log.name)
        process = subprocess.Popen([self.install.binary], cwd=SOURCE_DIR, env=env,
                                   stdout=subprocess.DEVNULL, stderr=log)
        log.close()
        process.log_path = log.name
        self.install.processes.append(process)
        return process

    def window(self, process, title):
        def shown():
            if process.poll() is not None:
                raise ended(process, [t for _, t in accessible.message_boxes(process.pid)])
            boxes = accessible.message_boxes(process.pid)
            if boxes:
                raise AssertionError(f"unexpected message box: {boxes[0][1]!r}")
            return accessible.window(process.pid, title)
        return wait_for(shown, timeout=60, what=f"the window {title}")

    def session(self, env):
        client = self.start(env)
        login = self.window(client, LOGIN_TITLE)
        # The id by which a compositor finds the desktop entry; X11 gets it as the class.
        self.assertEqual(accessible.application(client.pid).name, APP_ID)
        self.second_start_is_refused(env)
        accessible.set_entry_text(login, "用户名", "demo")
        accessible.set_entry_text(login, "密码", "demo1234")
        wait_for(lambda: accessible.entry_text(client.pid, "用户名") == "demo",
                 what="the user name in its field")
        press = accessible.button(login, "登录")
        self.assertEqual(accessible.action_names(press), ["click"])
        accessible.do_action(press)

        info = self.window(client, INFO_TITLE)
        wait_for(lambda: self.service.requests("/form/index.asp?str="), timeout=60,
                 what="the start page")
        self.assertEqual(len(self.service.requests("/api/login.asp?str=")), 1)

        n, name, path = CHANNEL
        channel = accessible.button(info, name)
        self.assertFalse(accessible.has_state(channel, accessible.pyatspi.STATE_CHECKED))
        accessible.do_action(channel)
        wait_for(lambda: self.service.requests(path), timeout=60, what=f"channel {n}")
        wait_for(lambda: accessible.has_state(channel, accessible.pyatspi.STATE_CHECKED),
                 what="the channel reported as checked")
        for other in OTHER_CHANNELS:
            self.assertFalse(accessible.has_state(accessible.button(info, other),
                                                  accessible.pyatspi.STATE_CHECKED), other)

        accessible.do_action(accessible.button(info, "关闭"))
        box, text = wait_for(lambda: (accessible.message_boxes(client.pid) or [None])[0],
                             timeout=30, what="the exit question")
        # Under Wayland the box draws its own title bar, whose caption reads as a label too.
        self.assertEqual(text.split("\n")[-1], EXIT_QUESTION)
        accessible.press(box)
        self.assertEqual(client.wait(timeout=60), 0, stderr_of(client))
        self.assertEqual(self.service.log().count("offline report: session of 'demo' closed"), 1,
                         self.service.log())

    def second_start_is_refused(self, env):
        """A second start while the first runs only says so, on any display."""
        second = self.start(env)
        box, text = wait_for(lambda: (accessible.message_boxes(second.pid) or [None])[0],
                             timeout=60, what="the second start's notice")
        self.assertEqual(text.split("\n")[-1], ALREADY_RUNNING)
        accessible.press(box)
        self.assertEqual(second.wait(timeout=60), 0)

    def test_session_under_x11(self):
        if not os.environ.get("DISPLAY"):
            self.skipTest("no X display")
        self.session(dict(os.environ, GDK_BACKEND="x11"))

    def test_session_under_wayland(self):
        weston = Weston()
        self.addCleanup(weston.stop)
        if weston.reason:
            self.skipTest(weston.reason)
        self.session(weston.client_environment())


if __name__ == "__main__":
    unittest.main()
