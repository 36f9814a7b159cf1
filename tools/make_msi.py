#!/usr/bin/python3
"""Makes Brantle's Windows Installer package for one architecture with Debian's wixl: a
per-user package (no administrator, no elevation prompt) that puts brantle.exe, the
notices, the licence and the guide into %LOCALAPPDATA%\\Programs\\Brantle, a Start menu
entry for each of the program and the guide, a Send To entry and a right-click entry on
.dol and .elf files. A newer version replaces an older one in place; an older one over a
newer is refused. The same inputs give the same bytes: the product and package codes are
derived from the version, the architecture and the files, and the dates are fixed.
(The system's Python, for Debian's python3-olefile.)

  make_msi.py --arch x64|x86 --version 5.0 --files DIR --icon brantle.ico --out OUT.msi

DIR holds brantle.exe, LICENSE.txt, THIRD-PARTY-NOTICES.txt, user-guide.html, dialog.png.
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

FILES = ["brantle.exe", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "user-guide.html", "dialog.png"]
# One upgrade code for both architectures: a newer Brantle of either replaces the older.
UPGRADE_CODE = "{6C1F3B52-8E0A-4F6B-9D2E-4B7A1C5E9F30}"
NAMESPACE = uuid.UUID(UPGRADE_CODE)
# 2026-01-01 00:00 UTC as a FILETIME, as the zips' dates.
FIXED_DATE = (1767225600 + 11644473600) * 10000000
EXTENSIONS = [".dol", ".elf"]

TEMPLATE = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{product}" Name="Brantle" Language="1033" Version="{version}" Manufacturer="Brantle"
           UpgradeCode="{upgrade}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perUser" Description="Brantle {version} ({arch})"
             Comments="Sends homebrew to a Wii"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of Brantle is already installed. Uninstall it first to install this one."/>
    <Media Id="1" Cabinet="brantle.cab" EmbedCab="yes"/>
    <Icon Id="brantle.ico" SourceFile={icon}/>
    <Property Id="ARPPRODUCTICON" Value="brantle.ico"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="LocalAppDataFolder">
        <Directory Id="UserPrograms" Name="Programs">
          <Directory Id="INSTALLDIR" Name="Brantle">
            <Component Id="Program" Guid="{program_component}">
{files}
              <RegistryValue Root="HKCU" Key="Software\\Brantle\\Installer" Name="Program" Type="integer" Value="1" KeyPath="yes"/>
              <RemoveFolder Id="RemoveInstallDir" On="uninstall"/>
            </Component>
          </Directory>
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Component Id="StartMenu" Guid="{menu_component}">
          <Shortcut Id="MenuProgram" Name="Brantle" Target="[INSTALLDIR]brantle.exe" WorkingDirectory="INSTALLDIR"/>
          <Shortcut Id="MenuGuide" Name="Brantle user guide" Target="[INSTALLDIR]user-guide.html" WorkingDirectory="INSTALLDIR"/>
          <RegistryValue Root="HKCU" Key="Software\\Brantle\\Installer" Name="StartMenu" Type="integer" Value="1" KeyPath="yes"/>
        </Component>
      </Directory>
      <Directory Id="SendToFolder">
        <Component Id="SendTo" Guid="{sendto_component}">
          <Shortcut Id="SendToEntry" Name="Brantle (send to console)" Target="[INSTALLDIR]brantle.exe"
                    Arguments="/send /noshow" WorkingDirectory="INSTALLDIR"/>
          <RegistryValue Root="HKCU" Key="Software\\Brantle\\Installer" Name="SendTo" Type="integer" Value="1" KeyPath="yes"/>
        </Component>
      </Directory>
    </Directory>
    <DirectoryRef Id="TARGETDIR">
      <Component Id="RightClick" Guid="{rightclick_component}">
{verbs}
        <RegistryValue Root="HKCU" Key="Software\\Brantle\\Installer" Name="RightClick" Type="integer" Value="1" KeyPath="yes"/>
      </Component>
    </DirectoryRef>
    <Feature Id="Brantle" Level="1">
      <ComponentRef Id="Program"/>
      <ComponentRef Id="StartMenu"/>
      <ComponentRef Id="SendTo"/>
      <ComponentRef Id="RightClick"/>
    </Feature>
  </Product>
</Wix>
"""
VERB = """        <RegistryValue Root="HKCU" Key="Software\\Classes\\SystemFileAssociations\\{ext}\\shell\\Brantle.Send" Type="string"
                       Value="Send to console with Brantle"/>
        <RegistryValue Root="HKCU" Key="Software\\Classes\\SystemFileAssociations\\{ext}\\shell\\Brantle.Send" Name="Icon"
                       Type="string" Value="&quot;[INSTALLDIR]brantle.exe&quot;,0"/>
        <RegistryValue Root="HKCU" Key="Software\\Classes\\SystemFileAssociations\\{ext}\\shell\\Brantle.Send\\command"
                       Type="string" Value="&quot;[INSTALLDIR]brantle.exe&quot; /file &quot;%1&quot; /send /noshow"/>"""


def fail(message):
    print("make_msi: " + message, file=sys.stderr)
    sys.exit(1)


def code(*parts):
    return "{%s}" % str(uuid.uuid5(NAMESPACE, "\0".join(parts))).upper()


def msi_version(version):
    """Windows Installer compares major.minor.build: 5.0 is 5.0.0."""
    parts = (version.split(".") + ["0", "0"])[:3]
    if not all(part.isdigit() for part in parts):
        fail("the version %r is not numbers and dots" % version)
    return ".".join(parts)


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


def main():
    parser = argparse.ArgumentParser(description="Makes Brantle's per-user MSI package")
    parser.add_argument("--arch", choices=["x64", "x86"], required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--files", required=True)
    parser.add_argument("--icon", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    version = msi_version(args.version)
    digest = hashlib.sha256()
    for name in FILES + [args.icon]:
        path = os.path.join(args.files, name) if name in FILES else name
        if not os.path.isfile(path):
            fail("missing %s" % path)
        with open(path, "rb") as f:
            digest.update(f.read())
    product = code("product", version, args.arch)
    package = code("package", version, args.arch, digest.hexdigest())
    exe_version = ".".join((args.version.split(".") + ["0"] * 4)[:4])
    files = "\n".join('              <File Id="f%d" Name="%s" Source=%s/>' % (i, name, quoteattr(name))
                      for i, name in enumerate(FILES))
    wxs = TEMPLATE.format(product=product, version=version, upgrade=UPGRADE_CODE, arch=args.arch,
                          icon=quoteattr("brantle.ico"), files=files,
                          verbs="\n".join(VERB.format(ext=ext) for ext in EXTENSIONS),
                          **{name + "_component": code("component", name, args.arch)
                             for name in ("program", "menu", "sendto", "rightclick")})
    with tempfile.TemporaryDirectory() as work:
        # wixl takes the files by names relative to where it runs.
        for name in FILES:
            shutil.copyfile(os.path.join(args.files, name), os.path.join(work, name))
        shutil.copyfile(args.icon, os.path.join(work, "brantle.ico"))
        # The cabinet keeps each file's time: a fixed one, so the same files give the same bytes.
        for name in FILES:
            os.utime(os.path.join(work, name), (FIXED_DATE // 10000000 - 11644473600,) * 2)
        source = os.path.join(work, "brantle.wxs")
        with open(source, "w", encoding="utf-8") as f:
            f.write(wxs)
        built = os.path.join(work, "brantle.msi")
        done = subprocess.run(["wixl", "-a", args.arch, "-o", built, source], capture_output=True, text=True, cwd=work)
        if done.returncode != 0 or not os.path.isfile(built):
            fail("wixl failed: %s" % (done.stderr.strip().splitlines() or ["no output"])[-1])
        # wixl writes every file unversioned; the program has its version.
        done = subprocess.run(["msibuild", built, "-q", "UPDATE `File` SET `Version` = '%s', `Language` = '1033' "
                               "WHERE `FileName` = 'brantle.exe'" % exe_version], capture_output=True, text=True)
        if done.returncode != 0:
            fail("msibuild failed: %s" % done.stderr.strip())
        fix_summary(built, package)
        shutil.copyfile(built, args.out)
    print("%s: Brantle %s (%s), product %s" % (args.out, version, args.arch, product))


if __name__ == "__main__":
    main()
