#!/usr/bin/env python3
"""Settings saved when the dialog closes are still there after the user's session has
ended: the real brantle.exe in a prefix of its own, its dialog closed as a user closes it,
the Wine server ended (it writes the registry out as a session's end does) and started
again, and the values read back by a new process.

  test_settings_session.py BUILD   (BUILD: a build tree with brantle.exe and launch.exe)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from wine_prefix import SETTINGS_KEY as KEY, OwnPrefix  # noqa: E402


def main():
    build = os.path.abspath(sys.argv[1])
    with OwnPrefix(build, "settings-session") as wine:
        def reg(*args):
            return wine.run("reg", *args, capture_output=True, text=True)

        # A first session: no key yet, the file from the command line, the rest as they start.
        reg("delete", KEY, "/f")
        launch = os.path.join(build, "launcher", "launch.exe")
        program = os.path.join(build, "src", "brantle.exe")
        shown = wine.run(launch, "--watch", program, r'/file "C:\session\boot.dol"', capture_output=True,
                         text=True, timeout=120)
        if shown.stdout.split() != ["dialog"]:
            print("expected the dialog alone, saw %r (exit %d)" % (shown.stdout, shown.returncode))
            return 1

        # The session ends: every process and the server with them; then a new one.
        wine.end_server()
        expected = {"File": r"C:\session\boot.dol", "Ip": "", "Port": "4299", "Protocol": "0x2", "Args": ""}
        found = {}
        for line in reg("query", KEY).stdout.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[0] in expected and parts[1].startswith("REG_"):
                found[parts[0]] = parts[2] if len(parts) == 3 else ""
        failed = 0
        for name, value in expected.items():
            ok = found.get(name) == value
            failed += not ok
            print("%-8s %-22s %s" % (name, found.get(name), "pass" if ok else "FAIL, expected %r" % value))
        print("settings after the session: %d passed, %d failed" % (len(expected) - failed, failed))
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
