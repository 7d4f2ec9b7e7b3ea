"""Skin pictures spoilt on the way: cut short, not PNG at all, or a picture of 20000 x 20000.
The client shows the skin message and ends cleanly, and its memory stays near a normal
start's."""

import os
import shutil
import struct
import tempfile
import unittest
import zlib

import accessible
from client_steps import acknowledge, start, wait_for_message
from support import SOURCE_DIR, ClientInstall

SKIN_MESSAGE = "Quendrix用户服务终端 皮肤调用出错"
# A normal start peaks at about 150 MiB (WebKit's own processes not counted); decoding the
# huge picture alone would take 1.2 GB.
MEMORY_LIMIT = 512 * 1024 * 1024


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def huge_png(width, height):
    """A black picture of 1-bit grey: 49 KB of file for 400 million pixels."""
    row = b"\0" * (1 + (width + 7) // 8)
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)) +
            png_chunk(b"IDAT", data) + png_chunk(b"IEND", b""))


def original(name):
    with open(os.path.join(SOURCE_DIR, "skin", name), "rb") as f:
        return f.read()


class SkinFaultTest(unittest.TestCase):
    def setUp(self):
        reason = accessible.unavailable_reason()
        if reason:
            self.skipTest(reason)
        self.install = ClientInstall()
        self.addCleanup(self.install.cleanup)

    def skin_with(self, name, content):
        """A working folder whose skin has this one file replaced."""
        folder = tempfile.mkdtemp(prefix="quendrix-e2e-skin-")
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copytree(os.path.join(SOURCE_DIR, "skin"), os.path.join(folder, "skin"))
        with open(os.path.join(folder, "skin", name), "wb") as f:
            f.write(content)
        return folder

    def end(self, client):
        """Exit status and peak memory of the ended client."""
        _, status, usage = os.wait4(client.pid, 0)
        client.returncode = os.waitstatus_to_exitcode(status)
        return client.returncode, usage.ru_maxrss * 1024

    def test_spoilt_pictures(self):
        back = original("back.png")
        cases = [
            # name, file, content: back.png is the login window's first picture, bt00.png one
            # of the information window's
            ("cut login picture", "back.png", back[:len(back) // 2]),
            ("login picture without its end", "back.png", back[:-12]),
            ("login picture that is no PNG", "back.png", b"GIF89a" + back[6:]),
            ("empty login picture", "back.png", b""),
            ("huge login picture", "back.png", huge_png(20000, 20000)),
            ("cut information window picture", "bt00.png", original("bt00.png")[:300]),
            ("huge information window picture", "bt00.png", huge_png(20000, 20000)),
        ]
        for name, file, content in cases:
            with self.subTest(name):
                client = start(self.install, cwd=self.skin_with(file, content))
                try:
                    box, text = wait_for_message(client)
                    self.assertEqual(text, SKIN_MESSAGE)
                    acknowledge(client, box)
                    status, peak = self.end(client)
                    self.assertEqual(status, 0)
                    self.assertLess(peak, MEMORY_LIMIT, f"{peak // 2**20} MiB")
                finally:
                    if client.returncode is None:  # the next case's client must not meet it
                        client.kill()
                        client.wait()


if __name__ == "__main__":
    unittest.main()
