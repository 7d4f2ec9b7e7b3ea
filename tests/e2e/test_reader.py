"""Reading the documents channel in the real client as a user does, with keys and clicks
through the X test extension and reading through AT-SPI: Ctrl+F and the find bar, Ctrl+P and
the desktop's print dialog printing the page to a PDF, the page's right-click menu, and a
print dialog left open when the keep-alive finds the session gone."""

import os
import re
import subprocess
import unittest

import accessible
from accessible import nodes, text_of
from channel_session import ChannelSession, activate
from client_steps import click, stderr_of, wait_for_message
from support import wait_for, xdotool

# A plain spot of the page: below the channel's text, inside the view at (9, 105).
PAGE_SPOT = (900, 660)
COUNT = re.compile(r"^第 (\d+) 个，共 (\d+) 个$")
DATA_ERROR = "数据异常,请退出重新登录!"
PRINT_TO_FILE = ("Print to File", "打印到文件")
PRINT_BUTTONS = ("Print", "_Print", "打印", "打印(_P)")


def showing(node):
    try:
        return node.getState().contains(accessible.pyatspi.STATE_SHOWING)
    except Exception:
        return False


def pdf_text(path):
    result = subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True,
                            text=True)
    return result.stdout if result.returncode == 0 else ""


class ReaderTest(ChannelSession, unittest.TestCase):
    def keys(self, *keys):
        xdotool("windowfocus", "--sync", self.info)
        xdotool("key", "--delay", "40", *keys)

    def type(self, text):
        xdotool("type", "--delay", "40", text)

    def open_find_bar(self):
        click(self.info, *PAGE_SPOT)
        self.keys("ctrl+f")
        return wait_for(lambda: [n for n in nodes(self.client.pid, "text", "查找内容")
                                 if showing(n)], timeout=30, what="the find bar's field")[0]

    def count(self):
        bar = [n for n in nodes(self.client.pid, "tool bar", "查找栏") if showing(n)]
        if not bar:
            return None
        labels = [n.name for n in accessible.walk(bar[0]) if accessible.role_of(n) == "label"]
        return next((t for t in labels if COUNT.match(t) or t == "无匹配结果"), None)

    def wait_count(self, pattern):
        return wait_for(lambda: (lambda c: c if c and re.fullmatch(pattern, c) else None)(
            self.count()), timeout=30, what=f"the count {pattern}")

    def page_fields(self):
        """What the page's own fields hold."""
        document = nodes(self.client.pid, "document web")
        return [text_of(n) for d in document for n in accessible.walk(d)
                if accessible.role_of(n) == "entry"]

    def test_find_bar(self):
        pid = self.client.pid
        fields_before = self.page_fields()
        self.open_find_bar()
        # One key: the bar searches a first key at once and the keys after it once typing
        # pauses, so the count of a longer text's first letter could be taken for its own.
        self.type("料")
        total = int(COUNT.match(self.wait_count(r"第 1 个，共 \d+ 个")).group(2))
        self.assertGreaterEqual(total, 2)
        self.keys("Return")
        self.wait_count(f"第 2 个，共 {total} 个")
        self.keys("shift+Return")
        self.wait_count(f"第 1 个，共 {total} 个")
        self.keys("F3")
        self.wait_count(f"第 2 个，共 {total} 个")
        # The buttons through assistive technology: back past the first wraps to the last.
        accessible.button(nodes(pid, "tool bar", "查找栏")[0], "上一个").queryAction().doAction(0)
        self.wait_count(f"第 1 个，共 {total} 个")
        accessible.button(nodes(pid, "tool bar", "查找栏")[0], "上一个").queryAction().doAction(0)
        self.wait_count(f"第 {total} 个，共 {total} 个")
        self.keys("ctrl+a")
        self.type("QUENDRIXzz")
        self.wait_count("无匹配结果")
        self.assertEqual(self.page_fields(), fields_before)

        self.keys("Escape")
        wait_for(lambda: not [n for n in nodes(pid, "text", "查找内容") if showing(n)],
                 timeout=30, what="the bar to close")
        # The keyboard is the page's again: Ctrl+F reopens the bar with its text selected.
        self.keys("ctrl+f")
        field = wait_for(lambda: [n for n in nodes(pid, "text", "查找内容") if showing(n)],
                         timeout=30)[0]
        self.assertEqual(text_of(field), "QUENDRIXzz")

    def test_print_to_a_pdf(self):
        pid = self.client.pid
        click(self.info, *PAGE_SPOT)
        self.keys("ctrl+p")
        dialog = wait_for(lambda: [n for n in nodes(pid, "dialog", "打印") if showing(n)],
                          timeout=60, what="the print dialog")[0]
        cell = wait_for(lambda: [n for n in accessible.walk(dialog)
                                 if accessible.role_of(n) == "table cell"
                                 and n.name in PRINT_TO_FILE], timeout=60,
                        what="the printer for files")[0]
        # A click on the printer's row, as a user chooses it.
        self.click_on(cell, 1)
        button = wait_for(lambda: [n for n in accessible.walk(dialog)
                                   if accessible.role_of(n) == "push button"
                                   and n.name in PRINT_BUTTONS
                                   and n.getState().contains(accessible.pyatspi.STATE_SENSITIVE)],
                          timeout=30, what="the print button")[0]
        button.queryAction().doAction(0)
        pdf = os.path.join(self.documents, "output.pdf")
        text = wait_for(lambda: pdf_text(pdf) if os.path.exists(pdf) else "", timeout=60,
                        what="the PDF")
        self.assertIn("技术资料", text)
        self.assertIn("2025 年设备价格表", text)

    def click_on(self, node, button, in_page=False):
        """A click on the node's place; in the page, once it is scrolled into view."""
        component = node.queryComponent()
        screen = accessible.pyatspi.DESKTOP_COORDS
        page = None
        if in_page:
            component.scrollTo(accessible.pyatspi.SCROLL_ANYWHERE)
            page = [d for d in nodes(self.client.pid, "document web") if showing(d)][0]

        def place():
            x, y, width, height = component.getExtents(screen)
            if page is not None:
                top, bottom = page.queryComponent().getExtents(screen)[1], None
                bottom = top + page.queryComponent().getExtents(screen)[3]
                if not (top <= y and y + height <= bottom):
                    return None
            return x, y, width, height

        x, y, width, height = wait_for(place, timeout=30, what="the element in view")
        xdotool("mousemove", str(x + min(width // 2, 20)), str(y + height // 2))
        xdotool("click", str(button))

    def right_click(self, node):
        self.click_on(node, 3, in_page=True)
        return wait_for(lambda: [n.name for n in nodes(self.client.pid, "menu item")
                                 if showing(n)], timeout=30, what="the context menu")

    def test_context_menu(self):
        pid = self.client.pid
        link = wait_for(lambda: nodes(pid, "link", "2025 年设备价格表（XLS）"), timeout=60)[0]
        self.assertEqual(self.right_click(link),
                         ["后退", "前进", "刷新", "复制", "全选", "复制链接地址", "在浏览器中打开链接",
                          "链接另存为…", "打印…", "查找…"])
        activate(pid, "menu item", "在浏览器中打开链接")
        # The stand-in browser makes the file before it writes the address: wait for the line.
        def opened():
            if not os.path.exists(self.opened):
                return None
            with open(self.opened, encoding="utf-8") as f:
                text = f.read()
            return text if text.endswith("\n") else None
        self.assertEqual(wait_for(opened, timeout=60, what="the desktop's browser"),
                         self.service.url + "form/files/price-list.xls\n")

        self.right_click(link)
        activate(pid, "menu item", "查找…")
        wait_for(lambda: [n for n in nodes(pid, "text", "查找内容") if showing(n)], timeout=30,
                 what="the find bar")

        heading = wait_for(lambda: [n for n in nodes(pid, "heading") if showing(n)], timeout=30)[0]
        items = self.right_click(heading)
        self.assertEqual(items, ["后退", "前进", "刷新", "复制", "全选", "打印…", "查找…"])
        activate(pid, "menu item", "打印…")
        dialog = wait_for(lambda: [n for n in nodes(pid, "dialog", "打印") if showing(n)],
                          timeout=60, what="the print dialog")[0]
        accessible.press(dialog, ("Cancel", "_Cancel", "取消", "取消(_C)"))
        wait_for(lambda: not [n for n in nodes(pid, "dialog", "打印") if showing(n)],
                 timeout=30, what="the dialog to close")

    def test_session_ended_under_the_print_dialog_ends_the_program(self):
        self.service.report_word = "NONE"
        click(self.info, *PAGE_SPOT)
        self.keys("ctrl+p")
        wait_for(lambda: [n for n in nodes(self.client.pid, "dialog", "打印") if showing(n)],
                 timeout=60, what="the print dialog")
        box, text = wait_for_message(self.client, timeout=70)
        self.assertEqual(text, DATA_ERROR)
        accessible.press(box)
        try:
            self.assertEqual(self.client.wait(timeout=30), 0)
        except subprocess.TimeoutExpired:
            self.fail(f"the client did not end; standard error: {stderr_of(self.client)!r}")


if __name__ == "__main__":
    unittest.main()
