"""The client at scale 2 (GDK_SCALE=2) on an X server of its own, large enough for the doubled
windows: the login window has twice the pixels and shows the skin's scale-2 picture pixel for
pixel, where scale 1 shows the scale-1 picture."""

import os
import shutil
import subprocess
import tempfile
import unittest

from client_steps import LOGIN_TITLE, geometry
from support import ClientInstall, SOURCE_DIR, visible_windows, wait_for, window_name

# The top of the login window's background, in window units: the title and the logo, with
# no control over them.
REGION = (0, 0, 800, 200)


class Display:
    """An Xvfb server of 2400 x 1600 pixels; reason says why it could not start."""

    def __init__(self):
        self.process = None
        self.reason = None
        if shutil.which("Xvfb") is None:
            self.reason = "Xvfb is not installed"
            return
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "2400x1600x24", "-nolisten",
             "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.reason = "Xvfb did not start"
        self.name = f":{number}"

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)


def same_pixels(shot, picture, scale):
    """How many pixels of the region differ between the window's shot and the picture."""
    x, y, w, h = (v * scale for v in REGION)
    crop = f"{w}x{h}+{x}+{y}"
    result = subprocess.run(
        ["compare", "-metric", "AE", f"{shot}[{crop}]", f"{picture}[{crop}]", "null:"],
        capture_output=True, text=True)
    return int(float(result.stderr.split()[0]))


class ScaleTwoTest(unittest.TestCase):
    def setUp(self):
        if shutil.which("import") is None or shutil.which("compare") is None:
            self.skipTest("ImageMagick is not installed")
        self.install = ClientInstall()
        self.addCleanup(self.install.cleanup)
        self.shots = tempfile.mkdtemp(prefix="quendrix-scale-")
        self.addCleanup(shutil.rmtree, self.shots, True)

    def test_the_login_window_shows_the_picture_of_its_scale(self):
        for scale, picture in ((1, "skin/back.png"), (2, "skin/@2/back.png")):
            with self.subTest(scale=scale):
                # A server of its own for each scale: nothing of the other run is left there.
                self.display = Display()
                self.addCleanup(self.display.stop)
                if self.display.reason:
                    self.skipTest(self.display.reason)
                env = dict(os.environ, DISPLAY=self.display.name, GDK_SCALE=str(scale),
                           GDK_BACKEND="x11")
                env.pop("WAYLAND_DISPLAY", None)
                client = subprocess.Popen([self.install.binary], cwd=SOURCE_DIR, env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.install.processes.append(client)
                os.environ["DISPLAY"], saved = self.display.name, os.environ.get("DISPLAY")
                try:
                    window = wait_for(
                        lambda: [w for w in visible_windows(client.pid)
                                 if window_name(w) == LOGIN_TITLE
                                 and geometry(w).get("WIDTH") == 890 * scale],
                        timeout=60, what=f"the login window at scale {scale}")[0]
                    shot = os.path.join(self.shots, f"login-{scale}.png")
                    # Drawn by now: the window shows once its first frame is ready.
                    wait_for(lambda: subprocess.run(
                        ["import", "-window", window, shot], capture_output=True).returncode
                        == 0 and same_pixels(shot, os.path.join(SOURCE_DIR, picture), scale)
                        == 0, timeout=30, what=f"{picture} on the window")
                finally:
                    if saved is None:
                        del os.environ["DISPLAY"]
                    else:
                        os.environ["DISPLAY"] = saved
                client.kill()
                client.wait(timeout=30)


if __name__ == "__main__":
    unittest.main()
