"""Chinese through an input method, as our users type it: fcitx5 with pinyin and IBus with
libpinyin, each in a zh_CN.UTF-8 locale, keys through the X test extension. Pinyin commits
Chinese in the login window's user-name field and in the page's search box of the information
window and of a page window; the search reaches the service; the candidate window opens at the
field, not the view's place in its window further down."""

import os
import shutil
import sys
import tempfile
import unittest
import urllib.parse

import accessible
import input_methods
from client_steps import INFO_TITLE, messages_until_login_window, start, wait_for_window
from service_proxy import RecordingService
from support import ClientInstall, visible_windows, wait_for, window_name, xdotool

SITE = " - Quendrix 信息服务"
# Within this many pixels of the caret: the fault put them some 100 px off.
NEAR = 15

_locales = None


def setUpModule():
    global _locales
    _locales = tempfile.mkdtemp(prefix="quendrix-e2e-locale-")


def tearDownModule():
    shutil.rmtree(_locales, ignore_errors=True)


def extents(node):
    box = node.queryComponent().getExtents(accessible.pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def entries(root, name):
    return [n for n in accessible.walk(root)
            if accessible.role_of(n) in ("text", "entry") and n.name == name]


def documents(pid, name):
    return accessible.nodes(pid, "document web", name)


def site_documents(pid):
    """The pages of the service's site the process shows."""
    app = accessible.application(pid)
    if app is None:
        return []
    return [n for n in accessible.walk(app)
            if accessible.role_of(n) == "document web" and n.name.endswith(SITE)]


class InputMethodCase:
    framework = None  # the class of input_methods to run

    def setUp(self):
        reason = accessible.unavailable_reason()
        if reason:
            self.skipTest(reason)
        self.home = tempfile.mkdtemp(prefix="quendrix-e2e-im-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.im = self.framework(self.home)
        reason = self.im.unavailable_reason()
        if reason:
            self.skipTest(reason)
        if not os.path.exists(os.path.join(_locales, "zh_CN.UTF-8")):
            reason = input_methods.build_locale(_locales)
            self.assertIsNone(reason, reason)
        env = dict(self.im.environment(), LOCPATH=_locales, LANG="zh_CN.UTF-8",
                   LC_ALL="zh_CN.UTF-8")
        saved = {k: os.environ.get(k) for k in env}
        os.environ.update(env)
        for key, value in saved.items():
            self.addCleanup(lambda k=key, v=value: os.environ.pop(k, None) if v is None
                            else os.environ.__setitem__(k, v))
        self.im.start()
        self.addCleanup(self.im.stop)
        self.service = RecordingService()
        self.addCleanup(self.service.stop)
        self.install = ClientInstall(weburl=self.service.url)
        self.addCleanup(self.install.cleanup)
        self.client = start(self.install)

    def type_pinyin(self, window, field, where):
        """Clicks into the field, types "nihao" with pinyin on, measures where the candidates
        open against the field, commits the first candidate and turns pinyin off again.
        Returns the offsets (from the field's bottom edge, from its left edge)."""
        xdotool("windowfocus", "--sync", window)
        x, y, width, height = extents(field)
        xdotool("mousemove", str(x + width // 2), str(y + height // 2))
        xdotool("click", "1")
        wait_for(lambda: accessible.has_state(field, accessible.pyatspi.STATE_FOCUSED),
                 timeout=60, what=f"the focus in {where}")
        self.im.activate()
        xdotool("type", "--delay", "80", "nihao")
        # Measured once it has settled where the caret is: the same place twice running.
        seen = []

        def settled():
            seen.append(self.im.candidates())
            return seen[-1] if len(seen) > 1 and seen[-1] and seen[-1] == seen[-2] else None
        shown = wait_for(settled, timeout=60,
                         what=f"{self.im.name}'s candidate window over {where}")
        x, y, width, height = extents(field)
        down, across = shown["y"] - (y + height), shown["x"] - x
        print(f"{self.im.name}, {where}: candidate window at {shown['x']},{shown['y']}; field "
              f"{x},{y} {width}x{height}; {down:+d} px below its bottom edge, {across:+d} px "
              f"right of its left edge", file=sys.stderr)
        xdotool("key", "space")
        wait_for(lambda: text_of(field) == "你好", timeout=60,
                 what=f"你好 committed into {where}")
        self.im.deactivate()
        return down, across

    def assert_near(self, offsets, width, where):
        """A sub-test: a window whose candidates are off does not keep the others from being
        measured."""
        down, across = offsets
        with self.subTest(where=where):
            self.assertLessEqual(abs(down), NEAR, f"{where}: candidates {down:+d} px off the caret")
            self.assertTrue(-NEAR <= across <= width + NEAR, f"{where}: candidates {across:+d} px "
                            "right of the field's left edge")

    def search_from(self, window, document, where):
        field = wait_for(lambda: entries(document, "关键词"), timeout=60,
                         what=f"the search box of {where}")[0]
        offsets = self.type_pinyin(window, field, where)
        self.assert_near(offsets, extents(field)[2], where)
        before = len(self.service.requests("/form/search.asp?"))
        xdotool("key", "Return")
        searched = wait_for(lambda: self.service.requests("/form/search.asp?")[before:],
                            timeout=60, what=f"the search from {where}")
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(searched[0]).query)
        self.assertEqual(query.get("kw"), ["你好"])

    def test_pinyin_in_the_login_field_and_the_pages(self):
        texts, login = messages_until_login_window(self.client)
        self.assertEqual(texts, [])
        app = wait_for(lambda: accessible.window(self.client.pid, "Quendrix用户服务终端"),
                       timeout=60, what="the login window through AT-SPI")
        user = entries(app, "用户名")[0]
        offsets = self.type_pinyin(login, user, "the login window's user name")
        self.assert_near(offsets, extents(user)[2], "the login window's user name")

        accessible.set_entry_text(app, "用户名", "demo")
        accessible.set_entry_text(app, "密码", "demo1234")
        wait_for(lambda: accessible.entry_text(self.client.pid, "用户名") == "demo",
                 what="the user name in its field")
        accessible.do_action(accessible.button(app, "登录"))
        info = wait_for_window(self.client, INFO_TITLE)
        start_page = wait_for(lambda: site_documents(self.client.pid), timeout=90,
                              what="the start page")[0]
        self.search_from(info, start_page, "the information window's page")

        # The documents channel links to an article in a window of its own.
        accessible.do_action(accessible.button(accessible.window(self.client.pid, INFO_TITLE),
                                               "技术资料"))
        documents_page = wait_for(lambda: documents(self.client.pid, "技术资料" + SITE),
                                  timeout=60, what="the documents channel")[0]
        link = wait_for(lambda: [n for n in accessible.walk(documents_page)
                                 if accessible.role_of(n) == "link" and
                                 n.name.startswith("在新窗口中阅读：")],
                        timeout=60, what="a link to a new window")
        title = link[0].name[len("在新窗口中阅读："):] + SITE
        link[0].queryAction().doAction(0)
        window = wait_for(lambda: [w for w in visible_windows(self.client.pid)
                                   if window_name(w) == title], timeout=60,
                          what="the article's window")[0]
        article = wait_for(lambda: documents(self.client.pid, title), timeout=60,
                           what="the article's page")[0]
        self.search_from(window, article, "the page window")


class Fcitx5Test(InputMethodCase, unittest.TestCase):
    framework = input_methods.Fcitx5


class IBusTest(InputMethodCase, unittest.TestCase):
    framework = input_methods.IBus


if __name__ == "__main__":
    unittest.main()
