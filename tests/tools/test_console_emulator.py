"""The console emulator is what the user guide sends a user to, and its decoder judges the
acceptance run and the recipe tests: a bad setup must be told in one line, every malformed
stream it knows gets its verdict, a sender that resets the link does not end it, and names
arrive in the code page the PC sent them in."""
import hashlib
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EMULATOR = os.path.join(ROOT, "tools", "console_emulator.py")
sys.path.insert(0, os.path.join(ROOT, "tools"))
from console_emulator import decode, describe  # noqa: E402

PAYLOAD = bytes(range(256)) * 8
PACKED = zlib.compress(PAYLOAD, 6)
BLOCK = b"boot.dol\0-v\0\0\0"


def hbc4(payload=PAYLOAD, count=1, size=None, block=BLOCK):
    return b"HAXX\0\4" + struct.pack(">HI", count, len(payload) if size is None else size) + payload + block


def hbc5(packed=PACKED, unpacked=len(PAYLOAD), count=1, length=None, block=BLOCK):
    return (b"HAXX\0\5" + struct.pack(">HII", count, len(packed) if length is None else length, unpacked) + packed +
            block)


def verdict(data, encoding="cp437"):
    """The one line the emulator prints about what was wrong."""
    lines = [line for line in describe(decode(data, encoding)).splitlines() if line.startswith("  problems: ")]
    assert len(lines) == 1, lines
    return lines[0][len("  problems: "):]


def serve(*args):
    listener = subprocess.Popen([sys.executable, EMULATOR, "--port", "0", "--timeout", "20", *args],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = listener.stdout.readline()
    assert "listening on 127.0.0.1:" in line, line
    assert "waiting for Brantle" in listener.stdout.readline()
    return listener, int(line.rsplit(":", 1)[1])


def run(*args):
    return subprocess.run([sys.executable, EMULATOR, *args], capture_output=True, text=True, timeout=20)


class Verdicts(unittest.TestCase):
    def test_each_stream_gets_its_verdict(self):
        cases = [
            (b"\0\0\x08\0" + PAYLOAD, "none"),
            (hbc4(), "none"),
            (hbc5(), "none"),
            (hbc5(PAYLOAD, 0), "none"),
            (b"HAXY\0\5\0\1", "like an HBC header, whose magic is 'HAXX'"),
            (b"HAXX\0\6" + hbc5()[6:], "HBC header of version 0.6"),
            (b"HAXX\1\4" + hbc4()[6:], "HBC header of version 1.4"),
            (b"HAXX\0\5\0\1\0\0", "HBC header cut short: 10 of its 16 bytes"),
            (b"\0\0\x09\0" + PAYLOAD, "header says 2304 bytes, 2048 followed"),
            (b"\0\0\x07\0" + PAYLOAD, "header says 1792 bytes, 2048 followed"),
            (b"\0\0", "shorter than the 4-byte header"),
            (hbc4(size=len(PAYLOAD) + 40), "payload cut short"),
            # Too short a length leaves the payload's tail in the block, which a program's zeros split.
            (hbc4(size=len(PAYLOAD) - 300), "non-zero bytes after the arguments"),
            (hbc5(length=len(PACKED) + 40), "payload cut short"),
            (hbc5(length=len(PACKED) - 4), "does not inflate"),
            (hbc5(b"\x78\x9c" + PAYLOAD[:100]), "does not inflate"),
            (hbc5(unpacked=len(PAYLOAD) + 1), "inflated to 2048 bytes, header says 2049"),
            (hbc5(unpacked=len(PAYLOAD) - 1), "inflated to 2048 bytes, header says 2047"),
            (hbc5(block=b"boot.dol\0-v"), "string 1 has no terminator"),
            (hbc5(block=b"boot.dol"), "string 0 has no terminator"),
            (hbc5(count=3, block=b"boot.dol\0-v\0"), "string 2 has no terminator"),
            (hbc5(block=BLOCK + b"x"), "non-zero bytes after the arguments"),
        ]
        for data, words in cases:
            with self.subTest(data=data[:24], words=words):
                found = verdict(data)
                if words == "none":
                    self.assertEqual(found, "none")
                else:
                    self.assertIn(words, found)

    def test_names_and_arguments_are_read_in_the_chosen_code_page(self):
        block = "ブート.dol".encode("cp932") + b"\0" + "-q".encode("cp932") + b"\0"
        record = decode(hbc5(block=block), "cp932")
        self.assertEqual(record["name"], "ブート.dol")
        self.assertEqual(record["problems"], [])
        # A byte the code page has no character for shows as its value, never a crash.
        record = decode(hbc5(block=b"\x81\0-q\0"), "cp932")
        self.assertEqual(record["name"], "\\x81")


class Serving(unittest.TestCase):
    def test_a_sender_that_resets_the_link_gets_one_line_and_serving_goes_on(self):
        listener, port = serve("--count", "1")
        self.addCleanup(listener.kill)
        cut = socket.create_connection(("127.0.0.1", port))
        cut.sendall(hbc5()[:100])
        # Closed with data unread on neither side and SO_LINGER 0: the peer sees a reset.
        cut.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        cut.close()
        self.assertIn("connection reset by the sender", listener.stdout.readline())
        with socket.create_connection(("127.0.0.1", port)) as conn:
            conn.sendall(hbc5())
        out, err = listener.communicate(timeout=20)
        self.assertEqual(listener.returncode, 0, err)
        self.assertNotIn("Traceback", err)
        self.assertIn("problems: none", out)

    def test_what_arrived_is_saved_and_recorded(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        records = os.path.join(folder, "records.json")
        listener, port = serve("--count", "1", "--save-dir", os.path.join(folder, "saved"), "--json", records)
        self.addCleanup(listener.kill)
        with socket.create_connection(("127.0.0.1", port)) as conn:
            conn.sendall(hbc5())
        listener.communicate(timeout=20)
        self.assertEqual(open(os.path.join(folder, "saved", "payload-1"), "rb").read(), PAYLOAD)
        record = json.loads(open(records).read())
        self.assertEqual((record["protocol"], record["name"], record["arguments"], record["payload_bytes"],
                          record["payload_sha256"], record["problems"]),
                         ("HBC 1.0.5+", "boot.dol", ["-v"], len(PAYLOAD), hashlib.sha256(PAYLOAD).hexdigest(), []))

    def test_the_encoding_option_names_a_code_page(self):
        listener, port = serve("--count", "1", "--encoding", "cp932")
        self.addCleanup(listener.kill)
        with socket.create_connection(("127.0.0.1", port)) as conn:
            conn.sendall(hbc5(block="ブート.dol".encode("cp932") + b"\0-q\0"))
        out, _ = listener.communicate(timeout=20)
        self.assertIn("ブート.dol", out)
        done = run("--encoding", "no-such-page")
        self.assertEqual(done.returncode, 2)
        self.assertIn("unknown --encoding", done.stderr)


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
