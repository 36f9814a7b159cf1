#!/usr/bin/env python3
"""A serial line for the tests: a pseudo-terminal whose slave side Wine sees as COM
ports (dosdevices/comN symlinks in a private prefix) and whose master side this bridge
reads. Tests ask it over a loopback control socket what arrived and how the line was set.

  pty_bridge.py start --prefix PREFIX --state FILE --com 3 --com 12   (daemon; prints when ready)
  pty_bridge.py stop --state FILE

Control commands, one line each:
  CLEAR                 forget what arrived, set the line back to 9600 baud   -> OK
  DUMP <bytes> <ms>     wait up to ms for that many bytes                     -> <n>\n then n bytes
  ATTR                  the slave's line settings -> speed=<baud> csize=<bits> parenb=<0|1> cstopb=<0|1>
"""
import argparse
import json
import os
import signal
import socket
import sys
import termios
import threading
import time
import tty

SPEEDS = {getattr(termios, "B%d" % b): b for b in (1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400)}
CSIZES = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}


class Bridge:
    def __init__(self, prefix, coms):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.set_speed(termios.B9600)
        self.name = os.ttyname(self.slave)
        self.links = []
        devices = os.path.join(prefix, "dosdevices")
        os.makedirs(devices, exist_ok=True)
        for com in coms:
            link = os.path.join(devices, "com%d" % com)
            if os.path.lexists(link):
                os.unlink(link)
            os.symlink(self.name, link)
            self.links.append(link)
        self.data = bytearray()
        self.cond = threading.Condition()
        threading.Thread(target=self.read_master, daemon=True).start()

    def set_speed(self, speed):
        attrs = termios.tcgetattr(self.slave)
        attrs[4] = attrs[5] = speed
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)

    def read_master(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                time.sleep(0.01)
                continue
            with self.cond:
                self.data.extend(chunk)
                self.cond.notify_all()

    def attributes(self):
        attrs = termios.tcgetattr(self.slave)
        cflag = attrs[2]
        return "speed=%d csize=%d parenb=%d cstopb=%d" % (
            SPEEDS.get(attrs[4], -1), CSIZES.get(cflag & termios.CSIZE, -1),
            1 if cflag & termios.PARENB else 0, 1 if cflag & termios.CSTOPB else 0)

    def serve(self, conn):
        reader = conn.makefile("rb")
        for line in reader:
            words = line.decode().split()
            if not words:
                continue
            if words[0] == "CLEAR":
                with self.cond:
                    self.data.clear()
                self.set_speed(termios.B9600)
                conn.sendall(b"OK\n")
            elif words[0] == "DUMP":
                want, wait_ms = int(words[1]), int(words[2])
                deadline = time.monotonic() + wait_ms / 1000.0
                with self.cond:
                    while len(self.data) < want and time.monotonic() < deadline:
                        self.cond.wait(max(0.0, deadline - time.monotonic()))
                    payload = bytes(self.data)
                conn.sendall(b"%d\n" % len(payload) + payload)
            elif words[0] == "ATTR":
                conn.sendall(self.attributes().encode() + b"\n")
            else:
                conn.sendall(b"ERROR\n")
        conn.close()


def start(args):
    read_end, write_end = os.pipe()
    if os.fork() != 0:
        os.close(write_end)
        ready = os.read(read_end, 4096).decode()
        if not ready.startswith("ready"):
            sys.exit("pty_bridge: could not start: " + ready)
        print("pty_bridge:", ready.strip())
        return
    os.close(read_end)
    os.setsid()
    if os.fork() != 0:
        os._exit(0)
    try:
        bridge = Bridge(args.prefix, args.com)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        port = listener.getsockname()[1]
        with open(args.state, "w") as state:
            json.dump({"pid": os.getpid(), "port": port, "pty": bridge.name, "links": bridge.links}, state)
        os.write(write_end, ("ready on port %d, %s as COM %s" % (port, bridge.name, args.com)).encode())
        os.close(write_end)
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        # Ends on its own after an hour, should nobody stop it.
        signal.alarm(3600)
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=bridge.serve, args=(conn,), daemon=True).start()
    except Exception as error:  # report to the waiting parent
        os.write(write_end, ("error: %s" % error).encode())
        os._exit(1)


def stop(args):
    try:
        with open(args.state) as state:
            info = json.load(state)
    except (OSError, ValueError):
        return
    # Only the bridge that wrote the state: a bridge that already ended may have left its
    # process number to another program by now.
    try:
        with open("/proc/%d/cmdline" % info["pid"], "rb") as f:
            ours = b"pty_bridge.py" in f.read()
    except OSError:
        ours = False
    if ours:
        try:
            os.kill(info["pid"], signal.SIGTERM)
        except ProcessLookupError:
            pass
    for link in info.get("links", []):
        if os.path.islink(link):
            os.unlink(link)
    os.unlink(args.state)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("action", choices=["start", "stop"])
    parser.add_argument("--prefix")
    parser.add_argument("--state", required=True)
    parser.add_argument("--com", type=int, action="append", default=[])
    args = parser.parse_args()
    if args.action == "start":
        if not args.prefix or not args.com:
            parser.error("start needs --prefix and at least one --com")
        stop(args)
        start(args)
    else:
        stop(args)


if __name__ == "__main__":
    main()
