"""config.ini spoilt by hand or by another program: the client says which stored values it
leaves out, opens a usable login window and leaves the file exactly as it found it."""

import os
import random
import unittest

import accessible
from client_steps import (close_from, messages_until_login_window, start, type_into,
                          wait_for_entry)
from support import ClientInstall

CLOSE = (874, 17)   # the login window's close button
USER = (401, 268)   # Uxm


def left_out(path, key):
    return f"配置文件 {path} 中 {key} 的值不是有效的密文，已忽略。"


def garbage():
    noise = bytes(random.Random(8).randrange(256) for _ in range(4096))
    return (noise + b"\n[LOGCONFIG]\nautosave=1\nUxm=" + noise[:40].replace(b"\n", b"") +
            b"\nUmm=\xff\xfe\x00zz\n[webserver]\nurl=" + noise[100:160].replace(b"\n", b"") +
            b"\n" + noise)


CASES = [
    # name, the file's bytes, the values reported, in the order they are read
    ("garbage", garbage(), ["LOGCONFIG/Uxm", "LOGCONFIG/Umm", "webserver/url"]),
    ("a very long line",
     b";" + b"x" * 500_000 + b"\n[webserver]\nurl=" + b"Z" * 1_000_000 + b"\n",
     ["webserver/url"]),
    ("NUL bytes",
     b"\0[web\0server]\n[webserver]\nurl=0123\0" + b"4567" * 8 + b"\n\0\0\n", ["webserver/url"]),
    ("the system code page of the original",
     "[webserver]\nurl=http://服务器.cn/\n[LOGCONFIG]\nautosave=1\nUxm=张三\nUmm=密码\n"
     .encode("gbk"),
     ["LOGCONFIG/Uxm", "LOGCONFIG/Umm", "webserver/url"]),
    # Notepad's "Unicode" is read as the profile functions read it: a plain URL is no cipher text.
    ("UTF-16",
     b"\xff\xfe" + "[webserver]\r\nurl=http://127.0.0.1:8848/\r\n".encode("utf-16-le"),
     ["webserver/url"]),
]


class ConfigFaultTest(unittest.TestCase):
    def setUp(self):
        reason = accessible.unavailable_reason()
        if reason:
            self.skipTest(reason)

    def check(self, name, content, reported):
        install = ClientInstall()
        try:
            path = os.path.join(install.folder, "config.ini")
            with open(path, "wb") as f:
                f.write(content)

            client = start(install)
            texts, window = messages_until_login_window(client)
            self.assertEqual(texts, [left_out(path, key) for key in reported], name)

            type_into(window, *USER, "usable")
            wait_for_entry(client, "用户名", "usable")
            self.assertEqual(close_from(client, window, *CLOSE), 0, name)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), content, f"{name}: config.ini changed")
            self.assertEqual(sorted(os.listdir(install.folder)), ["config.ini", "quendrix"], name)
        finally:
            # The next case's client must not meet this one.
            install.cleanup()

    def test_each_spoilt_file(self):
        for name, content, reported in CASES:
            with self.subTest(name):
                self.check(name, content, reported)


if __name__ == "__main__":
    unittest.main()
