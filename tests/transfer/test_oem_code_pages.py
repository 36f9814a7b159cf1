#!/usr/bin/env python3
"""The argument block under the multi-byte OEM code pages (932, 936, 949, 950): the real
brantle.exe sends a file with a non-ASCII name and non-ASCII arguments, with Wine's code
page taken from the locale, to a receiver on loopback. The block must hold the name and
every argument the header announces, whole and each ending in a zero byte, within the
block's length.

  test_oem_code_pages.py BUILD
"""
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from one_transfer import OneTransfer  # noqa: E402
from wine_prefix import OwnPrefix, windows_path  # noqa: E402

# locale, OEM code page, Python's codec for it, file name, Args text and the arguments in it
CASES = [
    ("ja_JP", 932, "cp932", "ブート.dol", '-v 日本語 "テ スト" x', ["-v", "日本語", "テ スト", "x"]),
    ("zh_CN", 936, "gbk", "程序.dol", '中文 "参 数" -q', ["中文", "参 数", "-q"]),
    ("ko_KR", 949, "cp949", "프로그램.dol", '한국어 -v "인 자"', ["한국어", "-v", "인 자"]),
    ("zh_TW", 950, "cp950", "程式.dol", '"繁 體" 中文 z', ["繁 體", "中文", "z"]),
]


def check(case, wire, content):
    _, _, codec, name, args, expected = case
    problems = []
    if wire[:4] != b"HAXX" or len(wire) < 12 + len(content):
        return ["no HBC header and file: %r" % wire[:16]]
    count = struct.unpack(">H", wire[6:8])[0]
    if count != len(expected):
        problems.append("the header announces %d arguments, not %d" % (count, len(expected)))
    block = wire[12 + len(content):]
    # One byte per character would not hold these texts: the block takes their bytes.
    length = len(args.encode(codec)) + len(name.encode(codec)) + 2
    if len(block) != length:
        problems.append("block of %d bytes, not %d" % (len(block), length))
    position = 0
    for index, text in enumerate([name] + expected):
        end = block.find(b"\0", position)
        if end < 0:
            problems.append("string %d has no zero byte within the block" % index)
            break
        try:
            got = block[position:end].decode(codec)
        except UnicodeDecodeError:
            problems.append("string %d is no whole text in %s: %r" % (index, codec, block[position:end]))
            got = None
        if got is not None and got != text:
            problems.append("string %d is %r, not %r" % (index, got, text))
        position = end + 1
    return problems


def main():
    build = os.path.abspath(sys.argv[1])
    locales = os.path.join(build, "locales")
    os.makedirs(locales, exist_ok=True)
    for case in CASES:
        if not os.path.isdir(os.path.join(locales, case[0] + ".UTF-8")):
            subprocess.run(["localedef", "-i", case[0], "-f", "UTF-8", os.path.join(locales, case[0] + ".UTF-8")],
                           check=True)
    failed = 0
    with OwnPrefix(build, "oem-code-pages") as wine:
        program = os.path.join(build, "src", "brantle.exe")
        # It hands the command line over as written, answers any box and closes the dialog.
        launch = os.path.join(build, "launcher", "launch.exe")
        folder = os.path.join(build, "oem-code-pages")
        content = os.urandom(3000)
        for case in CASES:
            locale, code_page, _, name, args, _ = case
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(content)
            transfer = OneTransfer()
            env = dict(wine.env, LOCPATH=locales, LC_ALL=locale + ".UTF-8")
            wine.store_settings(env=env, Ip="127.0.0.1", Port=str(transfer.port), Protocol=1, Args=args)
            shown = wine.run(launch, "--watch", program, '/file "%s" /send /noshow' % windows_path(path), env=env,
                             capture_output=True, timeout=120)
            wire = transfer.wait() or b""
            problems = ["exit code %d" % shown.returncode] if shown.returncode else []
            problems += ["shown: " + line for line in shown.stdout.decode(errors="replace").splitlines() if line]
            problems += check(case, wire, content)
            failed += bool(problems)
            print("%-6s %d  %s" % (locale, code_page, "; ".join(problems) or "pass"))
    print("OEM code pages: %d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
