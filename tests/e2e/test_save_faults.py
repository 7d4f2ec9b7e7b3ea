"""Saving the login where the program folder takes no writes: read-only, or on a full file
system. The user is told, no login request goes out, config.ini keeps every byte, and the
window stays usable; the client also starts from such a folder."""

import os
import shutil
import subprocess
import unittest

import accessible
import request_cipher
import support
from client_steps import (INFO_TITLE, acknowledge, click, messages_until_login_window, start,
                          type_into, wait_for_entry, wait_for_message, wait_for_window)
from service_proxy import RecordingService
from support import ClientInstall

USER, PASSWORD, REMEMBER, LOGIN = (401, 268), (401, 299), (337, 332), (522, 283)
# Another point of the login button: a press where the last one was, soon after it, would be
# the second half of a double click, which clicks nothing.
LOGIN_AGAIN = (500, 270)


def mount(*args):
    return subprocess.run(["mount", *args], capture_output=True, text=True)


def contents(path):
    with open(path, "rb") as f:
        return f.read()


class SaveFaultTest(unittest.TestCase):
    def setUp(self):
        reason = accessible.unavailable_reason()
        if reason:
            self.skipTest(reason)
        self.service = RecordingService()
        self.addCleanup(self.service.stop)

    def install(self, weburl=None):
        install = ClientInstall(weburl=weburl)
        self.addCleanup(install.cleanup)
        return install

    def make_read_only(self, folder):
        if os.geteuid() != 0:
            os.chmod(folder, 0o555)
            self.addCleanup(os.chmod, folder, 0o755)
            return
        bound = mount("--bind", folder, folder)
        if bound.returncode != 0:
            self.skipTest(f"cannot bind-mount the program folder: {bound.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", folder])
        again = mount("-o", "remount,ro,bind", folder)
        if again.returncode != 0:
            self.skipTest(f"cannot make the program folder read-only: {again.stderr.strip()}")

    def small_file_system(self, install):
        """Puts the program folder on a tmpfs with little room beyond the program file."""
        size = os.path.getsize(support.CLIENT) + 4 * 1024 * 1024
        mounted = mount("-t", "tmpfs", "-o", f"size={size}", "tmpfs", install.folder)
        if mounted.returncode != 0:
            self.skipTest(f"cannot mount a tmpfs (needs root): {mounted.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", install.folder])
        shutil.copy2(support.CLIENT, install.binary)

    def fill(self, folder):
        filler = os.path.join(folder, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        try:
            while os.write(fd, b"\0" * 65536) > 0:
                pass
        except OSError:
            pass  # full
        finally:
            os.close(fd)
        return filler

    def write_url_ini(self, folder):
        with open(os.path.join(folder, "url.ini"), "w", encoding="utf-8") as f:
            f.write(f"[webserver]\nurl={self.service.url}\n")

    def try_to_save(self, client, window, path):
        """Logs in with the remember box ticked; returns the message the client shows."""
        type_into(window, *USER, "demo")
        type_into(window, *PASSWORD, "demo1234")
        click(window, *REMEMBER)
        click(window, *LOGIN)
        box, text = wait_for_message(client)
        self.assertTrue(text.startswith(f"无法写入设置文件 {path}："), text)
        acknowledge(client, box)
        self.assertEqual(self.service.requests("/api/login.asp"), [], "no login request")
        return text

    def test_read_only_folder(self):
        install = self.install(self.service.url)
        path = os.path.join(install.folder, "config.ini")
        client = start(install)
        texts, window = messages_until_login_window(client)
        self.assertEqual(texts, [])
        before = contents(path)

        self.make_read_only(install.folder)
        self.try_to_save(client, window, path)
        self.assertEqual(contents(path), before)
        self.assertEqual(sorted(os.listdir(install.folder)), ["config.ini", "quendrix", "url.ini"])

        # Without the box nothing is written, and the login goes through.
        click(window, *REMEMBER)
        click(window, *LOGIN)
        wait_for_window(client, INFO_TITLE)
        self.assertEqual(contents(path), before)

    def test_full_file_system(self):
        install = self.install()
        self.small_file_system(install)
        self.write_url_ini(install.folder)
        path = os.path.join(install.folder, "config.ini")
        client = start(install)
        texts, window = messages_until_login_window(client)
        self.assertEqual(texts, [])
        before = contents(path)

        filler = self.fill(install.folder)
        self.assertIn("No space left on device", self.try_to_save(client, window, path))
        self.assertEqual(contents(path), before)
        self.assertEqual(sorted(os.listdir(install.folder)),
                         ["config.ini", "filler", "quendrix", "url.ini"])

        # Once there is room again the same click saves and logs in.
        os.remove(filler)
        click(window, *LOGIN_AGAIN)
        wait_for_window(client, INFO_TITLE)
        self.assertNotEqual(contents(path), before)
        self.assertIn(b"autosave=1", contents(path))

    def test_start_from_a_read_only_folder_with_a_remembered_login(self):
        install = self.install()
        path = os.path.join(install.folder, "config.ini")
        key = request_cipher.appkey()
        with open(path, "w", encoding="utf-8") as f:
            f.write(f"[webserver]\nurl={request_cipher.encrypt(self.service.url, key)}\n"
                    f"[LOGCONFIG]\nUxm={request_cipher.encrypt('demo', key)}\n"
                    f"Umm={request_cipher.encrypt('demo1234', key)}\nautosave=1\n")
        before = contents(path)
        self.make_read_only(install.folder)

        client = start(install)
        texts, window = messages_until_login_window(client)
        self.assertEqual(texts, [])
        wait_for_entry(client, "用户名", "demo")
        # The box comes ticked; saving again could only fail here.
        click(window, *REMEMBER)
        click(window, *LOGIN)
        wait_for_window(client, INFO_TITLE)
        self.assertEqual(contents(path), before)

    def test_start_on_a_full_file_system_that_must_write(self):
        # url.ini makes the start write config.ini: the user is told and the window opens.
        install = self.install()
        self.small_file_system(install)
        self.write_url_ini(install.folder)
        self.fill(install.folder)
        path = os.path.join(install.folder, "config.ini")

        client = start(install)
        texts, window = messages_until_login_window(client)
        self.assertEqual(len(texts), 1, texts)
        self.assertTrue(texts[0].startswith(f"无法写入设置文件 {path}："), texts)
        type_into(window, *USER, "usable")
        wait_for_entry(client, "用户名", "usable")
        self.assertFalse(os.path.exists(path))
        self.assertEqual(sorted(os.listdir(install.folder)), ["filler", "quendrix", "url.ini"])


if __name__ == "__main__":
    unittest.main()
