"""The console emulator is what the user guide sends a user to: a bad setup must be told in
one line, and it must not start listening as if all were well."""
import os
import socket
import subprocess
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EMULATOR = os.path.join(ROOT, "tools", "console_emulator.py")


def run(*args):
    return subprocess.run([sys.executable, EMULATOR, *args], capture_output=True, text=True, timeout=20)


class BadSetup(unittest.TestCase):
    def test_each_bad_setup_is_one_line_and_a_failure(self):
        busy = socket.socket()
        busy.bind(("127.0.0.1", 0))
        busy.listen(1)
        self.addCleanup(busy.close)
        cases = [
            (["--port", str(busy.getsockname()[1])], "already in use"),
            (["--port", "65536"], "out of range"),
            (["--port", "-1"], "out of range"),
            (["--count", "-1"], "negative"),
            (["--timeout", "-5"], "negative"),
            (["--port", "x"], "invalid int"),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                done = run(*args)
                self.assertNotEqual(done.returncode, 0)
                self.assertNotIn("listening", done.stdout)
                lines = done.stderr.strip().splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertIn(words, lines[0])
                self.assertNotIn("Traceback", done.stderr)

    def test_a_good_setup_listens_and_receives(self):
        listener = subprocess.Popen([sys.executable, EMULATOR, "--port", "0", "--count", "1", "--timeout", "20"],
                                    stdout=subprocess.PIPE, text=True)
        self.addCleanup(listener.kill)
        line = listener.stdout.readline()
        self.assertIn("listening on 127.0.0.1:", line)
        port = int(line.rsplit(":", 1)[1])
        with socket.create_connection(("127.0.0.1", port)) as conn:
            conn.sendall(b"\0\0\0\x03abc")
        out, _ = listener.communicate(timeout=20)
        self.assertEqual(listener.returncode, 0)
        self.assertIn("Svpe", out)


if __name__ == "__main__":
    unittest.main()
