"""The service killed while a user is logged in: the keep-alive reports fail without a word,
and the close button still ends the program after trying the offline report."""

import unittest

import request_cipher
from client_steps import close_from, log_in, service_and_install, start
from support import wait_for

INFO_CLOSE = (968, 8)
ONLINE = "/api/online.asp?str="


class ServiceGoneTest(unittest.TestCase):
    def setUp(self):
        self.service, self.install = service_and_install(self)

    def report(self, index):
        """Flag and user of the index-th online or offline report."""
        fields = request_cipher.fields(self.service.requests(ONLINE)[index], ",")
        return fields[1], fields[2]

    def test_killed_service_while_logged_in(self):
        client = start(self.install)
        info = log_in(client)
        wait_for(lambda: self.service.requests("/form/index.asp?str="), timeout=60,
                 what="the start page")

        seen = len(self.service.requests(ONLINE))
        self.service.stop_service()
        # The proxy stays: it takes each request and closes it unanswered.
        wait_for(lambda: len(self.service.requests(ONLINE)) > seen, timeout=90,
                 what="a keep-alive report after the service died")
        self.assertEqual(self.report(seen), ("1", "demo"))

        # The close question is the only box: the failed report showed nothing.
        self.assertEqual(close_from(client, info, *INFO_CLOSE), 0)
        self.assertEqual(len(self.service.requests(ONLINE)), seen + 2)
        self.assertEqual(self.report(seen + 1), ("0", "demo"))


if __name__ == "__main__":
    unittest.main()
