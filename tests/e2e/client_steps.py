"""Steps the fault tests take with a running client: answer its message boxes, find its
windows by title and size, type, click, close it as a user does."""

import atexit
import os
import shutil
import subprocess
import tempfile
import time

import accessible
from service_proxy import RecordingService
from support import (ClientInstall, SOURCE_DIR, check_engine, secret_service_running, visible_windows,
                     wait_for, window_name, xdotool)

LOGIN_TITLE = "Quendrix用户服务终端"
INFO_TITLE = "Quendrix信息窗口"
LOGIN_SIZE = (890, 560)
EXIT_QUESTION = "您确定要退出Quendrix用户服务终端吗？"
# Points of the login window: the user name, the password, the login button.
USER_FIELD, PASSWORD_FIELD, LOGIN_BUTTON = (401, 268), (401, 299), (522, 283)

# Outside the install folders, whose contents the tests check.
_LOGS = tempfile.mkdtemp(prefix="quendrix-e2e-stderr-")
atexit.register(shutil.rmtree, _LOGS, True)


def service_and_install(test):
    """For a test that reads windows through AT-SPI (skipped where it cannot): the real service
    behind its recording proxy, and a client installed to use it; both end with the test."""
    reason = accessible.unavailable_reason()
    if reason:
        test.skipTest(reason)
    service = RecordingService()
    test.addCleanup(service.stop)
    install = ClientInstall(weburl=service.url)
    test.addCleanup(install.cleanup)
    return service, install


def start(install, cwd=None, prefix=(), env=None):
    """Starts the install's client with its standard error kept for the failure messages;
    prefix runs it through a command that ends by exec'ing it, so the pid stays its own."""
    # A keyring would take the remembered login, and ask for a new keyring's password first.
    if secret_service_running():
        raise AssertionError("a keyring runs on this session bus: run the tests on the bus of "
                             "tests/session-bus/session.conf (dbus-run-session --config-file)")
    fd, path = tempfile.mkstemp(dir=_LOGS)
    with os.fdopen(fd, "wb") as log:
        process = subprocess.Popen([*prefix, install.binary], cwd=cwd or SOURCE_DIR, env=env,
                                   stdout=subprocess.DEVNULL, stderr=log)
    process.log_path = path
    install.processes.append(process)
    return process


def stderr_of(process):
    path = getattr(process, "log_path", None)
    if not path:
        return ""
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()[-2000:]


def ended(process, texts=()):
    return AssertionError(f"the client ended ({process.returncode}); messages: {list(texts)}; "
                          f"standard error: {stderr_of(process)!r}")


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                         capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return {k: int(v) for k, v in values.items() if k in ("X", "Y", "WIDTH", "HEIGHT")}


def window_of(pid, title, size=None):
    """A visible window of the process with exactly this title (and size), or None. Message
    boxes carry the application title too: the size tells the login window from them."""
    for window in visible_windows(pid):
        if window_name(window) != title:
            continue
        if size is None:
            return window
        shape = geometry(window)
        if (shape.get("WIDTH"), shape.get("HEIGHT")) == size:
            return window
    return None


def login_window(pid):
    return window_of(pid, LOGIN_TITLE, LOGIN_SIZE)


def wait_for_window(process, title, timeout=60.0):
    """The process's window with this title; on time-out the failure names the message boxes
    that stood in the way."""
    try:
        return wait_for(lambda: window_of(process.pid, title), timeout=timeout,
                        what=f"the window {title}")
    except AssertionError as error:
        texts = [text for _, text in accessible.message_boxes(process.pid)]
        raise AssertionError(f"{error}; message boxes: {texts}; running: "
                             f"{process.poll() is None}") from None


def click(window, x, y):
    xdotool("mousemove", "--window", window, str(x), str(y))
    xdotool("click", "1")


def type_into(window, x, y, text):
    click(window, x, y)
    xdotool("windowfocus", "--sync", window)
    xdotool("type", "--delay", "20", text)


def wait_for_entry(process, name, text):
    """Waits until the entry with this accessible name shows the text: typed keys arrive a
    little after xdotool has sent them."""
    wait_for(lambda: accessible.entry_text(process.pid, name) == text,
             what=f"{text!r} in the entry {name}")


def wait_for_message(process, timeout=60.0):
    """The first message box the process shows: (box, text)."""
    def shown():
        if process.poll() is not None:
            raise ended(process)
        boxes = accessible.message_boxes(process.pid)
        return boxes[0] if boxes else None
    return wait_for(shown, timeout=timeout, what="a message box")


def acknowledge(process, box):
    """Presses OK and waits until the box has gone."""
    accessible.press(box)
    wait_for(lambda: process.poll() is not None or
             all(b[0] != box for b in accessible.message_boxes(process.pid)),
             what="the message box to close")


def messages_until_login_window(process, timeout=60.0):
    """Answers every message box shown at start-up; returns their texts and the login window
    once it shows with no box in front of it."""
    texts = []
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise ended(process, texts)
        boxes = accessible.message_boxes(process.pid)
        if boxes:
            texts.append(boxes[0][1])
            acknowledge(process, boxes[0][0])
            continue
        window = login_window(process.pid)
        if window and not accessible.message_boxes(process.pid):
            return texts, window
        time.sleep(0.05)
    raise AssertionError(f"no login window within {timeout} s; messages: {texts}")


def close_from(process, window, x, y):
    """Clicks the window's close button at (x, y), confirms the exit question, and returns the
    exit status."""
    click(window, x, y)
    box, text = wait_for_message(process)
    assert text == EXIT_QUESTION, text
    accessible.press(box)
    return process.wait(timeout=60)


def log_in(process, user="demo", password="demo1234"):
    """Logs the started client in from its login window, which must come with no message box
    before it; returns the information window."""
    texts, login = messages_until_login_window(process)
    if texts:
        raise AssertionError(f"message boxes before the login window: {texts}")
    type_into(login, *USER_FIELD, user)
    type_into(login, *PASSWORD_FIELD, password)
    click(login, *LOGIN_BUTTON)
    info = wait_for_window(process, INFO_TITLE)
    check_engine(process.pid)
    return info
