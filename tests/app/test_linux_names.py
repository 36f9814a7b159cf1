#!/usr/bin/env python3
"""The real brantle.exe under Wine, given Linux names of real Linux files, as a Linux
shell or make hands them over: it sends the file the name means or refuses the line,
never another file. No X display, so each box is a line on standard error.

  test_linux_names.py BUILD
"""
import os
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from console_emulator import decode  # noqa: E402
from one_transfer import OneTransfer  # noqa: E402
from wine_prefix import SETTINGS_KEY, OwnPrefix, windows_path  # noqa: E402

WINE_START = os.path.join(ROOT, "tools", "wine", "start")
UNKNOWN = ("brantle: Not a switch or a file: Brantle does not know this word of its command line: it is none of "
           "/file, /send and /noshow, and no file that Brantle can find. Nothing was sent. %s\n")
ONE_FILE = "brantle: One file at a time: Brantle sends one file at a time. Choose one file and send it, then the next.\n"


def written(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return data


def main():
    build = os.path.abspath(sys.argv[1])
    program = os.path.join(build, "src", "brantle.exe")
    failed = 0
    with OwnPrefix(build, "linux-names") as wine, tempfile.TemporaryDirectory() as folder:
        env = {k: v for k, v in wine.env.items() if k != "DISPLAY"}
        long_file = written(os.path.join(folder, "a rather long file name.dol"), os.urandom(1500))
        short = wine.run("winepath", "-s", windows_path(os.path.join(folder, "a rather long file name.dol")),
                         capture_output=True, text=True).stdout.strip().rsplit("\\", 1)[-1]
        assert "~" in short, short
        # A real file named as the long one's short name.
        twin = written(os.path.join(folder, short), os.urandom(1700))
        written(os.path.join(folder, "sendfiles", "a.dol"), b"sendfiles")
        written(os.path.join(folder, "bs", "a", "b.dol"), b"the other file")
        written(os.path.join(folder, "bs", "a\\b.dol"), b"the file named")
        written(os.path.join(folder, "t.dol"), b"t")
        written(os.path.join(folder, "stored.dol"), b"stored")
        # What each line must do: send the file (its name and bytes), or say one line.
        cases = [
            (["/noshow", os.path.join(folder, "sendfiles", "a.dol")], UNKNOWN % os.path.join(folder, "sendfiles", "a.dol")),
            (["/send", "/noshow", "boot.dol", os.path.join(folder, "sendfiles", "a.dol")], ONE_FILE),
            (["/send", "/noshow", os.path.join(folder, "bs", "a\\b.dol")], UNKNOWN % os.path.join(folder, "bs", "a\\b.dol")),
            (["/send", "/noshow", "bs/a\\b.dol"], UNKNOWN % "bs/a\\b.dol"),
            (["/send", "/noshow", os.path.join(folder, "t.dol.")], UNKNOWN % os.path.join(folder, "t.dol.")),
            (["/send", "/noshow", "T.dol"], UNKNOWN % "T.dol"),
            (["/send", "/noshow", os.path.join(folder, short)], (short, twin)),
            (["/send", "/noshow", short.lower()], UNKNOWN % short.lower()),
            (["/send", "/noshow", os.path.join(folder, short.lower())], UNKNOWN % os.path.join(folder, short.lower())),
            # By its Windows name, as Windows programs hand it over: the file that opens.
            (["/send", "/noshow", windows_path(os.path.join(folder, short.lower()))], (short.lower(), twin)),
            (["/send", "/noshow", os.path.join(folder, "a rather long file name.dol")],
             ("a rather long file name.dol", long_file)),
        ]
        for arguments, expected in cases:
            transfer = OneTransfer(timeout=20)
            wine.store_settings(Ip="127.0.0.1", Port=str(transfer.port), Args="", Protocol=1,
                                File=windows_path(os.path.join(folder, "stored.dol")))
            done = subprocess.run([WINE_START, program, *arguments], cwd=folder, env=env, capture_output=True,
                                  text=True, timeout=120)
            if isinstance(expected, str):
                # Nothing may connect: wake the listener, and whatever it got is a fault.
                socket.create_connection(("127.0.0.1", transfer.port)).close()
                got = transfer.wait()
                sent = got is not None and len(got) > 0
                problems = ["it sent %d bytes" % len(got)] if sent else []
                if done.stderr != expected:
                    problems.append("standard error %r" % done.stderr)
                kept = wine.run("reg", "query", SETTINGS_KEY, "/v", "File", capture_output=True, text=True).stdout
                if windows_path(os.path.join(folder, "stored.dol")) not in kept:
                    problems.append("the stored file was replaced: %r" % kept)
            else:
                got = transfer.wait()
                problems = []
                if got is None:
                    problems.append("nothing arrived; standard error %r" % done.stderr)
                else:
                    received = decode(got)
                    if (received.get("name"), received.get("payload")) != expected:
                        problems.append("%r arrived" % received.get("name"))
            failed += bool(problems)
            print("%-60s %s" % (" ".join(arguments)[-60:], "; ".join(problems) or "pass"))
    print("linux names: %d failed" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
