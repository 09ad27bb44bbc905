#!/usr/bin/env python3
"""The request counter's reading of a wineserver log, on small made-up logs:
what counts as one of the probe thread's requests, how spans add up, and
when the check fails."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
COUNTER = os.path.join(HERE, "count_requests.py")


def marker(what, row, side, rnd, thread="0024"):
    return (f'{thread}: open_event( access=00100000, attributes=00000000, rootdir=0040, '
            f'name=L"XoRequestCount.{what}.{row}.{side}.{rnd}" )\n'
            f'{thread}: open_event() = OBJECT_NAME_NOT_FOUND {{ handle=0000 }}\n')


def request(name, thread="0024"):
    return f"{thread}: {name}( handle=0064 )\n{thread}: {name}() = 0 {{ }}\n"


class CountRequests(unittest.TestCase):
    def run_counter(self, probe, log, *options):
        with tempfile.TemporaryDirectory() as folder:
            probe_path = os.path.join(folder, "probe.out")
            log_path = os.path.join(folder, "requests.log")
            with open(probe_path, "w", newline="") as f:
                f.write(probe)
            with open(log_path, "w") as f:
                f.write(log)
            return subprocess.run([sys.executable, COUNTER, *options, probe_path, log_path],
                                  capture_output=True, text=True)

    PROBE = "THREAD\t0024\r\nROW\t0\tsome operation\t2\r\n"

    def span(self, side, rnd, body):
        return marker("begin", 0, side, rnd) + body + marker("end", 0, side, rnd)

    def test_counts_only_the_probe_threads_requests_between_its_markers(self):
        noise = ("0024: *fd* 0064 -> 23\n0024: *wakeup* signaled=0\n" + request("select", "0030") +
                 "0024: get_next_hook()\n0024: get_next_hook() = 0\n")
        log = (request("before") + self.span("raw", 1, request("recv_socket") + noise) +
               self.span("ours", 1, request("a") + request("b") + request("c")) + request("after"))
        # raw: recv_socket and the field-less get_next_hook; ours: 3
        result = self.run_counter(self.PROBE, log, "--bench")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("BENCH\trequests, some operation\trequests\t2\t3\t8\t-", result.stdout)

    def test_spans_of_one_round_add_up_and_the_least_round_counts(self):
        log = (self.span("raw", 0, request("warm") * 9) +  # the warm-up round is not counted
               self.span("raw", 1, request("x")) + self.span("raw", 1, request("y")) +
               self.span("raw", 2, request("x")) +
               self.span("ours", 1, request("z") * 6) + self.span("ours", 2, request("z") * 5))
        result = self.run_counter(self.PROBE, log, "--bench")
        self.assertIn("BENCH\trequests, some operation\trequests\t1\t5\t7\t-", result.stdout)
        self.assertIn("(ours rounds: 6 5)", result.stdout)
        self.assertIn("(raw rounds: 2 1)", result.stdout)

    def test_a_wait_that_found_its_peer_not_ready_counts_as_one_that_did(self):
        def reply(name, status, thread="0024", fields="handle=0054"):
            return f"{thread}: {name}( {fields} )\n{thread}: {name}() = {status} {{ }}\n"
        wait = "code=00012024, async={handle=0054}"
        ready = reply("ioctl", "0", fields=wait) + reply("select", "0") + request("recv_socket")
        blocked = (reply("ioctl", "PENDING", fields=wait) + reply("select", "PENDING") +
                   "0024: *wakeup* signaled=256\n" +
                   reply("select", "KERNEL_APC") + reply("get_async_result", "0") + reply("select", "0") +
                   request("recv_socket"))
        # Both sides: send, the wait (ioctl and one select), recv; ours one more.
        log = (self.span("raw", 1, request("send_socket") + blocked) +
               self.span("ours", 1, request("send_socket") + ready + request("create_mutex")))
        result = self.run_counter(self.PROBE, log, "--bench")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("BENCH\trequests, some operation\trequests\t4\t5\t10\t-", result.stdout)
        # A select of a later wait that found its peer ready still counts.
        log = self.span("raw", 1, blocked + ready) + self.span("ours", 1, request("o"))
        result = self.run_counter(self.PROBE, log, "--bench")
        self.assertIn("BENCH\trequests, some operation\trequests\t6\t1\t12\t-", result.stdout)
        # Any other ioctl that pends (a connect) counts whole: 1 + 3 selects.
        connect = (reply("ioctl", "PENDING", fields="code=000120c8, async={handle=0054}") +
                   reply("select", "PENDING") + reply("select", "KERNEL_APC") + reply("select", "0"))
        log = self.span("raw", 1, connect) + self.span("ours", 1, request("o"))
        result = self.run_counter(self.PROBE, log, "--bench")
        self.assertIn("BENCH\trequests, some operation\trequests\t4\t1\t10\t-", result.stdout)

    def test_check_fails_above_the_minimum_only(self):
        for ours, code in ((7, 0), (8, 0), (9, 1)):
            with self.subTest(ours=ours):
                log = self.span("raw", 1, request("r") * 2) + self.span("ours", 1, request("o") * ours)
                result = self.run_counter(self.PROBE, log, "--check")
                self.assertEqual(result.returncode, code, result.stdout)
                self.assertEqual("MORE THAN THE MINIMUM by 1" in result.stdout, code == 1)

    def test_check_fails_for_a_row_that_was_not_counted_unless_skipped(self):
        log = self.span("raw", 1, request("r"))
        self.assertEqual(self.run_counter(self.PROBE, log, "--check").returncode, 1)
        self.assertEqual(self.run_counter(self.PROBE, log, "--check", "--skip", "some operation").returncode, 0)

    def test_a_probe_without_rows_fails(self):
        self.assertEqual(self.run_counter("THREAD\t0024\n", "", "--check").returncode, 1)


if __name__ == "__main__":
    unittest.main()
