"""Only one client runs per user: a second start shows the notice and ends."""

import unittest

from support import ClientInstall, press, visible_windows, wait_for

TITLE = "Quendrix用户服务终端"
NOTICE = "友情提示"


class GuardTest(unittest.TestCase):
    def setUp(self):
        self.install = ClientInstall()
        self.addCleanup(self.install.cleanup)

    def start_first(self):
        first = self.install.start()
        wait_for(lambda: visible_windows(first.pid, TITLE), what="the login window")
        return first

    def test_second_start_shows_notice_and_leaves_first_running(self):
        first = self.start_first()
        second = self.install.start()
        notice = wait_for(lambda: visible_windows(second.pid, NOTICE), what="the notice")
        self.assertEqual(visible_windows(second.pid, TITLE), [], "no window of its own")

        press(notice[0], "Return")
        self.assertEqual(second.wait(timeout=30), 0)
        self.assertIsNone(first.poll())
        self.assertTrue(visible_windows(first.pid, TITLE))

    def test_start_after_first_was_killed_runs_as_first(self):
        first = self.start_first()
        first.kill()
        first.wait()

        third = self.install.start()
        wait_for(lambda: visible_windows(third.pid, TITLE), what="the login window")
        self.assertEqual(visible_windows(third.pid, NOTICE), [])


if __name__ == "__main__":
    unittest.main()
