"""The pages of the documents channel in the real client against the real service: a link and a
script that open the article in a window of the client, a link to another site that goes to
the desktop's browser, an attachment saved where the file chooser was told, and the service
stopped mid-session giving the Chinese error page whose 重试 reloads once it is back."""

import os
import re
import subprocess
import unittest
import urllib.request

import accessible
from accessible import nodes, text_of
from channel_session import MARKET, SITE, ChannelSession, activate
from client_steps import click
from service_proxy import SERVICE
from support import visible_windows, wait_for, window_name


class PagesTest(ChannelSession, unittest.TestCase):
    def page_windows(self, title):
        return [w for w in visible_windows(self.client.pid) if window_name(w) == title]

    def test_new_windows_and_other_sites(self):
        pid = self.client.pid
        link = wait_for(lambda: [n for n in nodes(pid, "link")
                                 if n.name.startswith("在新窗口中阅读：")], timeout=60)[0]
        article = link.name[len("在新窗口中阅读："):] + SITE
        link.queryAction().doAction(0)
        wait_for(lambda: len(self.page_windows(article)) == 1, timeout=60,
                 what="the article's window")
        activate(pid, "push button", "弹出窗口阅读")
        wait_for(lambda: len(self.page_windows(article)) == 2, timeout=60,
                 what="the window the script opened")
        # The information window still shows its channel.
        self.assertTrue(nodes(pid, "document web", "技术资料" + SITE))

        activate(pid, "link", "行业协会网站（外部链接）")
        wait_for(lambda: os.path.exists(self.opened), timeout=60, what="the desktop's browser")
        with open(self.opened, encoding="utf-8") as f:
            self.assertEqual(f.read(), "http://www.example.com/\n")
        self.assertFalse(self.service.requests("http://www.example.com"))
        self.assertEqual(len(self.page_windows(article)), 2)

    def test_attachment_is_saved_where_chosen(self):
        pid = self.client.pid
        activate(pid, "link", "2025 年设备价格表（XLS）")
        chooser = wait_for(lambda: nodes(pid, "file chooser"), timeout=60,
                           what="the file chooser")[0]
        target = os.path.join(self.downloads, "价格表.xls")
        entry = wait_for(lambda: [n for n in accessible.walk(chooser)
                                  if accessible.role_of(n) == "text"], timeout=30)[0]
        entry.queryEditableText().setTextContents(target)
        accessible.press(chooser, ("保存", "_保存"))
        wait_for(lambda: nodes(pid, "frame", "下载完成"), timeout=60, what="the end notice")
        labels = [n.name for n in accessible.walk(nodes(pid, "frame", "下载完成")[0])
                  if accessible.role_of(n) == "label"]
        self.assertIn("下载完成，已保存到 " + target, labels)
        with urllib.request.urlopen(self.service.upstream + "/form/files/price-list.xls") as r:
            expected = r.read()
        with open(target, "rb") as f:
            self.assertEqual(f.read(), expected)
        self.assertEqual(os.listdir(self.downloads), ["价格表.xls"])

    def test_service_stopped_and_back(self):
        pid = self.client.pid
        self.service.stop_service()
        click(self.info, *MARKET)
        wait_for(lambda: nodes(pid, "document web", "无法打开页面"), timeout=60,
                 what="the error page")
        shown = " ".join(text_of(n) for n in
                         accessible.walk(nodes(pid, "document web", "无法打开页面")[0]))
        self.assertIn("网络连接出现问题，页面未能加载。", shown)
        self.assertIn(self.service.url + "form/main_1.asp?co=3", shown)

        listen = re.sub(r"^http://", "", self.service.upstream)
        self.service.process = subprocess.Popen(
            [SERVICE, "--listen", listen, "--data", self.service.data],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.assertIn("listening on", self.service.process.stdout.readline())
        # The page retries by itself too (test_page_recovery), and may have been quicker.
        for retry in nodes(pid, "push button", "重试"):
            try:
                retry.queryAction().doAction(0)
            except Exception:  # the page went meanwhile
                pass
        wait_for(lambda: nodes(pid, "document web", "市场行情" + SITE), timeout=60,
                 what="the channel once the service is back")


if __name__ == "__main__":
    unittest.main()
