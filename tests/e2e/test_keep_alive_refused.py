"""A service that stops acknowledging the online reports: each report due while the message
box is open goes out at its own time and shows one box; the user can read the box through
AT-SPI, and OK ends the program."""

import time
import unittest

import accessible
from client_steps import log_in, service_and_install, start, wait_for_message
from support import wait_for

ONLINE = "/api/online.asp?str="
DATA_ERROR = "数据异常,请退出重新登录!"
INTERVAL = 30.0
# What a box of its own and an idle minute may cost; the flood took some 80 MB a minute.
GROWTH_LIMIT = 32 * 1024 * 1024


def resident_bytes(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmRSS")


class KeepAliveRefusedTest(unittest.TestCase):
    def setUp(self):
        self.service, self.install = service_and_install(self)
        self.service.report_word = "NONE"

    def test_box_left_open_gets_one_report_and_one_box_per_interval(self):
        client = start(self.install)
        log_in(client)
        logged_in = self.service.arrival_times("/api/login.asp?str=")[-1]

        _, text = wait_for_message(client, timeout=INTERVAL + 30)
        self.assertEqual(text, DATA_ERROR)
        memory_at_first_box = resident_bytes(client.pid)

        # The box stays open past the second report's time.
        wait_for(lambda: time.monotonic() >= logged_in + 2 * INTERVAL + 5,
                 timeout=2 * INTERVAL + 10, what="65 s after the login")
        reports = [t - logged_in for t in self.service.arrival_times(ONLINE)]
        self.assertEqual(len(reports), 2, reports)
        self.assertGreaterEqual(reports[0], INTERVAL - 0.5)
        self.assertGreaterEqual(reports[1] - reports[0], INTERVAL - 0.5)
        boxes = accessible.message_boxes(client.pid)
        self.assertIn(len(boxes), (1, 2))
        self.assertEqual({box_text for _, box_text in boxes}, {DATA_ERROR})
        self.assertLess(resident_bytes(client.pid) - memory_at_first_box, GROWTH_LIMIT)

        # OK in the first box ends the program, the box opened above it included.
        accessible.press(boxes[0][0])
        self.assertEqual(client.wait(timeout=30), 0)
        self.assertEqual(len(self.service.requests(ONLINE)), 2)


if __name__ == "__main__":
    unittest.main()
