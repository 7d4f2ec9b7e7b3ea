"""Pages that come back by themselves in the real client against the real service: a web
process killed from outside (as the out-of-memory killer does) reloads its page once, and
gives the Chinese error page when it ends again within the minute, the session going on; a
service that stops gives the error page with 自动重试, which loads the page once the service is
back, on its schedule and no more often."""

import os
import re
import signal
import subprocess
import unittest

import accessible
from accessible import nodes, text_of
import request_cipher
from client_steps import click, log_in, service_and_install, start, stderr_of
from service_proxy import SERVICE
from support import wait_for, web_processes

MARKET = (30 + 94 * 3 + 38, 24 + 37)
# Another point of the same button: a press where the last one was, soon after it, would be
# the second half of a double click, which clicks nothing.
MARKET_AGAIN = (MARKET[0] - 20, MARKET[1] + 4)
MARKET_PAGE = "/form/main_1.asp?co=3&sjs="
SITE = " - Quendrix 信息服务"
ONLINE = "/api/online.asp?str="
STOPPED = "页面意外停止运行，重新加载后又再次停止。"


def documents(pid, name):
    return nodes(pid, "document web", name)


def page_text(pid, name):
    shown = documents(pid, name)
    return " ".join(text_of(node) for node in accessible.walk(shown[0])) if shown else ""


class PageRecoveryTest(unittest.TestCase):
    def setUp(self):
        self.service, self.install = service_and_install(self)
        self.client = start(self.install)
        self.info = log_in(self.client)
        wait_for(lambda: self.service.requests("/form/index.asp?str="), timeout=60,
                 what="the start page")
        click(self.info, *MARKET)
        self.market = wait_for(lambda: documents(self.client.pid, "市场行情" + SITE),
                               timeout=60, what="the market channel")

    def kill_web_process(self):
        processes = wait_for(lambda: web_processes(self.client.pid), timeout=60,
                             what="the page's web process")
        for pid in processes:
            os.kill(pid, signal.SIGKILL)
        wait_for(lambda: not set(processes) & set(web_processes(self.client.pid)), timeout=60,
                 what="the web process to end")

    def test_killed_web_process_reloads_once_then_shows_the_error_page(self):
        pid = self.client.pid
        pages = len(self.service.requests(MARKET_PAGE))
        self.kill_web_process()
        wait_for(lambda: len(self.service.requests(MARKET_PAGE)) == pages + 1, timeout=60,
                 what="the page loaded again")
        wait_for(lambda: documents(pid, "市场行情" + SITE), timeout=60, what="the page back")
        wait_for(lambda: "web process ended (crashed)" in stderr_of(self.client), timeout=30,
                 what="the line in the log")

        self.kill_web_process()
        wait_for(lambda: STOPPED in page_text(pid, "无法打开页面"), timeout=60,
                 what="the error page")
        self.assertNotIn("自动重试", page_text(pid, "无法打开页面"))
        self.assertEqual(len(self.service.requests(MARKET_PAGE)), pages + 1)
        self.assertEqual(stderr_of(self.client).count("web process ended (crashed)"), 2,
                         stderr_of(self.client))
        self.assertEqual(accessible.message_boxes(pid), [])

        # The session goes on: the keep-alive reports online, and 重试 brings the page back.
        seen = len(self.service.requests(ONLINE))
        wait_for(lambda: len(self.service.requests(ONLINE)) > seen, timeout=90,
                 what="a keep-alive report")
        self.assertEqual(request_cipher.fields(self.service.requests(ONLINE)[seen], ",")[1], "1")
        retry = wait_for(lambda: [n for n in accessible.walk(documents(pid, "无法打开页面")[0])
                                  if n.name == "重试" and accessible.role_of(n) in
                                  ("push button", "link")], timeout=30, what="重试")[0]
        retry.queryAction().doAction(0)
        wait_for(lambda: documents(pid, "市场行情" + SITE), timeout=60, what="the page again")
        self.assertEqual(len(self.service.requests(MARKET_PAGE)), pages + 2)
        self.assertNotIn("offline report", self.service.log())
        self.assertIsNone(self.client.poll())

    def test_error_page_retries_by_itself_once_the_service_is_back(self):
        pid = self.client.pid
        self.service.stop_service()
        click(self.info, *MARKET_AGAIN)
        wait_for(lambda: "自动重试" in page_text(pid, "无法打开页面"), timeout=60,
                 what="the error page with 自动重试")
        # Two attempts at least, so that their spacing shows.
        wait_for(lambda: len(self.service.arrival_times(MARKET_PAGE)) >= 4, timeout=60,
                 what="a retry")

        listen = re.sub(r"^http://", "", self.service.upstream)
        self.service.process = subprocess.Popen(
            [SERVICE, "--listen", listen, "--data", self.service.data],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.assertIn("listening on", self.service.process.stdout.readline())
        wait_for(lambda: documents(pid, "市场行情" + SITE), timeout=90,
                 what="the channel once the service is back, untouched")
        # From the click on: the page's first load, then a retry each 2, 4, 8 ... s.
        times = self.service.arrival_times(MARKET_PAGE)[1:]
        gaps = [b - a for a, b in zip(times, times[1:])]
        self.assertGreaterEqual(len(gaps), 2, times)
        for n, gap in enumerate(gaps):
            self.assertGreater(gap, min(30, 2 * 2 ** n) - 0.5, gaps)
        self.assertEqual(accessible.message_boxes(pid), [])
        self.assertNotIn("offline report", self.service.log())


if __name__ == "__main__":
    unittest.main()
