"""The native program as a user and a script meet it: every protocol over TCP to a
receiver on loopback and through a pty standing in for the USB Gecko, what each bad input
and each failing link tells in one line with its exit status, a progress bar only on a
terminal, Ctrl+C, and a `set -e` script that stops at a failed send.

  python3 test_native_program.py PATH/TO/brantle
"""
import os
import pty
import re
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from console_emulator import decode  # noqa: E402

BRANTLE = None
# Bytes of a program-like file: long runs compress well.
PROGRAM = (b"\0\0\1\0" + bytes(252) + bytes(range(256)) * 4) * 64


class Receiver:
    """One connection on a loopback port, read until the sender closes. reset_at resets
    the link once that many bytes arrived; pace reads in small steps with pauses; linger
    keeps the link open after the sender's end instead of closing it."""

    def __init__(self, reset_at=None, pace=None, linger=False):
        self.listener = socket.socket()
        if pace:
            # Set before listening, so that the window is small from the start.
            self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(30)
        self.port = self.listener.getsockname()[1]
        self.reset_at, self.pace, self.linger = reset_at, pace, linger
        self.data = b""
        self.reset = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        with conn:
            while True:
                want = 65536 if self.reset_at is None else max(1, min(65536, self.reset_at - len(self.data)))
                try:
                    chunk = conn.recv(self.pace[0] if self.pace else want)
                except ConnectionResetError:
                    self.reset = True
                    return
                if not chunk:
                    break
                self.data += chunk
                if self.reset_at is not None and len(self.data) >= self.reset_at:
                    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    return
                if self.pace:
                    time.sleep(self.pace[1])
            if self.linger:
                time.sleep(4)

    def result(self):
        self.thread.join(40)
        self.listener.close()
        return self.data


def run(*args, env=None, timeout=60, **kw):
    return subprocess.run([BRANTLE, *args], capture_output=True, timeout=timeout, env=env, **kw)


def one_line(test, done):
    """Exactly one line on stderr, in the program's form, and nothing on stdout."""
    lines = done.stderr.decode(errors="replace").splitlines()
    test.assertEqual(len(lines), 1, lines)
    test.assertTrue(lines[0].startswith("brantle: "), lines)
    test.assertEqual(done.stdout, b"")
    return lines[0]


class Files(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def file(self, name, content=PROGRAM):
        path = os.path.join(self.tmp.name, name)
        with open(path, "wb") as f:
            f.write(content)
        return path


class Sends(Files):
    def test_every_protocol_over_tcp(self):
        # Names and arguments as UTF-8, whatever the locale: the C locale here.
        env = dict(os.environ, LC_ALL="C")
        name = "caf\u00e9 \u20ac.dol"
        path = self.file(name)
        args = ["-v", "", "a b", "\u00fcber", "\U0001F600"]
        cases = [(["-p", "svpe"], "Svpe"), (["-p", "0"], "Svpe"), (["-p", "hbc-1.0.4"], "HBC up to 1.0.4"),
                 (["-p", "1"], "HBC up to 1.0.4"), ([], "HBC 1.0.5+"), (["-p", "hbc"], "HBC 1.0.5+"),
                 (["-p", "2"], "HBC 1.0.5+")]
        for options, protocol in cases:
            with self.subTest(options=options):
                receiver = Receiver()
                done = run("-a", "127.0.0.1:%d" % receiver.port, *options, path, *args, env=env)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                record = decode(receiver.result())
                self.assertEqual(record["problems"], [])
                self.assertEqual(record["protocol"], protocol)
                self.assertEqual(record["payload"], PROGRAM)
                if protocol != "Svpe":
                    self.assertEqual(record["name"], "caf\u00e9 ?.dol")
                    self.assertEqual(record["arguments"], ["-v", "", "a b", "\u00fcber", "??"])
                    self.assertEqual(record.get("compressed_bytes") is not None, protocol == "HBC 1.0.5+")

    def test_host_names_and_the_environments_address(self):
        path = self.file("boot.dol")
        receiver = Receiver()
        done = run(path, env=dict(os.environ, BRANTLE_ADDRESS="localhost:%d" % receiver.port))
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(decode(receiver.result())["payload"], PROGRAM)
        receiver = Receiver()
        done = run("-a", "localhost:%d" % receiver.port, path, env=dict(os.environ, BRANTLE_ADDRESS="wrong:1"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(decode(receiver.result())["name"], "boot.dol")

    def test_zip_and_empty_files_go_plain(self):
        for content in (b"PK\3\4" + bytes(5000), b""):
            receiver = Receiver()
            done = run("-a", "127.0.0.1:%d" % receiver.port, self.file("a.zip", content))
            self.assertEqual(done.returncode, 0, done.stderr)
            record = decode(receiver.result())
            self.assertEqual((record["payload"], record["problems"]), (content, []))
            self.assertNotIn("compressed_bytes", record)

    def test_a_receiver_that_never_closes_has_the_file_once_it_acknowledged_it(self):
        receiver = Receiver(linger=True)
        started = time.monotonic()
        done = run("-a", "127.0.0.1:%d" % receiver.port, self.file("boot.dol"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertLess(time.monotonic() - started, 4)
        self.assertEqual(decode(receiver.result())["payload"], PROGRAM)

    def test_the_gecko_through_a_pty(self):
        path = self.file("boot.dol")
        for options, protocol in ((["-p", "hbc-1.0.4"], "HBC up to 1.0.4"), ([], "HBC 1.0.5+"),
                                  (["-p", "3"], "HBC up to 1.0.4"), (["-p", "4"], "HBC 1.0.5+")):
            with self.subTest(options=options):
                master, slave = pty.openpty()
                device = os.ttyname(slave)
                # Echo and line editing on, as a tty starts: the program must set it raw.
                attrs = termios.tcgetattr(slave)
                attrs[1] |= termios.OPOST | termios.ONLCR
                attrs[3] |= termios.ICANON | termios.ECHO
                termios.tcsetattr(slave, termios.TCSANOW, attrs)
                trace = os.path.join(self.tmp.name, "trace")
                gecko = ["-g" + device] if not options or options[1] in ("hbc-1.0.4",) else ["--gecko=" + device]
                child = subprocess.Popen(["strace", "-qq", "-e", "trace=write", "-e", "signal=none", "-o", trace,
                                          BRANTLE, *gecko, *options, path, "-v"],
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                data = b""
                while child.poll() is None or data_waiting(master):
                    if data_waiting(master):
                        data += os.read(master, 1 << 16)
                out, err = child.communicate(timeout=30)
                self.assertEqual((child.returncode, err), (0, b""))
                attrs = termios.tcgetattr(slave)
                os.close(master)
                os.close(slave)
                record = decode(data)
                self.assertEqual((record["protocol"], record["problems"]), (protocol, []))
                self.assertEqual((record["payload"], record["arguments"]), (PROGRAM, ["-v"]))
                self.assertEqual(attrs[4:6], [termios.B115200, termios.B115200])
                self.assertEqual(attrs[2] & (termios.CSIZE | termios.PARENB | termios.CSTOPB), termios.CS8)
                self.assertEqual(attrs[1] & termios.OPOST, 0)
                self.assertEqual(attrs[3] & (termios.ICANON | termios.ECHO), 0)
                sizes = [int(m) for m in re.findall(r"^write\(3, .*\)\s+= (\d+)$", open(trace).read(), re.M)]
                self.assertEqual(sum(sizes), len(data))
                self.assertLessEqual(max(sizes), 3968)


def data_waiting(fd):
    return bool(select.select([fd], [], [], 0.05)[0])


def read_rest(master):
    """What a pty's other side still holds; it reads as an error once it is empty and its
    last user has gone."""
    output = b""
    while data_waiting(master):
        try:
            output += os.read(master, 65536)
        except OSError:
            break
    return output


class Refusals(Files):
    def test_bad_input_is_one_line_and_its_status(self):
        folder = self.tmp.name
        fifo = os.path.join(folder, "pipe.dol")
        os.mkfifo(fifo)
        good = self.file("boot.dol")
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))  # bound, never listening: the connect is refused
        refused = "127.0.0.1:%d" % closed.getsockname()[1]
        self.addCleanup(closed.close)
        missing = os.path.join(folder, "missing.dol")
        cases = [
            (["-a", refused, missing], 1, "cannot open %s: No such file or directory" % missing),
            (["-a", refused, folder], 1, "%s is a folder, not a file" % folder),
            (["-a", refused, "/dev/null"], 1, "/dev/null is not a regular file"),
            (["-a", refused, fifo], 1, "%s is not a regular file" % fifo),
            (["-g", "/dev/null"], 1, "/dev/null is not a regular file (a device, FIFO or socket cannot be sent); "
                                     "to name the USB Gecko's device, write it without a blank: -g/dev/null"),
            (["-a", refused, good], 1, "cannot connect to %s: Connection refused" % refused),
            (["-g/dev/null", good], 1, "/dev/null is not a serial device"),
            (["-g" + missing, good], 1, "cannot open %s: No such file or directory" % missing),
            (["-a", "", good], 2, "the address is empty"),
            ([good], 2, "no address: give -a HOST, or set BRANTLE_ADDRESS"),
            (["-p", "hbc-1.0.5", "-a", "h", good], 2, "unknown protocol 'hbc-1.0.5'"),
            (["-a", "h:70000", good], 2, "the port in 'h:70000' is not a number from 1 to 65535"),
            (["-a", "h:0", good], 2, "the port in 'h:0' is not a number from 1 to 65535"),
            (["-a", "h", good, 'say "hi"'], 2, "an argument holds a double quotation mark"),
            (["-z"], 2, "unknown option -z"),
        ]
        env = dict(os.environ)
        env.pop("BRANTLE_ADDRESS", None)
        for args, status, text in cases:
            with self.subTest(args=args):
                done = run(*args, env=env, timeout=10)
                self.assertEqual(done.returncode, status, done.stderr)
                line = one_line(self, done)
                self.assertIn(text, line)
                if status == 2:
                    self.assertTrue(line.endswith("(brantle --help tells more)"), line)

    def test_no_gecko_plugged_in(self):
        done = run("-g", self.file("boot.dol"), timeout=10)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(one_line(self, done), "brantle: no USB Gecko found (no FTDI serial device is plugged in); "
                                               "name its tty with -gDEVICE")

    def test_a_receiver_that_resets_gets_no_success(self):
        path = self.file("large.dol", os.urandom(8 << 20))
        total = 12 + (8 << 20) + len("large.dol") + 2
        # Mid-payload, and with all but the last bytes read: those the receiver's system
        # acknowledged but its loader never took.
        for reset_at in (256 * 1024, total - 5):
            with self.subTest(reset_at=reset_at):
                receiver = Receiver(reset_at=reset_at)
                done = run("-a", "127.0.0.1:%d" % receiver.port, "-p", "1", path)
                receiver.result()
                self.assertEqual(done.returncode, 1)
                line = one_line(self, done)
                self.assertRegex(line, r"^brantle: the link was lost after \d+ of %d bytes \(.+\); "
                                       r"the file was not sent$" % total)

    def test_a_set_e_script_stops_at_a_failed_send(self):
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        self.addCleanup(closed.close)
        script = 'set -e\n"$1" -a "127.0.0.1:$2" "$3"\necho went on\n'
        done = subprocess.run(["bash", "-c", script, "script", BRANTLE, str(closed.getsockname()[1]),
                               self.file("boot.dol")], capture_output=True, timeout=20)
        self.assertEqual(done.returncode, 1)
        self.assertNotIn(b"went on", done.stdout)

    def test_help_and_version(self):
        done = run("--help")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertIn(b"usage: brantle [-a HOST[:PORT]] [-p PROTOCOL] [-g[DEVICE] | --gecko[=DEVICE]] [-q] FILE",
                      done.stdout)
        # The manual page tells of every option the help names.
        with open(os.path.join(ROOT, "docs", "brantle.1")) as f:
            page = f.read().replace("\\-", "-")
        options = re.findall(r"(?<![\w-])(--?[a-z]+)", done.stdout.decode().split("\n\n")[1])
        self.assertGreater(len(options), 8, options)
        self.assertEqual([option for option in options if option not in page], [])
        done = run("--version")
        self.assertEqual(done.returncode, 0)
        self.assertRegex(done.stdout.decode(), r"^brantle \d+\.\d+(\.\d+)?\n$")


class Terminal(Files):
    """Progress goes to a terminal only, and only for a send that lasts."""

    def send_slowly(self, options=(), interrupt_after=None, terminal=True):
        receiver = Receiver(pace=(16384, 0.02))
        path = self.file("slow.dol", os.urandom(3 << 20))
        if terminal:
            master, slave = pty.openpty()
            stderr = slave
        else:
            master, stderr = None, subprocess.PIPE
        child = subprocess.Popen([BRANTLE, "-a", "127.0.0.1:%d" % receiver.port, "-p", "1", *options, path],
                                 stdout=subprocess.DEVNULL, stderr=stderr)
        output = b""
        started = time.monotonic()
        while child.poll() is None:
            if interrupt_after is not None and time.monotonic() - started > interrupt_after:
                child.send_signal(signal.SIGINT)
                interrupt_after = None
            if master is not None and data_waiting(master):
                output += os.read(master, 65536)
            time.sleep(0.01)
        if master is not None:
            os.close(slave)
            output += read_rest(master)
            os.close(master)
        else:
            output = child.stderr.read()
        self.received = receiver.result()
        self.reset = receiver.reset
        return child.returncode, output, time.monotonic() - started

    def test_a_bar_on_a_terminal_cleared_at_the_end(self):
        status, output, seconds = self.send_slowly()
        self.assertEqual(status, 0, output)
        self.assertGreater(seconds, 1.5)
        bars = re.findall(rb"\r(\[[^\r]*)", output)
        self.assertTrue(bars, output[-200:])
        for bar in bars:
            self.assertRegex(bar, rb"^\[#*\.*\] +\d+%  \d+\.\d of 3\.0 MiB  \d+ s(\x1b\[K)?$")
            self.assertEqual(len(bar.split(b"]")[0]), 31, bar)
        self.assertTrue(output.endswith(b"\r\x1b[K"), output[-40:])

    def test_nothing_on_a_pipe_nor_with_q(self):
        for options, terminal in (((), False), (("-q",), True)):
            status, output, _ = self.send_slowly(options, terminal=terminal)
            self.assertEqual((status, output), (0, b""))
            self.assertEqual(len(self.received), 12 + (3 << 20) + len("slow.dol") + 2)

    def test_nothing_for_a_quick_send(self):
        receiver = Receiver()
        master, slave = pty.openpty()
        done = subprocess.run([BRANTLE, "-a", "127.0.0.1:%d" % receiver.port, self.file("boot.dol")],
                              stderr=slave, timeout=20)
        os.close(slave)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(read_rest(master), b"")
        os.close(master)
        receiver.result()

    def test_ctrl_c_ends_it_with_one_line(self):
        for terminal in (False, True):
            status, output, _ = self.send_slowly(interrupt_after=1.5, terminal=terminal)
            # Ended by the signal, so that a calling shell stops too.
            self.assertEqual(status, -signal.SIGINT)
            text = output.decode()
            if terminal:
                self.assertIn("\r\x1b[K", text, "the bar is taken off the line first")
                text = text[text.rindex("\r\x1b[K") + 4:].replace("\r\n", "\n")
            total = 12 + (3 << 20) + len("slow.dol") + 2
            stopped = re.fullmatch(r"brantle: stopped after (\d+) of %d bytes; the file was not sent\n" % total, text)
            self.assertTrue(stopped, text)
            self.assertLess(int(stopped.group(1)), total)
            # The console sees the send cut short, not ended.
            self.assertTrue(self.reset, "the link was ended, not reset")


if __name__ == "__main__":
    BRANTLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
