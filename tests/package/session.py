"""One session of the installed client in a test root, driven with xdotool under the display
in DISPLAY: the user of HOME starts /usr/bin/quendrix (or QUENDRIX_SESSION_PROGRAM), logs in
(typing the demo account, or with the login it remembered), sees the information window and
its start page, opens a channel, and closes it. Prints the WebKitGTK API the client showed the
pages with ("session: engine 4.1"); QUENDRIX_WEBKIT_API reaches the client.

    python3 session.py USER UPSTREAM LISTEN {type|remembered} [TIMEOUT]

The client reaches the service through a recording proxy on LISTEN (HOST:PORT, what url.ini
names) that forwards to UPSTREAM, so the start page's request is seen. Exit status 0 when the
page was shown and the client ended cleanly."""

import http.server
import os
import pwd
import shutil
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

LOGIN_TITLE = "Quendrix用户服务终端"
INFO_TITLE = "Quendrix信息窗口"
QUESTION_CAPTION = "Quendrix提示您"
USER, PASSWORD, REMEMBER, LOGIN = (401, 268), (401, 299), (337, 332), (522, 283)
INFO_CLOSE = (968, 8)
START_PAGE = "/form/index.asp?str="
MARKET, MARKET_PAGE = (30 + 94 * 3 + 38, 24 + 37), "/form/main_1.asp?co=3"
ENGINES = {"libwebkit2gtk-4.1.so.0": "4.1", "libwebkit2gtk-4.0.so.37": "4.0"}


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.1)


def xdotool(*args):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    return result.stdout.split() if result.returncode == 0 else []


def windows(pid, title):
    found = []
    for window in xdotool("search", "--all", "--onlyvisible", "--pid", str(pid)):
        name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                              text=True).stdout.strip()
        if name == title:
            found.append(window)
    return found


def engines(pid):
    with open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace") as f:
        maps = f.read()
    return sorted(api for name, api in ENGINES.items() if name in maps)


def click(window, x, y):
    xdotool("mousemove", "--window", window, str(x), str(y))
    xdotool("click", "1")


class Proxy:
    def __init__(self, listen, upstream):
        self.upstream = upstream
        self.answers = []  # (path, status)
        self.lock = threading.Lock()
        proxy = self

        class Forward(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                try:
                    with urllib.request.urlopen(proxy.upstream + self.path, timeout=60) as reply:
                        status, body, kind = reply.status, reply.read(), reply.headers.get(
                            "Content-Type", "text/html")
                except urllib.error.HTTPError as error:
                    status, body, kind = error.code, error.read(), "text/html"
                with proxy.lock:
                    proxy.answers.append((self.path, status))
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        host, port = listen.rsplit(":", 1)
        self.server = http.server.ThreadingHTTPServer((host, int(port)), Forward)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def answered(self, prefix):
        with self.lock:
            return [status for path, status in self.answers if path.startswith(prefix)]


def main():
    user, upstream, listen, mode = sys.argv[1:5]
    timeout = float(sys.argv[5]) if len(sys.argv) > 5 else 120
    account = pwd.getpwnam(user)
    home = account.pw_dir
    proxy = Proxy(listen, upstream)
    env = {"HOME": home, "PATH": "/usr/bin:/bin", "DISPLAY": os.environ["DISPLAY"],
           "NO_AT_BRIDGE": "1", "LANG": "C.UTF-8"}
    if os.environ.get("QUENDRIX_WEBKIT_API"):
        env["QUENDRIX_WEBKIT_API"] = os.environ["QUENDRIX_WEBKIT_API"]
    program = os.environ.get("QUENDRIX_SESSION_PROGRAM", "/usr/bin/quendrix")
    if os.environ.get("XAUTHORITY"):
        cookie = os.path.join(home, ".Xauthority")
        shutil.copyfile(os.environ["XAUTHORITY"], cookie)
        os.chown(cookie, account.pw_uid, account.pw_gid)
        env["XAUTHORITY"] = cookie
    log = open(os.path.join(home, "client.err"), "ab")
    client = subprocess.Popen(
        ["setpriv", f"--reuid={account.pw_uid}", f"--regid={account.pw_gid}", "--init-groups",
         "dbus-run-session", "--", program],
        cwd=home, env=env, stdout=subprocess.DEVNULL, stderr=log)
    started = time.monotonic()
    try:
        pid = wait_for(lambda: subprocess.run(["pgrep", "-u", str(account.pw_uid), "-x", "quendrix"],
                                              capture_output=True, text=True).stdout.split(),
                       timeout, "the client's process")[0]
        login = wait_for(lambda: windows(pid, LOGIN_TITLE), timeout, "the login window")[0]
        if mode == "type":
            for (x, y), text in ((USER, "demo"), (PASSWORD, "demo1234")):
                click(login, x, y)
                xdotool("key", "ctrl+a", "BackSpace")
                xdotool("type", "--delay", "30", text)
            click(login, *REMEMBER)
        click(login, *LOGIN)
        notices = []

        def information_window():
            # A notice of the client's own (in a root: that the page sandbox is off, as a
            # chroot cannot make user namespaces) is a message box of the login window's
            # title: read as said, answered as a user does.
            for box in windows(pid, LOGIN_TITLE):
                if box != login and box not in notices:
                    notices.append(box)
                    xdotool("windowfocus", "--sync", box)
                    xdotool("key", "--window", box, "Return")
            return windows(pid, INFO_TITLE)

        info = wait_for(information_window, timeout, "the information window")[0]
        if notices:
            print(f"session: answered {len(notices)} notice(s) of the client")
        statuses = wait_for(lambda: proxy.answered(START_PAGE), timeout,
                            "the start page's request from the page view")
        if statuses[0] != 200:
            raise AssertionError(f"the start page was answered {statuses[0]}")
        print(f"session: logged in, start page shown after {time.monotonic() - started:.0f} s")
        print(f"session: engine {' '.join(engines(pid)) or 'none'}")
        click(info, *MARKET)
        statuses = wait_for(lambda: proxy.answered(MARKET_PAGE), timeout, "the market channel")
        if statuses[0] != 200:
            raise AssertionError(f"the market channel was answered {statuses[0]}")
        print("session: a channel shown")
        click(info, *INFO_CLOSE)
        question = wait_for(lambda: windows(pid, QUESTION_CAPTION), timeout, "the close question")[0]
        xdotool("windowfocus", "--sync", question)
        xdotool("key", "--window", question, "Return")
        status = client.wait(timeout=timeout)
        if status != 0:
            raise AssertionError(f"the client ended with status {status}")
        # The offline report (an online report saying so) reaches the service before the end.
        if not proxy.answered("/api/online.asp"):
            raise AssertionError("no offline report")
    except AssertionError as error:
        print(f"session: FAIL: {error}", file=sys.stderr)
        log.flush()
        with open(os.path.join(home, "client.err"), encoding="utf-8", errors="replace") as f:
            sys.stderr.write(f.read()[-3000:])
        return 1
    finally:
        if client.poll() is None:
            client.kill()
            client.wait()
        # What the session left running (its bus, WebKit's processes).
        subprocess.run(["pkill", "-KILL", "-u", str(account.pw_uid)])
        proxy.server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
