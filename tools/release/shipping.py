#!/usr/bin/python3
"""What a release ships and as which version: the one list of files and the one reading of
the version, for tools/release/release, the installer and the tests. The zip and the installer
hold the same files.

  shipping.py version           the version of CMakeLists.txt's project(), checked, with its
                                entry in CHANGELOG.md
  shipping.py gather DIR EXE    every file that ships into DIR (a new folder), EXE as brantle.exe
  shipping.py zip OUT DIR       the zip of the files DIR holds
"""
import os
import re
import shutil
import subprocess
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Each file as the user gets it, and how it is made from the sources: "text" with
# Windows line ends, which Notepad before Windows 10 needs; "page" the guide as HTML for
# readers without a Markdown viewer; "copy" as it is; "program" the exe given.
FILES = [
    ("brantle.exe", None, "program"),
    ("LICENSE.txt", "LICENSE", "text"),
    ("THIRD-PARTY-NOTICES.txt", "THIRD-PARTY-NOTICES.txt", "text"),
    ("user-guide.md", "docs/user-guide.md", "text"),
    ("user-guide.html", "docs/user-guide.md", "page"),
    ("dialog.png", "docs/dialog.png", "copy"),
    ("console_emulator.py", "tools/console_emulator.py", "text"),
]
NAMES = [name for name, _, _ in FILES]
ICON = os.path.join(ROOT, "src", "ui", "brantle.ico")


class Refused(Exception):
    pass


def version(lists=os.path.join(ROOT, "CMakeLists.txt")):
    """MAJOR.MINOR or MAJOR.MINOR.PATCH. A fourth part is refused: Windows Installer
    compares three, so an installer of 5.0.0.1 could never replace one of 5.0.0."""
    with open(lists, encoding="utf-8") as f:
        found = re.search(r"^project\(Brantle VERSION ([^\s)]+)", f.read(), re.M)
    if not found:
        raise Refused("no version in CMakeLists.txt's project()")
    return check_version(found.group(1))


def check_version(text):
    parts = text.split(".")
    if not 2 <= len(parts) <= 4 or not all(part.isdigit() for part in parts):
        raise Refused("the version %s is not MAJOR.MINOR[.PATCH]" % text)
    if len(parts) == 4:
        raise Refused("the version %s has a fourth part, which Windows Installer ignores, so its installer could "
                      "not replace %s; give it three parts" % (text, ".".join(parts[:3])))
    numbers = [int(part) for part in parts] + [0]
    if numbers[0] > 255 or numbers[1] > 255 or numbers[2] > 65535:
        raise Refused("the version %s is over Windows Installer's 255.255.65535" % text)
    return text


def check_changelog(text, changelog=os.path.join(ROOT, "CHANGELOG.md")):
    """A release's entry, "## VERSION", is its text on the release page: none, no release."""
    with open(changelog, encoding="utf-8") as f:
        found = re.search(r"^## %s\s*\n+(.*?)(?=^## |\Z)" % re.escape(text), f.read(), re.M | re.S)
    if not found or not found.group(1).strip():
        raise Refused("CHANGELOG.md has no entry for %s (a heading \"## %s\" and what changed); write it first"
                      % (text, text))
    return text


def msi_version(text):
    """What Windows Installer compares: major.minor.build, 5.0 being 5.0.0."""
    return ".".join((text.split(".") + ["0", "0"])[:3])


def file_version(text):
    """The program's four-part file version, 5.0 being 5.0.0.0."""
    return ".".join((text.split(".") + ["0"] * 4)[:4])


def gather(folder, exe):
    os.makedirs(folder)
    for name, source, how in FILES:
        out = os.path.join(folder, name)
        if how == "program":
            shutil.copyfile(exe, out)
        elif how == "copy":
            shutil.copyfile(os.path.join(ROOT, source), out)
        elif how == "page":
            subprocess.run([os.path.join(ROOT, "tools", "guide", "guide_html.py"), os.path.join(ROOT, source), out],
                           check=True)
        else:
            with open(os.path.join(ROOT, source), "rb") as f:
                text = f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            with open(out, "wb") as f:
                f.write(text)


def make_zip(out, folder):
    # Fixed dates and modes, so that the same files always give the same archive.
    with zipfile.ZipFile(out, "x", zipfile.ZIP_DEFLATED) as archive:
        for name in NAMES:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, name), "rb") as f:
                archive.writestr(info, f.read())


def main(args):
    try:
        if args == ["version"]:
            print(check_changelog(version()))
        elif len(args) == 3 and args[0] == "gather":
            gather(args[1], args[2])
        elif len(args) == 3 and args[0] == "zip":
            make_zip(args[1], args[2])
        else:
            raise Refused("usage: shipping.py version | gather DIR EXE | zip OUT DIR")
    except (Refused, OSError, subprocess.CalledProcessError) as e:
        print("shipping: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
