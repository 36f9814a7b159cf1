#!/usr/bin/env python3
"""The real brantle.exe under Wine with no X display, as over ssh or in CI: a box that
cannot be shown goes to standard error as one line, the exit code stays 0, and a silent
success prints nothing. The same with Wine's null graphics driver, where a display is
there but no window can be seen, and the window itself must not wait unseen either. Both
architectures' programs, in a prefix of the test's own.

  test_no_display.py BUILD
"""
import os
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
from one_transfer import OneTransfer  # noqa: E402
from wine_prefix import OwnPrefix  # noqa: E402

WINE_START = os.path.join(ROOT, "tools", "wine", "start")
CONNECT_FAILED = "brantle: Aw, crap: connect() failed! You sure that's the right ip address?"
UNKNOWN = ("brantle: Not a switch or a file: Brantle does not know this word of its command line: it is none of "
           "/file, /send and /noshow, and no file that Brantle can find. Nothing was sent. /Nope")


def refused_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    build = os.path.abspath(sys.argv[1])
    program = os.path.join(build, "src", "brantle.exe")
    failed = 0
    with OwnPrefix(build, "no-display") as wine, tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "boot.dol"), "wb") as f:
            f.write(os.urandom(2000))
        no_x = {k: v for k, v in wine.env.items() if k != "DISPLAY"}
        for driver, env in (("no X", no_x), ("null driver", wine.env)):
            if driver == "null driver":
                wine.run("reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics", "/d", "null", "/f",
                         capture_output=True, check=True)
                # The driver is chosen when the session starts.
                wine.end_server()
            transfer = OneTransfer(timeout=20)
            cases = [("a refused connection", refused_port(), ["/send", "/noshow", "boot.dol"], CONNECT_FAILED + "\n"),
                     ("a word that is no switch", refused_port(), ["/send", "/noshow", "/Nope"], UNKNOWN + "\n"),
                     ("a silent success", transfer.port, ["/send", "/noshow", "boot.dol"], ""),
                     ("the window", refused_port(), [], "")]
            for what, port, arguments, expected in cases:
                wine.store_settings(Ip="127.0.0.1", Port=str(port), Args="", Protocol=1)
                problems = []
                try:
                    done = subprocess.run([WINE_START, program, *arguments], cwd=folder, env=env, capture_output=True,
                                          text=True, timeout=60)
                except subprocess.TimeoutExpired:
                    problems.append("still waiting after 60 s")
                else:
                    if done.returncode != 0:
                        problems.append("exit code %d" % done.returncode)
                    if done.stderr != expected:
                        problems.append("standard error %r" % done.stderr)
                failed += bool(problems)
                print("%-12s %-26s %s" % (driver, what, "; ".join(problems) or "pass"))
            if transfer.wait() is None:
                print("%s: the silent success sent nothing" % driver)
                failed += 1
    print("no display: %d failed" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
