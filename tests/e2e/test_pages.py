"""The pages of the documents channel in the real client against the real service: a link and a
script that open the article in a window of the client, a link to another site that goes to
the desktop's browser, an attachment saved where the file chooser was told, and the service
stopped mid-session giving the Chinese error page whose 重试 reloads once it is back."""

import os
import re
import subprocess
import tempfile
import shutil
import unittest
import urllib.request

import accessible
from client_steps import INFO_TITLE, click, messages_until_login_window, start, type_into, \
    wait_for_window
from service_proxy import SERVICE, RecordingService
from support import ClientInstall, visible_windows, wait_for, window_name

USER, PASSWORD, LOGIN = (401, 268), (401, 299), (522, 283)
DOCUMENTS = (30 + 94 * 7 + 38, 24 + 37)
MARKET = (30 + 94 * 3 + 38, 24 + 37)
SITE = " - Quendrix 信息服务"


def nodes(pid, role, name=None):
    app = accessible.application(pid)
    if app is None:
        return []
    return [n for n in accessible._walk(app)
            if accessible._role(n) == role and (name is None or n.name == name)]


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:  # no text of its own
        return ""


def activate(pid, role, name):
    found = wait_for(lambda: nodes(pid, role, name), timeout=60, what=f"{role} {name}")
    found[0].queryAction().doAction(0)


class PagesTest(unittest.TestCase):
    def setUp(self):
        reason = accessible.unavailable_reason()
        if reason:
            self.skipTest(reason)
        # The desktop: a stand-in browser that writes down what it is given, and a Downloads
        # folder of the test's own.
        self.desktop = tempfile.mkdtemp(prefix="quendrix-e2e-desktop-")
        self.addCleanup(shutil.rmtree, self.desktop, True)
        self.opened = os.path.join(self.desktop, "opened.txt")
        self.downloads = os.path.join(self.desktop, "Downloads")
        data, config = os.path.join(self.desktop, "data"), os.path.join(self.desktop, "config")
        os.makedirs(os.path.join(data, "applications"))
        os.makedirs(config)
        os.makedirs(self.downloads)
        script = os.path.join(self.desktop, "browser.sh")
        with open(script, "w", encoding="utf-8") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.opened}'\n")
        os.chmod(script, 0o700)
        with open(os.path.join(data, "applications", "stand-in.desktop"), "w",
                  encoding="utf-8") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName=Stand-in\nExec={script} %u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        with open(os.path.join(config, "mimeapps.list"), "w", encoding="utf-8") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=stand-in.desktop\n"
                    "x-scheme-handler/https=stand-in.desktop\n")
        with open(os.path.join(config, "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write(f'XDG_DOWNLOAD_DIR="{self.downloads}"\n')
        saved = {k: os.environ.get(k) for k in ("XDG_DATA_HOME", "XDG_CONFIG_HOME")}
        os.environ["XDG_DATA_HOME"], os.environ["XDG_CONFIG_HOME"] = data, config
        for key, value in saved.items():
            self.addCleanup(lambda k=key, v=value: os.environ.pop(k, None) if v is None
                            else os.environ.__setitem__(k, v))

        self.service = RecordingService()
        self.addCleanup(self.service.stop)
        self.install = ClientInstall(weburl=self.service.url)
        self.addCleanup(self.install.cleanup)
        self.client = start(self.install)
        texts, login = messages_until_login_window(self.client)
        self.assertEqual(texts, [])
        type_into(login, *USER, "demo")
        type_into(login, *PASSWORD, "demo1234")
        click(login, *LOGIN)
        self.info = wait_for_window(self.client, INFO_TITLE)
        wait_for(lambda: self.service.requests("/form/index.asp?str="), timeout=60,
                 what="the start page")
        click(self.info, *DOCUMENTS)
        wait_for(lambda: nodes(self.client.pid, "document web", "技术资料" + SITE), timeout=60,
                 what="the documents channel")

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
        entry = wait_for(lambda: [n for n in accessible._walk(chooser)
                                  if accessible._role(n) == "text"], timeout=30)[0]
        entry.queryEditableText().setTextContents(target)
        accessible.press(chooser, ("保存", "_保存"))
        wait_for(lambda: nodes(pid, "frame", "下载完成"), timeout=60, what="the end notice")
        labels = [n.name for n in accessible._walk(nodes(pid, "frame", "下载完成")[0])
                  if accessible._role(n) == "label"]
        self.assertIn("下载完成，已保存到 " + target, labels)
        with urllib.request.urlopen(self.service.upstream + "/form/files/price-list.xls") as r:
            expected = r.read()
        with open(target, "rb") as f:
            self.assertEqual(f.read(), expected)
        self.assertEqual(os.listdir(self.downloads), ["价格表.xls"])

    def test_service_stopped_and_back(self):
        pid = self.client.pid
        # The proxy stays and drops each request it can no longer pass on.
        self.service._proxy.handle_error = lambda request, address: None
        self.service.process.kill()
        self.service.process.wait()
        click(self.info, *MARKET)
        wait_for(lambda: nodes(pid, "document web", "无法打开页面"), timeout=60,
                 what="the error page")
        shown = " ".join(text_of(n) for n in
                         accessible._walk(nodes(pid, "document web", "无法打开页面")[0]))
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
