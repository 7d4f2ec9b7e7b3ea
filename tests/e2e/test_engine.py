"""Which WebKitGTK the real client takes: 4.1 where there is one, else 4.0; the switch that
forces 4.0; and a Chinese message box naming the package, never a connection failure, when
none loads. Libraries are hidden by an empty device in a mount namespace of the client's own,
which needs root."""

import os
import subprocess
import unittest

import accessible
from client_steps import (INFO_TITLE, LOGIN_BUTTON, PASSWORD_FIELD, USER_FIELD, click,
                          messages_until_login_window, service_and_install, start, stderr_of,
                          type_into, wait_for_message, wait_for_window)
from support import WEBKIT_40, WEBKIT_41, engines_mapped, wait_for

CONNECT_FAILED = "服务器连接失败,请关闭重试!"
SITE = " - Quendrix 信息服务"


def library_path(soname):
    """Where the dynamic loader finds the library, or None."""
    listing = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True).stdout
    for line in listing.splitlines():
        name, _, path = line.strip().partition(" => ")
        if name.split(" ")[0] == soname and os.path.exists(path):
            return path
    return None


def hiding(sonames):
    """A command prefix that runs the client with these libraries replaced by /dev/null."""
    mounts = "".join(f'mount --bind /dev/null "{library_path(s)}" && ' for s in sonames)
    return ["unshare", "-m", "--propagation", "private", "sh", "-c", mounts + 'exec "$0"']


class EngineTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("hiding a library needs a mount namespace, which needs root")
        for soname in (WEBKIT_41, WEBKIT_40):
            if library_path(soname) is None:
                self.skipTest(f"{soname} is not installed here")
        self.service, self.install = service_and_install(self)

    def run_client(self, hidden, forced=None):
        env = dict(os.environ)
        env.pop("QUENDRIX_WEBKIT_API", None)
        if forced:
            env["QUENDRIX_WEBKIT_API"] = forced
        return start(self.install, prefix=hiding(hidden), env=env)

    def submit_login(self, client):
        texts, login = messages_until_login_window(client)
        self.assertEqual(texts, [])
        type_into(login, *USER_FIELD, "demo")
        type_into(login, *PASSWORD_FIELD, "demo1234")
        click(login, *LOGIN_BUTTON)

    def test_each_engine_shows_the_start_page(self):
        cases = (  # hidden, forced, the engine taken
            ((), None, WEBKIT_41),
            ((WEBKIT_41,), None, WEBKIT_40),
            ((), "4.0", WEBKIT_40),
        )
        for hidden, forced, taken in cases:
            with self.subTest(hidden=hidden, forced=forced):
                client = self.run_client(hidden, forced)
                self.submit_login(client)
                wait_for_window(client, INFO_TITLE)
                wait_for(lambda: [n for n in accessible.nodes(client.pid, "document web")
                                  if n.name.endswith(SITE)], timeout=60, what="the start page")
                self.assertEqual(engines_mapped(client.pid), {taken})
                self.assertEqual(accessible.message_boxes(client.pid), [])
                client.kill()
                client.wait()

    def test_no_engine_names_the_package_not_the_connection(self):
        cases = (  # hidden, forced, the packages named, the libraries in the log
            ((WEBKIT_41, WEBKIT_40), None, "libwebkit2gtk-4.1-0 或 libwebkit2gtk-4.0-37",
             (WEBKIT_41, WEBKIT_40)),
            ((WEBKIT_40,), "4.0", "请安装 libwebkit2gtk-4.0-37 后重试", (WEBKIT_40,)),
        )
        for hidden, forced, packages, logged in cases:
            with self.subTest(hidden=hidden, forced=forced):
                client = self.run_client(hidden, forced)
                self.submit_login(client)
                box, text = wait_for_message(client)
                self.assertIn("WebKitGTK", text)
                self.assertIn(packages, text)
                self.assertNotIn(CONNECT_FAILED, text)
                log = stderr_of(client)
                self.assertIn("page engine (WebKitGTK) cannot be loaded", log)
                for soname in logged:
                    self.assertIn(soname, log)
                self.assertEqual(engines_mapped(client.pid), set())
                # The login window stays for another try once the package is there.
                accessible.press(box)
                messages_until_login_window(client)
                self.assertIsNone(client.poll())
                client.kill()
                client.wait()


if __name__ == "__main__":
    unittest.main()
