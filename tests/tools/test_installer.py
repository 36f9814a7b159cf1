"""The installers under Wine's msiexec, in a prefix of the test's own, for each
architecture: a quiet install puts every file, shortcut, registry value and the Add/Remove
entry where they belong; the right-click entry and the Send To shortcut, replayed as
Explorer starts them (Explorer does not run here), deliver the exact bytes of files whose
names have blanks and &;,=^; a newer version replaces the older in place, the same version
again makes no second entry, an older one is refused; uninstalling leaves nothing but the
user's settings and a file the user put into the program's folder. Wine runs everything as
an administrator, so that no elevation is asked for shows only in the package's summary
(word count 10, no ALLUSERS)."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path[:0] = [os.path.join(ROOT, "tests", "support"), os.path.join(ROOT, "tools")]
from one_transfer import OneTransfer  # noqa: E402
from console_emulator import decode  # noqa: E402
from wine_prefix import SETTINGS_KEY, OwnPrefix, windows_path  # noqa: E402

FILES = ["brantle.exe", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "user-guide.html", "dialog.png"]
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
VERB = r"HKCU\Software\Classes\SystemFileAssociations\%s\shell\Brantle.Send"


def project_version():
    lists = read(os.path.join(ROOT, "CMakeLists.txt")).decode()
    return re.search(r"project\(Brantle VERSION ([0-9.]+)", lists).group(1)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def msi_version(version):
    return ".".join((version.split(".") + ["0", "0"])[:3])


def read_lnk(path):
    """A shell link's target, arguments and working folder (MS-SHLLINK)."""
    data = read(path)
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & 0x01:  # a target ID list
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & 0x02:  # link info, with the target's local path
        size, header = struct.unpack_from("<II", data, at)
        base = struct.unpack_from("<I", data, at + 16)[0]
        target = data[at + base:data.index(b"\0", at + base)].decode("mbcs" if os.name == "nt" else "latin-1")
        at += size
    strings = {}
    unicode = flags & 0x80
    for bit, name in ((0x04, "name"), (0x08, "relative"), (0x10, "folder"), (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if unicode else 1
            raw = data[at + 2:at + 2 + count * width]
            # Wine counts the terminator too.
            strings[name] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            at += 2 + count * width
    return target, strings.get("arguments", ""), strings.get("folder", "")


class Package:
    def __init__(self, work, arch, version):
        files = os.path.join(work, "files-" + arch)
        if not os.path.isdir(files):
            os.makedirs(files)
            shutil.copy(os.path.join(ROOT, "build", arch, "src", "brantle.exe"), files)
            shutil.copy(os.path.join(ROOT, "LICENSE"), os.path.join(files, "LICENSE.txt"))
            shutil.copy(os.path.join(ROOT, "THIRD-PARTY-NOTICES.txt"), files)
            shutil.copy(os.path.join(ROOT, "docs", "dialog.png"), files)
            subprocess.run([os.path.join(ROOT, "tools", "guide_html.py"), os.path.join(ROOT, "docs", "user-guide.md"),
                            os.path.join(files, "user-guide.html")], check=True)
        self.files = files
        self.version = version
        self.path = os.path.join(work, "brantle-%s-%s.msi" % (version, arch))
        subprocess.run([os.path.join(ROOT, "tools", "make_msi.py"), "--arch", arch, "--version", version, "--files",
                        files, "--icon", os.path.join(ROOT, "src", "ui", "brantle.ico"), "--out", self.path],
                       check=True, capture_output=True)


class Installer(unittest.TestCase):
    def msiexec(self, wine, *args):
        """msiexec's whole exit code, read through cmd: Wine cuts a process's to 8 bits."""
        done = wine.run("cmd", "/v:on", "/c", "start /wait msiexec %s & echo code=!ERRORLEVEL!" % " ".join(args),
                        capture_output=True, text=True, timeout=300)
        found = re.search(r"code=(\d+)", done.stdout)
        self.assertIsNotNone(found, done.stdout + done.stderr)
        return int(found.group(1))

    def reg(self, wine, *args):
        return wine.run("reg", *args, capture_output=True, text=True).stdout

    def value(self, wine, key, name=None, view=None):
        out = self.reg(wine, "query", key, *(["/v", name] if name else ["/ve"]), *([view] if view else []))
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_") and parts[0] == (name or "(Default)"):
                return parts[2] if len(parts) == 3 else ""
        return None

    def entries(self, wine, view):
        """The Add/Remove entries named Brantle, with their versions."""
        out = self.reg(wine, "query", UNINSTALL, "/s", view)
        found, key = [], None
        for line in out.splitlines():
            if line.startswith("HKEY_"):
                key = line
            parts = line.strip().split(None, 2)
            if len(parts) == 3 and parts[0] == "DisplayName" and parts[2] == "Brantle":
                found.append(key)
        return [(key, self.value(wine, key, "DisplayVersion", view)) for key in found]

    def replay(self, wine, content, *command):
        """Runs a command in the prefix and returns what arrived at the receiver."""
        transfer = OneTransfer()
        wine.store_settings(Ip="127.0.0.1", Port=str(transfer.port), Args="-v", Protocol=1)
        done = wine.run(*command, capture_output=True, text=True, timeout=120)
        shown = [line for line in done.stdout.splitlines() if line.startswith(("box:", "dialog"))]
        self.assertEqual(shown, [], command)
        arrived = transfer.wait()
        self.assertIsNotNone(arrived, command)
        record = decode(arrived)
        self.assertEqual(record["payload"], content, command)
        self.assertEqual(record["problems"], [], command)
        return record

    def test_install_upgrade_refuse_and_uninstall(self):
        version = project_version()
        major, minor = (int(part) for part in (version + ".0").split(".")[:2])
        for arch in os.environ.get("BRANTLE_ARCHES", "x64 x86").split():
            with self.subTest(arch=arch), tempfile.TemporaryDirectory() as work:
                self.check_arch(arch, work, version, "%d.%d.1" % (major, minor), "%d.%d" % (major - 1, minor))

    def check_arch(self, arch, work, version, newer_version, older_version):
        build = os.path.join(ROOT, "build", arch)
        view = "/reg:64" if arch == "x64" else "/reg:32"
        current, newer, older = (Package(work, arch, v) for v in (version, newer_version, older_version))
        summary = subprocess.run(["msiinfo", "suminfo", current.path], capture_output=True, text=True).stdout
        self.assertIn("Source: 10 (a)", summary, "word count 10: compressed, no elevation")
        properties = subprocess.run(["msiinfo", "export", current.path, "Property"], capture_output=True,
                                    text=True).stdout
        self.assertNotIn("ALLUSERS", properties)
        # wixl writes files unversioned; the program's version is set after it.
        table = subprocess.run(["msiinfo", "export", current.path, "File"], capture_output=True, text=True).stdout
        exe_row = [line.split("\t") for line in table.splitlines() if "\tbrantle.exe\t" in line]
        self.assertEqual([row[4] for row in exe_row], [".".join((version.split(".") + ["0"] * 4)[:4])])

        with OwnPrefix(os.path.join(ROOT, "build", "installer-tests"), arch) as wine:
            users = os.path.join(wine.prefix, "drive_c", "users")
            user_name = [entry for entry in os.listdir(users) if entry.lower() != "public"][0]
            user = os.path.join(users, user_name)
            folder = os.path.join(user, "AppData", "Local", "Programs", "Brantle")
            roaming = os.path.join(user, "AppData", "Roaming", "Microsoft", "Windows")
            links = {"Brantle": os.path.join(roaming, "Start Menu", "Programs", "Brantle.lnk"),
                     "guide": os.path.join(roaming, "Start Menu", "Programs", "Brantle user guide.lnk"),
                     "sendto": os.path.join(roaming, "SendTo", "Brantle (send to console).lnk")}
            installed_exe = r"C:\users\%s\AppData\Local\Programs\Brantle\brantle.exe" % user_name
            wine.store_settings(File=r"C:\kept.dol", Ip="192.168.1.30", Port="4299", Args="", Protocol=2)

            self.assertEqual(self.msiexec(wine, "/i", windows_path(current.path), "/qn"), 0)
            self.assertEqual(sorted(os.listdir(folder)), sorted(FILES))
            for name in FILES:
                self.assertEqual(read(os.path.join(folder, name)), read(os.path.join(current.files, name)), name)
            self.assertEqual(read_lnk(links["Brantle"])[0].lower(), installed_exe.lower())
            self.assertTrue(read_lnk(links["guide"])[0].lower().endswith("\\user-guide.html"))
            target, arguments, working = read_lnk(links["sendto"])
            self.assertEqual((target.lower(), arguments, working.lower().rstrip("\\")),
                             (installed_exe.lower(), "/send /noshow", installed_exe.lower().rsplit("\\", 1)[0]))
            for ext in (".dol", ".elf"):
                self.assertEqual(self.value(wine, VERB % ext), "Send to console with Brantle")
                self.assertEqual(self.value(wine, VERB % ext, "Icon"), '"%s",0' % installed_exe)
                self.assertEqual(self.value(wine, VERB % ext + r"\command"),
                                 '"%s" /file "%%1" /send /noshow' % installed_exe)
            self.assertEqual([v for _, v in self.entries(wine, view)], [msi_version(version)])

            # The entries as Explorer starts them, with names cmd would have misread.
            projects = os.path.join(work, "my projects & co")
            os.makedirs(projects)
            for name in ("boot loader.dol", "a&b;c,d=e^f.elf"):
                content = os.urandom(3000)
                path = os.path.join(projects, name)
                with open(path, "wb") as f:
                    f.write(content)
                # The right-click entry's command, with the file for %1; launch.exe answers
                # any box, so a failure ends.
                command = self.value(wine, VERB % os.path.splitext(name)[1] + r"\command")
                program, rest = re.fullmatch(r'"([^"]+)" (.*)', command).groups()
                launch = os.path.join(build, "launcher", "launch.exe")
                record = self.replay(wine, content, launch, "--watch", program, rest.replace("%1", windows_path(path)))
                self.assertEqual(record["name"], name)
                # The Send To shortcut, started with the file as its argument.
                sendto = r"C:\users\%s\AppData\Roaming\Microsoft\Windows\SendTo\Brantle (send to console).lnk" % user_name
                record = self.replay(wine, content, "start", "/wait", sendto, windows_path(path))
                self.assertEqual(record["name"], name)

            # A driver the user put beside the program (see the guide) outlives upgrades.
            with open(os.path.join(folder, "ftd2xx.dll"), "wb") as f:
                f.write(b"the user's own")

            self.assertEqual(self.msiexec(wine, "/i", windows_path(newer.path), "/qn"), 0)
            self.assertEqual([v for _, v in self.entries(wine, view)], [newer_version])
            self.assertEqual(sorted(os.listdir(folder)), sorted(FILES + ["ftd2xx.dll"]))
            self.assertEqual(self.msiexec(wine, "/i", windows_path(newer.path), "/qn"), 0)
            self.assertEqual(len(self.entries(wine, view)), 1, "the same version again makes no second entry")
            self.assertIn(self.msiexec(wine, "/i", windows_path(older.path), "/qn"), (1638, 1603))
            self.assertEqual([v for _, v in self.entries(wine, view)], [newer_version])

            self.assertEqual(self.msiexec(wine, "/x", windows_path(newer.path), "/qn"), 0)
            self.assertEqual(self.entries(wine, view), [])
            self.assertEqual(os.listdir(folder), ["ftd2xx.dll"], "only the user's file is left")
            for link in links.values():
                self.assertFalse(os.path.exists(link), link)
            for ext in (".dol", ".elf"):
                self.assertIsNone(self.value(wine, VERB % ext + r"\command"))
            gone = wine.run("reg", "query", r"HKCU\Software\Brantle", capture_output=True, text=True)
            self.assertNotEqual(gone.returncode, 0, "the installer's own key is gone: " + gone.stdout)
            self.assertEqual(self.value(wine, SETTINGS_KEY, "File"), r"C:\kept.dol", "the settings stay")


if __name__ == "__main__":
    unittest.main()
