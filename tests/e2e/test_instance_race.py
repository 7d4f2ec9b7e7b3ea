"""Two starts at the same moment: exactly one client runs, the other shows the notice and
ends, whichever of them wins."""

import unittest

import accessible
from client_steps import acknowledge, login_window, start
from support import ClientInstall, wait_for

NOTICE = "你已经开启一个登录窗口"
ROUNDS = 5


class InstanceRaceTest(unittest.TestCase):
    def setUp(self):
        reason = accessible.unavailable_reason()
        if reason:
            self.skipTest(reason)

    def test_two_simultaneous_starts_leave_one_client(self):
        for round_ in range(ROUNDS):
            with self.subTest(round=round_):
                install = ClientInstall()
                try:
                    both = [start(install), start(install)]

                    def settled():
                        shown = [p for p in both if login_window(p.pid)]
                        notices = [(p, box) for p in both
                                   for box, text in accessible.message_boxes(p.pid)
                                   if text == NOTICE]
                        return (shown, notices) if shown and notices else None

                    shown, notices = wait_for(settled, timeout=60,
                                              what="one login window and one notice")
                    self.assertEqual(len(shown), 1)
                    self.assertEqual(len(notices), 1)
                    second, box = notices[0]
                    self.assertIsNot(second, shown[0])
                    acknowledge(second, box)
                    self.assertEqual(second.wait(timeout=30), 0)
                    self.assertIsNone(shown[0].poll())
                    self.assertTrue(login_window(shown[0].pid))
                finally:
                    install.cleanup()


if __name__ == "__main__":
    unittest.main()
