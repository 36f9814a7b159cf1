#!/usr/bin/env python3
"""A console stand-in: listens on a loopback port, records every byte of each connection
until the sender closes, and prints what arrived, decoded per protocol (Svpe, HBC up to
1.0.4, HBC 1.0.5+ with the zlib payload inflated and checked).

  console_emulator.py [--port N] [--count K] [--encoding E] [--idle S] [--deadline S] [--port-file F]
                      [--json F] [--save-dir D]

With --count it stops after K files; --json writes one record per file. A connection that
the sender resets, that stays silent for the idle time, that lasts longer than the
deadline, or that brings more than the console could hold, gets one line, and the
emulator goes on waiting. No file, inflated or not, is taken beyond the console's memory.
"""
import argparse
import codecs
import errno
import hashlib
import json
import os
import socket
import struct
import sys
import tempfile
import time
import zlib


def default_encoding():
    """What Brantle encodes the name and arguments with: the PC's OEM code page on Windows."""
    if os.name == "nt":
        import ctypes
        return "cp%d" % ctypes.windll.kernel32.GetOEMCP()
    return "cp437"


def split_block(block, count, encoding="cp437"):
    """The argument block: the file name and count arguments, each zero-terminated, then fill."""
    strings, pos = [], 0
    for _ in range(count + 1):
        end = block.find(b"\0", pos)
        if end < 0:
            return strings, "string %d has no terminator" % len(strings)
        strings.append(block[pos:end].decode(encoding, errors="backslashreplace"))
        pos = end + 1
    fill = block[pos:]
    if fill.strip(b"\0"):
        return strings, "non-zero bytes after the arguments"
    return strings, None


# The console's memory, 24 MiB of MEM1 and 64 MiB of MEM2: no loader on it can take a larger
# file, so nothing here is inflated or received beyond it, whatever a header claims.
LARGEST = 88 << 20
# What a sender may add to a file that large: the headers, a stream a little longer than
# the file it holds, and the argument block.
LARGEST_CONNECTION = LARGEST + (4 << 20)


def inflate(packed, unpacked):
    """Inflates at most one byte past the header's size, and never past the console's
    memory, so a small stream cannot fill this PC's; returns the bytes and what was wrong,
    if anything."""
    if unpacked > LARGEST:
        return b"", "the header claims %d bytes inflated, more than the console's %d MiB could hold" % (
            unpacked, LARGEST >> 20)
    inflater = zlib.decompressobj()
    try:
        payload = inflater.decompress(packed, unpacked + 1)
    except zlib.error as error:
        return b"", "zlib stream does not inflate: %s" % error
    if len(payload) > unpacked:
        return payload, "inflates to more than the %d bytes the header says" % unpacked
    if not inflater.eof:
        return payload, "zlib stream does not inflate: incomplete or truncated stream"
    if inflater.unused_data:
        return payload, "%d bytes after the end of the zlib stream" % len(inflater.unused_data)
    return payload, None


def decode(data, encoding="cp437"):
    """Returns a dict describing one connection's bytes."""
    out = {"bytes": len(data), "problems": []}
    if data[:4] == b"HAXX":
        out["protocol"] = "HBC"
        out["payload"] = b""
        if len(data) >= 6 and (data[4], data[5]) not in ((0, 4), (0, 5)):
            out["problems"].append("HBC header of version %d.%d: the loader knows 0.4 and 0.5" % (data[4], data[5]))
            return out
        header = 16 if data[5:6] == b"\5" else 12
        if len(data) < header:
            out["problems"].append("HBC header cut short: %d of its %d bytes" % (len(data), header))
            return out
        count = struct.unpack(">H", data[6:8])[0]
        out["arguments_announced"] = count
        if data[5] == 4:
            out["protocol"] = "HBC up to 1.0.4"
            size = struct.unpack(">I", data[8:12])[0]
            payload, rest = data[12:12 + size], data[12 + size:]
            out["payload"] = payload
        else:
            out["protocol"] = "HBC 1.0.5+"
            length, unpacked = struct.unpack(">II", data[8:16])
            size = length
            payload, rest = data[16:16 + length], data[16 + length:]
            if unpacked:
                out["compressed_bytes"] = length
                payload, problem = inflate(payload, unpacked)
                if problem:
                    out["problems"].append(problem)
                elif len(payload) != unpacked:
                    out["problems"].append("inflated to %d bytes, header says %d" % (len(payload), unpacked))
            out["payload"] = payload
        if len(data) < header + size:
            out["problems"].append("payload cut short: header says %d bytes, %d followed" % (size, len(data) - header))
        strings, problem = split_block(rest, count, encoding)
        out["name"] = strings[0] if strings else None
        out["arguments"] = strings[1:]
        out["argument_block_bytes"] = len(rest)
        if problem:
            out["problems"].append(problem)
    else:
        out["protocol"] = "Svpe"
        if len(data) < 4:
            out["problems"].append("shorter than the 4-byte header")
            out["payload"] = b""
            return out
        size = struct.unpack(">I", data[:4])[0]
        out["payload"] = data[4:]
        if len(data) - 4 != size:
            out["problems"].append("header says %d bytes, %d followed" % (size, len(data) - 4))
            if data[:3] == b"HAX":
                out["problems"].append("it starts %r, like an HBC header, whose magic is 'HAXX'" % data[:4].decode("latin-1"))
    return out


def describe(record):
    lines = ["connection: %d bytes, %s" % (record["bytes"], record["protocol"])]
    payload = record.get("payload", b"")
    if "compressed_bytes" in record:
        lines.append("  payload: %d bytes compressed, inflated to %d bytes" % (record["compressed_bytes"], len(payload)))
    else:
        lines.append("  payload: %d bytes, sent as they are" % len(payload))
    if payload:
        lines.append("  payload starts: %s" % payload[:16].hex(" "))
    if "name" in record:
        lines.append("  file name: %r" % record["name"])
        # The header counts the arguments; the block holds them (the file name comes first).
        shown = ", ".join(repr(arg) for arg in record["arguments"]) or "none"
        lines.append("  arguments: %s (the header counts %d)" % (shown, record["arguments_announced"]))
    lines.append("  problems: %s" % ("; ".join(record["problems"]) if record["problems"] else "none"))
    return "\n".join(lines)


class CutShort(ConnectionError):
    """The sender reset the connection; `received` bytes had arrived."""

    def __init__(self, received):
        super().__init__("connection reset after %d bytes" % received)
        self.received = received


class TooLong(TimeoutError):
    """The transfer went on past the deadline, or past what the console could hold."""

    def __init__(self, received, why):
        super().__init__("%s after %d bytes" % (why, received))
        self.received = received
        self.why = why


class Idle(TimeoutError):
    """Nothing arrived for the idle time; `received` bytes had arrived before."""

    def __init__(self, received):
        super().__init__("idle after %d bytes" % received)
        self.received = received


def receive(conn, deadline=None):
    """Every byte until the sender closes; with a time-out set on conn, Idle when the
    sender goes quiet for that long; TooLong past the deadline (a time.monotonic() value)
    or past what the console could hold."""
    chunks, received = [], 0
    idle = conn.gettimeout()
    while True:
        if deadline is not None:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TooLong(received, "still sending at the deadline")
            conn.settimeout(left if idle is None else min(idle, left))
        try:
            chunk = conn.recv(1 << 20)
        except socket.timeout:
            if deadline is not None and time.monotonic() >= deadline:
                raise TooLong(received, "still sending at the deadline") from None
            raise Idle(received) from None
        except (ConnectionResetError, ConnectionAbortedError):
            raise CutShort(received) from None
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)
        received += len(chunk)
        if received > LARGEST_CONNECTION:
            raise TooLong(received, "more than the console's %d MiB could hold" % (LARGEST >> 20))


class OneLineParser(argparse.ArgumentParser):
    """Reports a bad option in one line, as every other setup problem is reported."""

    def error(self, message):
        fail(message)


def fail(message):
    print("console_emulator: " + message, file=sys.stderr)
    sys.exit(2)


def listen(port):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        listener.bind(("127.0.0.1", port))
        listener.listen(4)
    except PermissionError:
        fail("not allowed to listen on port %d (ports below 1024 need more rights); choose another" % port)
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            fail("port %d is already in use on 127.0.0.1: another program (or emulator) listens there" % port)
        fail("cannot listen on 127.0.0.1:%d: %s" % (port, e.strerror or e))
    return listener


def first_free_number(folder):
    """The number after the highest payload-N already in the folder: a later session goes
    on numbering and never writes over an earlier one's files."""
    numbers = [int(name[len("payload-"):]) for name in os.listdir(folder)
               if name.startswith("payload-") and name[len("payload-"):].isdigit()]
    return max(numbers, default=0) + 1


def keep(record, number, args):
    """The payload into --save-dir (a new file, never one already there) and the record
    into --json, as asked."""
    payload = record.get("payload", b"")
    if args.save_dir:
        while True:
            path = os.path.join(args.save_dir, "payload-%d" % number)
            try:
                with open(path, "xb") as f:
                    f.write(payload)
                break
            except FileExistsError:
                number += 1
        print("saved as %s" % path, flush=True)
    if args.json:
        plain = {k: v for k, v in record.items() if k != "payload"}
        plain["payload_sha256"] = hashlib.sha256(payload).hexdigest()
        plain["payload_bytes"] = len(payload)
        with open(args.json, "a") as f:
            f.write(json.dumps(plain) + "\n")
    return number


def main():
    # A name the console of this PC cannot show is shown escaped, never the end of the run.
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(errors="backslashreplace")
    parser = OneLineParser(
        description="A stand-in for the console: it waits on this PC for Brantle to send a file, as the "
                    "loader on the console would, and prints what arrived (protocol, sizes, file name, "
                    "arguments). In Brantle set Wii IP to 127.0.0.1 and Port to the port below, then send. "
                    "Ctrl+C ends it.",
        epilog="The options marked (tests) are for Brantle's own tests and scripts.")
    parser.add_argument("--port", type=int, default=4299,
                        help="the TCP port to wait on, as Brantle's Port field says (default 4299)")
    parser.add_argument("--count", type=int, default=0, help="end after this many files (default 0: run until Ctrl+C)")
    parser.add_argument("--encoding", default=default_encoding(),
                        help="the code page of the file name and arguments, as on the PC that sends "
                             "(default here: %(default)s, the OEM code page on Windows)")
    parser.add_argument("--save-dir", help="save each file that arrived (uncompressed) into this folder")
    parser.add_argument("--idle", type=float, default=30,
                        help="give up a connection that sends nothing for this many seconds (default 30), "
                             "so that one stuck sender does not block the next")
    parser.add_argument("--deadline", type=float, default=300,
                        help="give up a transfer still going after this many seconds (default 300), so that "
                             "a sender that drips bytes does not hold the emulator for ever")
    parser.add_argument("--port-file", help="(tests) write the port here once ready")
    parser.add_argument("--json", help="(tests) append one JSON line per file received to this file")
    parser.add_argument("--timeout", type=float, default=0,
                        help="(tests) give up after this many seconds without a connection")
    args = parser.parse_args()
    if not 0 <= args.port <= 65535:
        fail("port %d is out of range: use 1 to 65535 (0 picks a free one)" % args.port)
    if args.count < 0:
        fail("--count %d is negative: give the number of files to receive, or 0 for no limit" % args.count)
    if args.idle <= 0:
        fail("--idle %g is not positive: give the seconds a connection may stay silent" % args.idle)
    if args.deadline <= 0:
        fail("--deadline %g is not positive: give the seconds a transfer may last" % args.deadline)
    if args.timeout < 0:
        fail("--timeout %g is negative: give seconds, or 0 to wait for ever" % args.timeout)
    try:
        # A codec that turns text into text (rot13) or bytes into bytes (zlib) is no code page.
        text_encoding = codecs.lookup(args.encoding)._is_text_encoding
    except LookupError:
        text_encoding = False
    if not text_encoding:
        fail("unknown --encoding %s: give a code page such as cp437, cp850 or cp932" % args.encoding)

    listener = listen(args.port)
    # A blocking accept does not see Ctrl+C on Windows: wait in short slices instead.
    listener.settimeout(0.5)
    port = listener.getsockname()[1]
    try:
        if args.port_file:
            with open(args.port_file + ".tmp", "w") as f:
                f.write(str(port))
            os.replace(args.port_file + ".tmp", args.port_file)
        number = 1
        if args.save_dir:
            os.makedirs(args.save_dir, exist_ok=True)
            # Proves the folder takes files before the first one arrives.
            tempfile.TemporaryFile(dir=args.save_dir).close()
            # Read before the first line says it listens: the folder may go at any time after.
            number = first_free_number(args.save_dir)
        if args.json:
            open(args.json, "a").close()
    except OSError as e:
        fail("cannot write %s: %s" % (e.filename or args.save_dir, e.strerror))
    print("console emulator listening on 127.0.0.1:%d" % port, flush=True)
    print("waiting for Brantle to send; Ctrl+C ends it; a connection silent for %g s is given up" % args.idle,
          flush=True)

    served = 0
    waiting_since = time.monotonic()
    while not args.count or served < args.count:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            if args.timeout and time.monotonic() - waiting_since >= args.timeout:
                print("no connection within %g s" % args.timeout, flush=True)
                sys.exit(1)
            continue
        conn.settimeout(args.idle)
        with conn:
            try:
                data = receive(conn, time.monotonic() + args.deadline)
            except CutShort as cut:
                print("connection reset by the sender after %d bytes: nothing kept, still waiting" % cut.received,
                      flush=True)
                waiting_since = time.monotonic()
                continue
            except TooLong as long:
                print("connection %s: given up, nothing kept, still waiting" % long, flush=True)
                waiting_since = time.monotonic()
                continue
            except Idle as idle:
                print("connection silent for %g s after %d bytes: given up, nothing kept, still waiting"
                      % (args.idle, idle.received), flush=True)
                waiting_since = time.monotonic()
                continue
        served += 1
        record = decode(data, args.encoding)
        print(describe(record), flush=True)
        try:
            number = keep(record, number, args) + 1
        except OSError as e:
            print("cannot write %s: %s; still waiting" % (e.filename, e.strerror), flush=True)
        waiting_since = time.monotonic()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(130)
