"""The console emulator is what the user guide sends a user to, and its decoder judges the
acceptance run and the recipe tests: a bad setup must be told in one line, every malformed
stream it knows gets its verdict and no stream ends it, a sender that resets the link or
goes silent does not end it or block the next, names arrive in the code page the PC sent
them in, and a name its output cannot encode is printed escaped."""
import hashlib
import json
import os
import random
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EMULATOR = os.path.join(ROOT, "tools", "console_emulator.py")
sys.path.insert(0, os.path.join(ROOT, "tools"))
from console_emulator import decode, describe  # noqa: E402

PAYLOAD = bytes(range(256)) * 8
PACKED = zlib.compress(PAYLOAD, 6)
BLOCK = b"boot.dol\0-v\0\0\0"
BOMB = zlib.compress(bytes(400 << 20), 9)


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


def serve(*args, env=None):
    listener = subprocess.Popen([sys.executable, EMULATOR, "--port", "0", "--timeout", "20", *args],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    line = listener.stdout.readline()
    assert "listening on 127.0.0.1:" in line, line
    assert "waiting for Brantle" in listener.stdout.readline()
    return listener, int(line.rsplit(":", 1)[1])


def send(port, data):
    """One sender's connection: the bytes, then the close."""
    with socket.create_connection(("127.0.0.1", port)) as conn:
        conn.sendall(data)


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
            (hbc5(unpacked=len(PAYLOAD) - 1), "inflates to more than the 2047 bytes the header says"),
            # A stream that says 16 bytes and inflates to 400 MiB stops at the 17th.
            (hbc5(BOMB, 16), "inflates to more than the 16 bytes the header says"),
            (hbc5(PACKED + b"zz"), "2 bytes after the end of the zlib stream"),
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

    def test_no_stream_ends_the_decoder(self):
        # Bounded fuzzing: valid streams with bytes flipped, cut, or spliced, from a fixed seed.
        rng = random.Random(20261225)
        seeds = [hbc4(), hbc5(), hbc5(PAYLOAD, 0), b"\0\0\x08\0" + PAYLOAD, b"HAXX\0\5"]
        for _ in range(3000):
            data = bytearray(rng.choice(seeds))
            for _ in range(rng.randint(1, 6)):
                at = rng.randrange(len(data) + 1)
                action = rng.randrange(3)
                if action == 0 and data:
                    data[min(at, len(data) - 1)] = rng.randrange(256)
                elif action == 1:
                    del data[at:at + rng.randint(1, 64)]
                else:
                    data[at:at] = os.urandom(rng.randint(1, 16))
            record = decode(bytes(data), rng.choice(["cp437", "cp932", "utf-8"]))
            self.assertIsInstance(describe(record), str)
            if "compressed_bytes" in record:
                unpacked = struct.unpack(">I", bytes(data[12:16]))[0]
                self.assertLessEqual(len(record["payload"]), unpacked + 1)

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
        send(port, hbc5())
        out, err = listener.communicate(timeout=20)
        self.assertEqual(listener.returncode, 0, err)
        self.assertNotIn("Traceback", err)
        self.assertIn("problems: none", out)

    def test_a_name_the_output_cannot_encode_is_printed_escaped(self):
        listener, port = serve("--count", "2", "--encoding", "cp932", env=dict(os.environ, PYTHONIOENCODING="cp1252"))
        self.addCleanup(listener.kill)
        for _ in range(2):
            send(port, hbc5(block="ブート.dol".encode("cp932") + b"\0-q\0"))
        out, err = listener.communicate(timeout=20)
        self.assertEqual(listener.returncode, 0, err)
        self.assertEqual(out.count("file name: '\\u30d6\\u30fc\\u30c8.dol'"), 2, out)

    def test_a_silent_connection_is_given_up_and_the_next_served(self):
        # Given up at the idle time, or at the deadline when that comes first.
        for options, said in ((["--idle", "1"], "connection silent for 1 s after 4 bytes: given up"),
                              (["--idle", "30", "--deadline", "1"],
                               "connection still sending at the deadline after 4 bytes: given up")):
            with self.subTest(options=options):
                listener, port = serve("--count", "1", *options)
                self.addCleanup(listener.kill)
                silent = socket.create_connection(("127.0.0.1", port))
                self.addCleanup(silent.close)
                silent.sendall(b"HAXX")
                send(port, hbc5())
                out, err = listener.communicate(timeout=20)
                self.assertEqual(listener.returncode, 0, err)
                self.assertIn(said, out)
                self.assertIn("problems: none", out)

    def test_a_dripping_sender_is_given_up_at_the_deadline_and_not_counted(self):
        listener, port = serve("--count", "1", "--idle", "2", "--deadline", "2")
        self.addCleanup(listener.kill)
        drip = socket.create_connection(("127.0.0.1", port))
        self.addCleanup(drip.close)
        # One byte every 0.5 s, never silent for the idle time, until the emulator gives up.
        try:
            for byte in hbc5()[:8]:
                drip.sendall(bytes([byte]))
                time.sleep(0.5)
        except (BrokenPipeError, ConnectionResetError):
            pass
        send(port, hbc5())
        out, err = listener.communicate(timeout=20)
        self.assertEqual(listener.returncode, 0, err)
        self.assertRegex(out, r"connection still sending at the deadline after \d bytes: given up, nothing kept")
        self.assertEqual(out.count("connection:"), 1, "the drip is no file")
        self.assertIn("problems: none", out)

    def test_the_payloads_first_bytes_are_shown_when_there_are_any(self):
        self.assertIn("payload starts: " + PAYLOAD[:16].hex(" "), describe(decode(hbc5())))
        self.assertNotIn("payload starts", describe(decode(hbc4(b""))))

    def test_no_sender_fills_the_memory(self):
        # A stream of 400 MiB of zeros claiming 4 GiB inflated, and one honest about its
        # 400 MiB: neither is inflated past the console's memory.
        claims = verdict(hbc5(packed=BOMB, unpacked=0xFFFFFFFF))
        self.assertIn("the header claims 4294967295 bytes inflated, more than the console's 88 MiB", claims)
        record = decode(hbc5(packed=BOMB, unpacked=0xFFFFFFFF))
        self.assertEqual(record["payload"], b"")
        honest = decode(hbc5(packed=BOMB, unpacked=400 << 20))
        self.assertEqual(honest["payload"], b"")
        self.assertIn("more than the console's 88 MiB could hold", honest["problems"][0])
        # More bytes than the console could hold on the link itself: given up as they come.
        listener, port = serve("--count", "1")
        self.addCleanup(listener.kill)
        flood = socket.create_connection(("127.0.0.1", port))
        chunk = bytes(1 << 20)
        try:
            for _ in range(100):
                flood.sendall(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass
        flood.close()
        send(port, hbc5())
        out, err = listener.communicate(timeout=60)
        self.assertEqual(listener.returncode, 0, err)
        self.assertRegex(out, r"connection more than the console's 88 MiB could hold after \d+ bytes: given up")

    def test_no_sequence_of_connections_ends_the_loop(self):
        # Bounded fuzzing of the socket loop: noise, resets, silence and half-closed links
        # from a fixed seed, then one good stream, which must still be decoded.
        rng = random.Random(4299)
        hows = [rng.choice(["close", "reset", "silent", "half"]) for _ in range(12)]
        # A reset or silent link is no file; --count counts files.
        files = sum(how in ("close", "half") for how in hows) + 1
        listener, port = serve("--count", str(files), "--idle", "0.5")
        self.addCleanup(listener.kill)
        for how in hows:
            conn = socket.create_connection(("127.0.0.1", port))
            conn.sendall(os.urandom(rng.randint(0, 5000)) if rng.random() < 0.5 else hbc5()[:rng.randint(0, 400)])
            if how == "reset":
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            elif how == "half":
                conn.shutdown(socket.SHUT_WR)
            if how == "silent":
                self.addCleanup(conn.close)
            else:
                conn.close()
        send(port, hbc5())
        out, err = listener.communicate(timeout=60)
        self.assertEqual(listener.returncode, 0, err)
        self.assertEqual(err, "")
        self.assertEqual(out.count("given up"), hows.count("silent"), out)
        self.assertEqual(out.count("connection reset"), hows.count("reset"), out)
        self.assertIn("problems: none", out.rsplit("connection:", 1)[1])

    def test_what_arrived_is_saved_and_recorded(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        records = os.path.join(folder, "records.json")
        listener, port = serve("--count", "1", "--save-dir", os.path.join(folder, "saved"), "--json", records)
        self.addCleanup(listener.kill)
        send(port, hbc5())
        listener.communicate(timeout=20)
        self.assertEqual(open(os.path.join(folder, "saved", "payload-1"), "rb").read(), PAYLOAD)
        record = json.loads(open(records).read())
        self.assertEqual((record["protocol"], record["name"], record["arguments"], record["payload_bytes"],
                          record["payload_sha256"], record["problems"]),
                         ("HBC 1.0.5+", "boot.dol", ["-v"], len(PAYLOAD), hashlib.sha256(PAYLOAD).hexdigest(), []))

    def test_a_second_session_goes_on_numbering_and_names_each_file(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        saved = os.path.join(folder, "saved")
        os.makedirs(saved)
        with open(os.path.join(saved, "payload-7"), "wb") as f:
            f.write(b"an earlier session's")
        outs = []
        for payload in (PAYLOAD, PAYLOAD[::-1]):
            listener, port = serve("--count", "1", "--save-dir", saved)
            self.addCleanup(listener.kill)
            send(port, hbc4(payload=payload))
            outs.append(listener.communicate(timeout=20)[0])
        self.assertIn("saved as %s" % os.path.join(saved, "payload-8"), outs[0])
        self.assertIn("saved as %s" % os.path.join(saved, "payload-9"), outs[1])
        self.assertEqual(open(os.path.join(saved, "payload-7"), "rb").read(), b"an earlier session's")
        self.assertEqual(open(os.path.join(saved, "payload-8"), "rb").read(), PAYLOAD)
        self.assertEqual(open(os.path.join(saved, "payload-9"), "rb").read(), PAYLOAD[::-1])

    def test_a_save_folder_that_goes_away_is_one_line_and_serving_goes_on(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder, True)
        saved = os.path.join(folder, "saved")
        listener, port = serve("--count", "2", "--save-dir", saved)
        self.addCleanup(listener.kill)
        shutil.rmtree(saved)
        for _ in range(2):
            send(port, hbc5())
        out, err = listener.communicate(timeout=20)
        self.assertEqual((listener.returncode, err), (0, ""))
        self.assertEqual(len(re.findall(r"cannot write %s\d: No such file or directory; still waiting"
                                        % re.escape(os.path.join(saved, "payload-")), out)), 2, out)
        self.assertEqual(out.count("problems: none"), 2)

    def test_the_encoding_option_names_a_code_page(self):
        listener, port = serve("--count", "1", "--encoding", "cp932")
        self.addCleanup(listener.kill)
        send(port, hbc5(block="ブート.dol".encode("cp932") + b"\0-q\0"))
        out, _ = listener.communicate(timeout=20)
        self.assertIn("ブート.dol", out)
        for codec in ("no-such-page", "rot13", "zlib"):
            done = run("--port", "0", "--encoding", codec)
            self.assertEqual(done.returncode, 2, codec)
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
            (["--idle", "0"], "not positive"),
            (["--deadline", "0"], "not positive"),
            (["--json", os.path.join(ROOT, "no-such-folder", "records.json")], "cannot write"),
            (["--save-dir", os.path.join(ROOT, "README.md")], "cannot write"),
            (["--save-dir", "/proc/brantle"], "cannot write"),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                # Port 0 where no port is the point: the default may be taken on this machine.
                done = run(*(args if "--port" in args else ["--port", "0", *args]))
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
        send(port, b"\0\0\0\x03abc")
        out, _ = listener.communicate(timeout=20)
        self.assertEqual(listener.returncode, 0)
        self.assertIn("Svpe", out)


if __name__ == "__main__":
    unittest.main()
