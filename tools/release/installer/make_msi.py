#!/usr/bin/python3
"""Makes Brantle's Windows Installer package for one architecture from brantle.wxs with
Debian's wixl: a per-user package (no administrator, no elevation prompt) that puts the
files that ship into %LOCALAPPDATA%\\Programs\\Brantle, a Start menu entry for each of
the program and the guide, a Send To entry and a right-click entry on .dol and .elf
files. Either architecture's installer replaces the other's, or its own, of the same or an
older version; a newer one is never replaced. A shortcut of the same name that the user
made is left alone. The same inputs give the same bytes: the product code comes from the
version and the architecture (and, for --local, from the package), the package code from
the whole package, and the dates are fixed. (The system's Python, for Debian's
python3-olefile.)

  make_msi.py --arch x64|x86 --files DIR --out OUT.msi [--version V] [--local] [--wxs FILE]

DIR holds the files that ship (shipping.py gather); the version is the project's.
"""
import argparse
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid
from xml.sax.saxutils import quoteattr

import olefile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import shipping  # noqa: E402

# One upgrade code for both architectures: they are one product to Windows Installer.
UPGRADE_CODE = "{6C1F3B52-8E0A-4F6B-9D2E-4B7A1C5E9F30}"
NAMESPACE = uuid.UUID(UPGRADE_CODE)
# 2026-01-01 00:00 UTC as a FILETIME, as the zips' dates.
FIXED_DATE = (1767225600 + 11644473600) * 10000000
COMPONENTS = ("Program", "StartMenu", "SendTo", "RightClick", "OpenWith")
# A shortcut the user made under the installer's name: (property, folder, file name).
USER_SHORTCUTS = [("USER_MENU_PROGRAM", "ProgramMenuFolder", "BRANTLE.LNK|Brantle.lnk"),
                  ("USER_MENU_GUIDE", "ProgramMenuFolder", "BRANTL~1.LNK|Brantle user guide.lnk"),
                  ("USER_SENDTO", "SendToFolder", "BRANTL~2.LNK|Brantle (send to console).lnk")]
CONDITIONS = {"StartMenu": "OWN_START_MENU OR NOT (USER_MENU_PROGRAM OR USER_MENU_GUIDE)",
              "SendTo": "OWN_SENDTO OR NOT USER_SENDTO"}


def fail(message):
    print("make_msi: " + message, file=sys.stderr)
    sys.exit(1)


def code(*parts):
    return "{%s}" % str(uuid.uuid5(NAMESPACE, "\0".join(parts))).upper()


def table_edits(version, exe_version):
    """What wixl cannot say, as msibuild queries on the package it made."""
    edits = [
        # wixl writes every file unversioned; the program has its version.
        "UPDATE `File` SET `Version` = '%s', `Language` = '1033' WHERE `FileName` = 'brantle.exe'" % exe_version,
        # wixl drops AllowSameVersionUpgrades: the same version of the other architecture
        # must be replaced too (migrate features 1, maximum included 512). The package's
        # own product code is never a related product.
        # A key column cannot be updated: the row is written anew.
        "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'",
        "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) "
        "VALUES ('%s', '%s', 513, 'WIX_UPGRADE_DETECTED')" % (UPGRADE_CODE, version),
        "CREATE TABLE `DrLocator` (`Signature_` CHAR(72) NOT NULL, `Parent` CHAR(72), `Path` CHAR(255), "
        "`Depth` SHORT PRIMARY KEY `Signature_`, `Parent`, `Path`)",
    ]
    for prop, folder, name in USER_SHORTCUTS:
        edits += ["INSERT INTO `Signature` (`Signature`, `FileName`) VALUES ('%s', '%s')" % (prop, name),
                  "INSERT INTO `DrLocator` (`Signature_`, `Path`, `Depth`) VALUES ('%s', '[%s]', 0)" % (prop, folder),
                  "INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('%s', '%s')" % (prop, prop)]
    # wixl ignores After= and sequences the install location at the end, after the
    # Add/Remove entry is written; it goes right after CostFinalize, where INSTALLDIR is known,
    # and as a plain immediate property setting (51).
    edits += ["UPDATE `InstallExecuteSequence` SET `Sequence` = 1001 WHERE `Action` = 'SetInstallLocation'",
              "UPDATE `CustomAction` SET `Type` = 51 WHERE `Action` = 'SetInstallLocation'"]
    for component, condition in CONDITIONS.items():
        edits.append("UPDATE `Component` SET `Condition` = '%s' WHERE `Component` = '%s'" % (condition, component))
    return edits


def fix_summary(path, package_code):
    """The package code and fixed dates, written into the summary stream in place."""
    ole = olefile.OleFileIO(path, write_mode=True)
    data = bytearray(ole.openstream("\x05SummaryInformation").read())
    section = struct.unpack_from("<I", data, 44)[0]
    _, count = struct.unpack_from("<II", data, section)
    for i in range(count):
        pid, offset = struct.unpack_from("<II", data, section + 8 + 8 * i)
        at = section + offset
        kind = struct.unpack_from("<I", data, at)[0]
        if kind == 64:  # a FILETIME: created, last saved
            struct.pack_into("<Q", data, at + 4, FIXED_DATE)
        elif pid == 9:  # the revision number, which is the package code
            length = struct.unpack_from("<I", data, at + 4)[0]
            new = package_code.encode("ascii")
            if length < len(new):
                fail("unexpected summary stream in %s" % path)
            data[at + 8:at + 8 + len(new)] = new
    ole.write_stream("\x05SummaryInformation", bytes(data))
    ole.close()


def run(command, what, **options):
    done = subprocess.run(command, capture_output=True, text=True, **options)
    if done.returncode != 0:
        said = [line.strip() for line in done.stderr.splitlines() if line.strip() and not line.startswith("**")]
        fail("%s failed: %s" % (what, (said or ["no output"])[-1]))
    return done.stdout


def main():
    parser = argparse.ArgumentParser(description="Makes Brantle's per-user MSI package")
    parser.add_argument("--arch", choices=["x64", "x86"], required=True)
    parser.add_argument("--version", help="the version (the project's by default)")
    parser.add_argument("--files", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--local", action="store_true", help="a package with codes of its own, from a changed tree")
    parser.add_argument("--wxs", default=os.path.join(HERE, "brantle.wxs"))
    args = parser.parse_args()
    # wixl runs in the work folder.
    args.wxs = os.path.abspath(args.wxs)
    try:
        text = shipping.check_version(args.version) if args.version else shipping.version()
    except shipping.Refused as e:
        fail(str(e))
    version, exe_version = shipping.msi_version(text), shipping.file_version(text)
    with tempfile.TemporaryDirectory() as work:
        # wixl takes the files by names relative to where it runs; the cabinet keeps each
        # file's time: a fixed one, so the same files give the same bytes.
        for name in shipping.NAMES:
            source = os.path.join(args.files, name)
            if not os.path.isfile(source):
                fail("missing %s" % source)
            shutil.copyfile(source, os.path.join(work, name))
            os.utime(os.path.join(work, name), (FIXED_DATE // 10000000 - 11644473600,) * 2)
        shutil.copyfile(shipping.ICON, os.path.join(work, "brantle.ico"))
        with open(os.path.join(work, "files.wxi"), "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<Include xmlns="http://schemas.microsoft.com/wix/2006/wi">\n')
            f.writelines('  <File Id="f%d" Name=%s Source=%s/>\n' % (i, quoteattr(name), quoteattr(name))
                         for i, name in enumerate(shipping.NAMES))
            f.write("</Include>\n")
        defines = {"Version": version, "UpgradeCode": UPGRADE_CODE, "Arch": args.arch}
        defines.update({name + "Component": code("component", name, args.arch) for name in COMPONENTS})
        edits = table_edits(version, exe_version)

        # The whole package: its source as wixl reads it, every file, the edits, the tools.
        digest = hashlib.sha256()
        for part in [run(["wixl", "--version"], "wixl"), *edits, *("%s=%s" % item for item in sorted(defines.items()))]:
            digest.update(part.encode() + b"\0")
        for name in [args.wxs] + [os.path.join(work, name) for name in sorted(os.listdir(work))]:
            with open(name, "rb") as f:
                digest.update(f.read() + b"\0")
        content = digest.hexdigest()
        # A local package is a product of its own, which the real one replaces.
        product = code("product", version, args.arch, *(["local", content] if args.local else []))
        defines["ProductCode"] = product

        built = os.path.join(work, "brantle.msi")
        run(["wixl", "-a", args.arch, "-I", work, *(arg for item in sorted(defines.items()) for arg in ("-D", "%s=%s" % item)),
             "-o", built, args.wxs], "wixl", cwd=work)
        for edit in edits:
            run(["msibuild", built, "-q", edit], "msibuild's %s" % edit.split(" (")[0].split(" WHERE")[0])
        fix_summary(built, code("package", product, content))
        shutil.copyfile(built, args.out)
    print("%s: Brantle %s (%s), product %s" % (args.out, version, args.arch, product))


if __name__ == "__main__":
    main()
