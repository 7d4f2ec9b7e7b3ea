#!/usr/bin/python3
"""Screenshots of the client under Wayland: weston's headless compositor, the client native on
it (GDK_BACKEND=wayland), driven through AT-SPI; into docs/screenshots/wayland-*.png.

tools/wayland-screenshots.py [BUILD_DIR]   (default build/release; /usr/bin/python3, which
Debian's python3-pyatspi serves; needs scripts/setup)

The compositor's whole output is saved, its panel included, so that the pictures show where
the compositor placed the windows. weston-screenshooter talks to weston only when weston runs
with --debug, and reads pixels only from the pixman renderer (headless' default renders
nothing)."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import accessible  # noqa: E402
from support import wait_for  # noqa: E402

LOGIN_TITLE = "Quendrix用户服务终端"
INFO_TITLE = "Quendrix信息窗口"
SOCKET = "quendrix-shots"


def shoot(runtime, name):
    """The output once two shots in a row agree (drawing has ended)."""
    out = os.path.join(ROOT, "docs", "screenshots", name)
    previous = None
    for _ in range(30):
        time.sleep(0.5)
        folder = tempfile.mkdtemp(dir=runtime)
        subprocess.run(["weston-screenshooter"], cwd=folder, timeout=30, check=True,
                       env=dict(os.environ, WAYLAND_DISPLAY=SOCKET, XDG_RUNTIME_DIR=runtime))
        shot = glob.glob(os.path.join(folder, "*.png"))[0]
        with open(shot, "rb") as f:
            current = f.read()
        if current == previous:
            break
        previous = current
    with open(out, "wb") as f:
        f.write(current)
    print(f"screenshots: {out}")


def main():
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        # A session bus of its own, which the accessibility bus hangs from.
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable,
                                       os.path.abspath(__file__), *sys.argv[1:]])
    reason = accessible.unavailable_reason()
    if reason:
        raise SystemExit(f"screenshots: {reason}")
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release")
    work = tempfile.mkdtemp(prefix="quendrix-shots-")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    processes = []
    try:
        weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
             f"--socket={SOCKET}", "--width=1280", "--height=800", "--idle-time=0",
             f"--log={os.path.join(work, 'weston.log')}"],
            env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
        processes.append(weston)
        wait_for(lambda: os.path.exists(os.path.join(runtime, SOCKET)), timeout=60,
                 what="weston's socket")

        data = os.path.join(work, "service")
        os.mkdir(data)
        service_out = os.path.join(work, "service.out")
        with open(service_out, "w") as out:
            processes.append(subprocess.Popen(
                [os.path.join(build, "bin", "quendrix-service"), "--listen", "127.0.0.1:0",
                 "--data", data], stdout=out, stderr=subprocess.DEVNULL))
        address = wait_for(lambda: next((line.split("listening on ")[1].split()[0]
                                         for line in open(service_out)
                                         if "listening on" in line), None),
                           timeout=60, what="the service")

        client_dir = os.path.join(work, "client")
        os.mkdir(client_dir)
        client = os.path.join(client_dir, "quendrix")
        shutil.copy2(os.path.join(build, "bin", "quendrix"), client)
        with open(os.path.join(client_dir, "url.ini"), "w") as f:
            f.write(f"[webserver]\nurl=http://{address}/\n")
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(GDK_BACKEND="wayland", WAYLAND_DISPLAY=SOCKET, XDG_RUNTIME_DIR=runtime)
        process = subprocess.Popen([client], cwd=ROOT, env=env)
        processes.append(process)

        login = wait_for(lambda: accessible.window(process.pid, LOGIN_TITLE), timeout=60,
                         what="the login window")
        shoot(runtime, "wayland-login.png")
        accessible.set_entry_text(login, "用户名", "demo")
        accessible.set_entry_text(login, "密码", "demo1234")
        accessible.do_action(accessible.button(login, "登录"))
        wait_for(lambda: accessible.window(process.pid, INFO_TITLE), timeout=60,
                 what="the information window")
        shoot(runtime, "wayland-info.png")
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
