#!/usr/bin/env python3
"""Where the USB Gecko's ftd2xx.dll is taken from, with the driver installed in the system
folder as FTDI's installer puts it: beside the program first, then the system folder,
never the current directory. The real loading code (gecko_probe.exe) in a prefix of its
own, whose system folder the test may change.

  test_gecko_library_places.py BUILD   (BUILD: a build tree with the tests built)
"""
import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from wine_prefix import OwnPrefix, windows_path  # noqa: E402


def is_64_bit(exe):
    data = open(exe, "rb").read(4096)
    return struct.unpack_from("<H", data, struct.unpack_from("<I", data, 60)[0] + 4)[0] == 0x8664


def main():
    build = os.path.abspath(sys.argv[1])
    tests = os.path.join(build, "tests")
    standin = os.path.join(tests, "ftd2xx.dll")
    probe = os.path.join(tests, "probe-none", "gecko_probe.exe")
    with OwnPrefix(build, "gecko-places") as wine:
        # A 32-bit program's System32 is SysWOW64 on the disk of a 64-bit Windows.
        system = os.path.join(wine.prefix, "drive_c", "windows", "system32" if is_64_bit(probe) else "syswow64")
        installed_dll = "C:\\windows\\system32\\ftd2xx.dll"
        beside = os.path.join(os.path.dirname(wine.prefix), "beside")
        os.makedirs(beside)
        shutil.copy(probe, beside)
        shutil.copy(standin, beside)
        cases = [
            # (what, system folder has it, program, current directory, exit code, the library's path)
            ("installed driver, a stand-in in the current directory", True, probe, tests, 0, installed_dll),
            ("installed driver and one beside the program", True, os.path.join(beside, "gecko_probe.exe"), tests, 0,
             windows_path(os.path.join(beside, "ftd2xx.dll"))),
            ("no driver installed, a stand-in in the current directory", False, probe, tests, 3, ""),
        ]
        failed = 0
        for what, installed, program, current, code, expected in cases:
            if installed:
                shutil.copy(standin, system)
            elif os.path.exists(os.path.join(system, "ftd2xx.dll")):
                os.remove(os.path.join(system, "ftd2xx.dll"))
            done = wine.run(program, cwd=current, capture_output=True, text=True, timeout=60)
            taken = done.stdout.strip()
            ok = done.returncode == code and taken.lower() == expected.lower()
            failed += not ok
            print("%-58s exit %d %s %s" % (what, done.returncode, taken or "(none)",
                                           "pass" if ok else "FAIL, expected %d %s" % (code, expected or "(none)")))
        print("gecko library places: %d passed, %d failed" % (len(cases) - failed, failed))
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
