"""The user guide's lines for the native program, run as written with the real program:
each shell block under bash in a project folder, the Makefile with make, the script with
`set -e` stopping at a failed send, and the USB Gecko's lines (a pty stands in for the
named tty; with no FTDI device on this machine, the first line must say so). The guide's
address becomes a receiver on loopback, its tty a pty.

  python3 test_guide_native.py PATH/TO/brantle
"""
import os
import pty
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
from console_emulator import decode  # noqa: E402
from test_native_program import Receiver  # noqa: E402

BRANTLE = None
GUIDE_ADDRESS = "192.168.1.30"
GUIDE_TTY = "/dev/ttyUSB0"


def native_section():
    with open(os.path.join(ROOT, "docs", "user-guide.md"), encoding="utf-8") as f:
        text = f.read()
    start = text.index("## Linux and macOS\n")
    return text[start:text.index("### The Windows program under Wine", start)]


def blocks(kind):
    return re.findall(r"^```%s\n(.*?)^```" % kind, native_section(), re.S | re.M)


class GuideLines(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.project = os.path.join(self.tmp.name, "my app")
        os.makedirs(self.project)
        self.content = os.urandom(20000)
        with open(os.path.join(self.project, "boot.dol"), "wb") as f:
            f.write(self.content)
        # brantle on PATH, as the package or the tarball puts it.
        bin_folder = os.path.join(self.tmp.name, "bin")
        os.makedirs(bin_folder)
        os.symlink(BRANTLE, os.path.join(bin_folder, "brantle"))
        self.env = {k: v for k, v in os.environ.items() if k != "BRANTLE_ADDRESS"}
        self.env["PATH"] = bin_folder + os.pathsep + os.environ["PATH"]

    def bash(self, text, env=None):
        return subprocess.run(["bash", "-c", text], cwd=self.project, env=env or self.env, capture_output=True,
                              timeout=60)

    def assert_arrived(self, receiver, done, args=()):
        self.assertEqual(done.returncode, 0, done.stderr)
        record = decode(receiver.result())
        self.assertEqual(record["problems"], [])
        self.assertEqual((record["payload"], record["name"], record["arguments"]), (self.content, "boot.dol",
                                                                                    list(args)))
        return record

    def test_the_shell_blocks_send(self):
        found = blocks("shell")
        self.assertEqual(len(found), 4, "first send, BRANTLE_ADDRESS, the script, the Gecko")
        first, exported = found[0], found[1]
        receiver = Receiver()
        self.assertIn(GUIDE_ADDRESS, first)
        self.assert_arrived(receiver, self.bash(first.replace(GUIDE_ADDRESS, "127.0.0.1:%d" % receiver.port)))
        receiver = Receiver()
        done = self.bash(exported.replace(GUIDE_ADDRESS, "127.0.0.1:%d" % receiver.port))
        self.assert_arrived(receiver, done, ["--verbose", "my level.txt"])

    def test_the_makefile_builds_and_sends(self):
        (makefile,) = blocks("makefile")
        self.assertIn("\tbrantle", makefile, "a recipe line starts with a tab")
        receiver = Receiver()
        with open(os.path.join(self.project, "Makefile"), "w") as f:
            f.write(makefile.replace(GUIDE_ADDRESS, "127.0.0.1:%d" % receiver.port))
        self.assert_arrived(receiver, self.bash("make run"))
        # A failed send fails the make.
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        self.addCleanup(closed.close)
        done = self.bash("make run ADDRESS=127.0.0.1:%d" % closed.getsockname()[1])
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(b"brantle: cannot connect to", done.stderr)

    def test_the_script_stops_at_a_failed_send(self):
        script = blocks("shell")[2]
        self.assertTrue(script.startswith("#!/bin/sh\nset -e\n"), script)
        path = os.path.join(self.project, "send.sh")
        with open(path, "w") as f:
            f.write(script)
        os.chmod(path, 0o755)
        receiver = Receiver()
        done = subprocess.run([path], cwd=self.project, capture_output=True, timeout=60,
                              env=dict(self.env, BRANTLE_ADDRESS="127.0.0.1:%d" % receiver.port))
        self.assert_arrived(receiver, done)
        self.assertEqual(done.stdout, b"boot.dol is on the console\n")
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        self.addCleanup(closed.close)
        done = subprocess.run([path], cwd=self.project, capture_output=True, timeout=60,
                              env=dict(self.env, BRANTLE_ADDRESS="127.0.0.1:%d" % closed.getsockname()[1]))
        self.assertEqual((done.returncode, done.stdout), (1, b""))

    def test_the_gecko_lines(self):
        found, named = blocks("shell")[3].splitlines()
        # No FTDI device here: the line as written says so, in one line.
        done = self.bash(found)
        self.assertEqual(done.returncode, 1)
        self.assertTrue(done.stderr.startswith(b"brantle: no USB Gecko found"), done.stderr)
        master, slave = pty.openpty()
        self.assertIn(GUIDE_TTY, named)
        child = subprocess.Popen(["bash", "-c", named.replace(GUIDE_TTY, os.ttyname(slave))], cwd=self.project,
                                 env=self.env, stderr=subprocess.PIPE)
        data = b""
        while child.poll() is None or select.select([master], [], [], 0.05)[0]:
            if select.select([master], [], [], 0.05)[0]:
                data += os.read(master, 1 << 16)
        child.communicate(timeout=30)
        os.close(slave)
        os.close(master)
        self.assertEqual(child.returncode, 0)
        record = decode(data)
        self.assertEqual((record["protocol"], record["payload"], record["problems"]),
                         ("HBC up to 1.0.4", self.content, []))


if __name__ == "__main__":
    BRANTLE = os.path.abspath(sys.argv.pop(1))
    if shutil.which("make") is None:
        sys.exit("test_guide_native: make is missing (tools/install-deps installs it)")
    unittest.main(verbosity=2)
