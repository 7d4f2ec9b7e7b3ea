"""The pages' zoom in the real client: Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl+wheel through the
X test extension, the level kept in view.ini beside config.ini and applied to the next
session's pages and to page windows; a damaged value gives 100 % without a word. The size of a
page's search box, read through AT-SPI, tells the level the page is drawn at."""

import os
import unittest

import accessible
from client_steps import INFO_TITLE, close_from, log_in, service_and_install, start
from support import visible_windows, wait_for, window_name, xdotool

INFO_CLOSE = (968, 8)
SITE = " - Quendrix 信息服务"


def site_documents(pid, name=None):
    app = accessible.application(pid)
    if app is None:
        return []
    return [n for n in accessible.walk(app) if accessible.role_of(n) == "document web" and
            n.name.endswith(SITE) and (name is None or n.name == name)]


def search_box_width(document):
    """The drawn width of the page's search box, or None while there is none."""
    for node in accessible.walk(document):
        if accessible.role_of(node) in ("entry", "text") and node.name == "关键词":
            return node.queryComponent().getExtents(accessible.pyatspi.DESKTOP_COORDS).width
    return None


class PageZoomTest(unittest.TestCase):
    def setUp(self):
        self.service, self.install = service_and_install(self)
        self.view_file = os.path.join(self.install.folder, "view.ini")

    def session(self):
        """A logged-in client showing its start page: (process, information window, page)."""
        client = start(self.install)
        info = log_in(client)
        page = wait_for(lambda: [d for d in site_documents(client.pid)
                                 if search_box_width(d)], timeout=90, what="the start page")[0]
        return client, info, page

    def kept(self):
        if not os.path.exists(self.view_file):
            return None
        with open(self.view_file, encoding="utf-8") as f:
            return f.read()

    def drawn_at(self, page, level, normal):
        wait_for(lambda: abs(search_box_width(page) - normal * level) <= 2 + normal * 0.02,
                 timeout=60, what=f"the page drawn at {level:.0%} (width {normal} at 100 %, "
                 f"now {search_box_width(page)})")

    def test_level_stays_for_the_next_session_and_page_windows(self):
        client, info, page = self.session()
        normal = search_box_width(page)
        xdotool("windowfocus", "--sync", info)
        xdotool("key", "--delay", "50", "ctrl+plus", "ctrl+equal")
        self.drawn_at(page, 1.2, normal)
        wait_for(lambda: self.kept() == "[view]\nzoom=120\n", timeout=30, what="view.ini")
        # Ctrl+wheel over the page.
        xdotool("mousemove", "--window", info, "490", "400")
        xdotool("keydown", "ctrl", "click", "4", "keyup", "ctrl")
        self.drawn_at(page, 1.33, normal)
        wait_for(lambda: "zoom=133" in (self.kept() or ""), timeout=30, what="view.ini")
        self.assertEqual(close_from(client, info, *INFO_CLOSE), 0)

        client, info, page = self.session()
        self.drawn_at(page, 1.33, normal)
        # A page window opens at the level too; Ctrl+0 there brings every page back.
        accessible.do_action(accessible.button(accessible.window(client.pid, INFO_TITLE),
                                               "技术资料"))
        documents = wait_for(lambda: site_documents(client.pid, "技术资料" + SITE), timeout=60,
                             what="the documents channel")[0]
        link = wait_for(lambda: [n for n in accessible.walk(documents)
                                 if accessible.role_of(n) == "link" and
                                 n.name.startswith("在新窗口中阅读：")], timeout=60,
                        what="the article link")[0]
        title = link.name[len("在新窗口中阅读："):] + SITE
        link.queryAction().doAction(0)
        window = wait_for(lambda: [w for w in visible_windows(client.pid)
                                   if window_name(w) == title], timeout=60,
                          what="the article's window")[0]
        article = wait_for(lambda: [d for d in site_documents(client.pid, title)
                                    if search_box_width(d)], timeout=60,
                           what="the article's page")[0]
        self.drawn_at(article, 1.33, normal)
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "ctrl+0")
        self.drawn_at(article, 1.0, normal)
        self.drawn_at(documents, 1.0, normal)
        wait_for(lambda: "zoom=100" in (self.kept() or ""), timeout=30, what="view.ini")

    def test_damaged_level_gives_the_normal_size_without_a_word(self):
        with open(self.view_file, "w", encoding="utf-8") as f:
            f.write("[view]\nzoom=100\n")
        client, info, page = self.session()
        normal = search_box_width(page)
        self.assertEqual(close_from(client, info, *INFO_CLOSE), 0)
        for damaged in ("[view]\nzoom=9000\n", "[view]\nzoom=1,5\n", "\x00\xff[view"):
            with self.subTest(damaged=damaged):
                with open(self.view_file, "w", encoding="utf-8", errors="surrogateescape") as f:
                    f.write(damaged)
                client, info, page = self.session()  # no message box on the way
                self.drawn_at(page, 1.0, normal)
                self.assertEqual(close_from(client, info, *INFO_CLOSE), 0)


if __name__ == "__main__":
    unittest.main()
