"""The installers, read as tables and run under Wine's msiexec. The tables: no elevation
(word count 10, no ALLUSERS: Wine runs everything as an administrator, so only the
summary shows it), the program's version, the Upgrade rows that let either architecture
replace the other of the same version (wixl drops what would say it), the user's own
shortcuts searched for, and codes that follow the package. Under msiexec, both
architectures in one prefix: a quiet install puts every file, shortcut, registry value and
the Add/Remove entry where they belong; the right-click entry and the Send To shortcut,
replayed as Explorer starts them (Explorer does not run here), deliver the exact bytes of
files whose names have blanks and &;,=^; each architecture replaces the other at the same
and at a newer version, a local build is replaced by the real one, the same package again
makes no second entry, an older one of either is refused; uninstalling leaves nothing but
the user's settings, a file the user put into the program's folder, and shortcuts of the
installer's names that the user made, which it never touches."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path[:0] = [os.path.join(ROOT, "tests", "support"), os.path.join(ROOT, "tools"), os.path.join(ROOT, "tools", "release")]
from one_transfer import OneTransfer  # noqa: E402
from console_emulator import decode  # noqa: E402
from wine_prefix import SETTINGS_KEY, OwnPrefix, windows_path  # noqa: E402
import shipping  # noqa: E402

MAKE_MSI = os.path.join(ROOT, "tools", "release", "installer", "make_msi.py")
UPGRADE_CODE = "{6C1F3B52-8E0A-4F6B-9D2E-4B7A1C5E9F30}"
MACHINE = {"x64": 0x8664, "x86": 0x14C}
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
VERB = r"HKCU\Software\Classes\SystemFileAssociations\%s\shell\Brantle.Send"
OPEN_WITH = r"HKCU\Software\Classes\%s\OpenWithProgids"
PROGID = r"HKCU\Software\Classes\Brantle.Program"


def read(path):
    with open(path, "rb") as f:
        return f.read()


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


def machine(path):
    data = read(path)
    return struct.unpack_from("<H", data, struct.unpack_from("<I", data, 60)[0] + 4)[0]


def table(msi, name):
    """The rows of one of the package's tables, as lists of texts."""
    done = subprocess.run(["msiinfo", "export", msi, name], capture_output=True, text=True, check=True)
    return [line.split("\t") for line in done.stdout.splitlines()[3:]]


def package_code(msi):
    summary = subprocess.run(["msiinfo", "suminfo", msi], capture_output=True, text=True, check=True).stdout
    return re.search(r"Revision number \(UUID\): (\S+)", summary).group(1)


class Package:
    """An installer of the files that ship, with the exe of the test build of `arch`."""

    def __init__(self, work, arch, version, *options, exe=None):
        files = os.path.join(work, "files-%s-%d" % (arch, len(os.listdir(work))))
        shipping.gather(files, exe or os.path.join(ROOT, "build", arch, "src", "brantle.exe"))
        self.files, self.version, self.arch = files, version, arch
        self.path = os.path.join(work, "brantle-%s-%s-%d.msi" % (version, arch, len(os.listdir(work))))
        self.made = subprocess.run([MAKE_MSI, "--arch", arch, "--version", version, "--files", files, "--out",
                                    self.path, *options], capture_output=True, text=True)
        assert self.made.returncode == 0, self.made.stderr


class Tables(unittest.TestCase):
    def test_the_tables_say_what_wixl_cannot(self):
        version = shipping.version()
        with tempfile.TemporaryDirectory() as work:
            for arch in ("x64", "x86"):
                msi = Package(work, arch, version).path
                with self.subTest(arch=arch):
                    summary = subprocess.run(["msiinfo", "suminfo", msi], capture_output=True, text=True).stdout
                    self.assertIn("Source: 10 (a)", summary, "word count 10: compressed, no elevation")
                    self.assertNotIn("ALLUSERS", [row[0] for row in table(msi, "Property")])
                    self.assertEqual([row[4] for row in table(msi, "File") if row[2] == "brantle.exe"],
                                     [shipping.file_version(version)])
                    # Older and the same version replaced (513: migrate features, maximum
                    # included), newer only detected (2) and refused by the launch condition.
                    same = shipping.msi_version(version)
                    self.assertEqual(sorted(table(msi, "Upgrade")),
                                     sorted([[UPGRADE_CODE, "", same, "", "513", "", "WIX_UPGRADE_DETECTED"],
                                             [UPGRADE_CODE, same, "", "", "2", "", "WIX_DOWNGRADE_DETECTED"]]))
                    self.assertEqual([row[0] for row in table(msi, "LaunchCondition")], ["NOT WIX_DOWNGRADE_DETECTED"])
                    conditions = {row[0]: row[4] for row in table(msi, "Component")}
                    self.assertEqual((conditions["SendTo"], conditions["StartMenu"], conditions["Program"]),
                                     ("OWN_SENDTO OR NOT USER_SENDTO",
                                      "OWN_START_MENU OR NOT (USER_MENU_PROGRAM OR USER_MENU_GUIDE)", ""))
                    # The Add/Remove entry: the install location set before it is written, no Change.
                    self.assertIn(["ARPNOMODIFY", "1"], table(msi, "Property"))
                    self.assertIn(["SetInstallLocation", "51", "ARPINSTALLLOCATION", "[INSTALLDIR]", ""],
                                  table(msi, "CustomAction"))
                    sequence = {row[0]: int(row[2]) for row in table(msi, "InstallExecuteSequence")}
                    self.assertLess(sequence["CostFinalize"], sequence["SetInstallLocation"])
                    self.assertLess(sequence["SetInstallLocation"], sequence["RegisterProduct"])
                    searched = {row[0]: row[2] for row in table(msi, "DrLocator")}
                    self.assertEqual(searched, {"USER_SENDTO": "[SendToFolder]", "USER_MENU_PROGRAM": "[ProgramMenuFolder]",
                                                "USER_MENU_GUIDE": "[ProgramMenuFolder]"})

    def test_the_codes_follow_the_package(self):
        version = shipping.version()
        with tempfile.TemporaryDirectory() as work:
            first, again = Package(work, "x64", version), Package(work, "x64", version)
            self.assertEqual(read(first.path), read(again.path), "the same inputs give the same bytes")
            product = lambda msi: [row[1] for row in table(msi, "Property") if row[0] == "ProductCode"][0]  # noqa
            # The source changed (the Send To arguments), or one file of the package.
            wxs = os.path.join(work, "changed.wxs")
            with open(os.path.join(ROOT, "tools", "release", "installer", "brantle.wxs")) as f:
                source = f.read()
            with open(wxs, "w") as f:
                f.write(source.replace('Arguments="/send /noshow"', 'Arguments="/send"'))
            changed = Package(work, "x64", version, "--wxs", wxs)
            other_exe = os.path.join(work, "other.exe")
            with open(other_exe, "wb") as f:
                f.write(read(os.path.join(ROOT, "build", "x64", "src", "brantle.exe")) + b"\0")
            other_file = Package(work, "x64", version, exe=other_exe)
            local, local_again = (Package(work, "x64", version, "--local", exe=exe) for exe in (None, other_exe))
            codes = [package_code(p.path) for p in (first, changed, other_file, local, local_again)]
            self.assertEqual(len(set(codes)), 5, codes)
            self.assertEqual(product(changed.path), product(first.path), "a change in the files is an upgrade")
            products = {product(p.path) for p in (first, local, local_again)}
            self.assertEqual(len(products), 3, "each local package is a product of its own")
            self.assertNotEqual(product(first.path), product(Package(work, "x86", version).path))
            # Another version is another product of the one upgrade family, with the same
            # components.
            major, minor, patch = (int(part) for part in shipping.msi_version(version).split("."))
            later = Package(work, "x64", "%d.%d.%d" % (major, minor, patch + 1))
            self.assertNotEqual(product(later.path), product(first.path))
            self.assertNotEqual(package_code(later.path), package_code(first.path))
            upgrade = lambda msi: [row[1] for row in table(msi, "Property") if row[0] == "UpgradeCode"][0]  # noqa
            self.assertEqual(upgrade(later.path), upgrade(first.path))
            components = lambda msi: sorted((row[0], row[1]) for row in table(msi, "Component"))  # noqa
            self.assertEqual(components(later.path), components(first.path))
            refused = subprocess.run([MAKE_MSI, "--arch", "x64", "--version", "5.0.0.1", "--files", first.files,
                                      "--out", os.path.join(work, "four.msi")], capture_output=True, text=True)
            self.assertEqual(refused.returncode, 1)
            self.assertEqual(len(refused.stderr.strip().splitlines()), 1, refused.stderr)
            self.assertIn("has a fourth part", refused.stderr)
            self.assertFalse(os.path.exists(os.path.join(work, "four.msi")))

    def test_a_package_that_cannot_be_made_is_refused_in_one_line(self):
        with tempfile.TemporaryDirectory() as work:
            files = Package(work, "x64", shipping.version()).files
            with open(os.path.join(ROOT, "tools", "release", "installer", "brantle.wxs")) as f:
                source = f.read()
            broken = {"unparsable.wxs": source.replace("</Product>", ""),
                      # A search of the name make_msi adds: msibuild's insert of it fails.
                      "clashing.wxs": source.replace('<Property Id="OWN_SENDTO">', '<Property Id="USER_SENDTO">'
                                                     '<RegistrySearch Id="USER_SENDTO" Root="HKCU" Key="Software" '
                                                     'Name="x" Type="raw"/></Property>\n    <Property Id="OWN_SENDTO">')}
            short = os.path.join(work, "short")
            shutil.copytree(files, short)
            os.remove(os.path.join(short, "dialog.png"))
            cases = [(["--wxs", name], files, words) for name, words in
                     (("unparsable.wxs", "wixl failed"), ("clashing.wxs", "msibuild's INSERT INTO `AppSearch` failed"))]
            cases.append(([], short, "missing %s" % os.path.join(short, "dialog.png")))
            for name, text in broken.items():
                with open(os.path.join(work, name), "w") as f:
                    f.write(text)
            for options, folder, words in cases:
                with self.subTest(words=words):
                    out = os.path.join(work, "refused.msi")
                    done = subprocess.run([MAKE_MSI, "--arch", "x64", "--files", folder, "--out", out,
                                           *[os.path.join(work, o) if o.endswith(".wxs") else o for o in options]],
                                          capture_output=True, text=True)
                    self.assertEqual(done.returncode, 1, done.stdout)
                    lines = done.stderr.strip().splitlines()
                    self.assertEqual(len(lines), 1, done.stderr)
                    self.assertIn(words, lines[0])
                    self.assertFalse(os.path.exists(out))


class Installer(unittest.TestCase):
    def msiexec(self, wine, *args):
        """msiexec's whole exit code, read through cmd: Wine cuts a process's to 8 bits."""
        done = wine.run("cmd", "/v:on", "/c", "start /wait msiexec %s & echo code=!ERRORLEVEL!" % " ".join(args),
                        capture_output=True, text=True, timeout=300)
        found = re.search(r"code=(\d+)", done.stdout)
        self.assertIsNotNone(found, done.stdout + done.stderr)
        return int(found.group(1))

    def install(self, wine, package, *flags):
        return self.msiexec(wine, "/i", windows_path(package.path), "/qn", *flags)

    def reg(self, wine, *args):
        return wine.run("reg", *args, capture_output=True, text=True).stdout

    def value(self, wine, key, name=None, view=None):
        out = self.reg(wine, "query", key, *(["/v", name] if name else ["/ve"]), *([view] if view else []))
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_") and parts[0] == (name or "(Default)"):
                return parts[2] if len(parts) == 3 else ""
        return None

    def brantle_entries(self, wine):
        """The Add/Remove entries named Brantle in either registry view: (key, view)."""
        found = []
        for view in ("/reg:64", "/reg:32"):
            key = None
            for line in self.reg(wine, "query", UNINSTALL, "/s", view).splitlines():
                if line.startswith("HKEY_"):
                    key = line
                parts = line.strip().split(None, 2)
                if len(parts) == 3 and parts[0] == "DisplayName" and parts[2] == "Brantle":
                    found.append((key, view))
        return found

    def entries(self, wine):
        """The versions of the Add/Remove entries named Brantle."""
        return [self.value(wine, key, "DisplayVersion", view) for key, view in self.brantle_entries(wine)]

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

    def setUp(self):
        self.version = shipping.version()
        major, minor = (int(part) for part in (self.version + ".0").split(".")[:2])
        self.newer, self.older = "%d.%d.1" % (major, minor), "%d.%d" % (major - 1, minor)
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.work = work.name

    def prefix(self, name):
        """A prefix of the test's own, with stored settings that every uninstall must keep."""
        self.wine = OwnPrefix(os.path.join(ROOT, "build", "installer-tests"), name).__enter__()
        self.addCleanup(self.wine.__exit__)
        users = os.path.join(self.wine.prefix, "drive_c", "users")
        self.user_name = [entry for entry in os.listdir(users) if entry.lower() != "public"][0]
        user = os.path.join(users, self.user_name)
        self.folder = os.path.join(user, "AppData", "Local", "Programs", "Brantle")
        roaming = os.path.join(user, "AppData", "Roaming", "Microsoft", "Windows")
        self.links = {"Brantle": os.path.join(roaming, "Start Menu", "Programs", "Brantle.lnk"),
                      "guide": os.path.join(roaming, "Start Menu", "Programs", "Brantle user guide.lnk"),
                      "sendto": os.path.join(roaming, "SendTo", "Brantle (send to console).lnk")}
        self.wine.store_settings(File=r"C:\kept.dol", Ip="192.168.1.30", Port="4299", Args="", Protocol=2)

    def switches(self, first, steps):
        """Installs first, puts the user's driver beside it, then each step's package: an
        exit code of None means refused, and the one installed stays. Then uninstalls."""
        self.assertEqual(self.install(self.wine, first), 0)
        self.assert_installed(first, replay=("boot loader.dol", "a&b;c,d=e^f.elf") if first.arch == "x64" else ())
        # A driver the user put beside the program (see the guide) outlives every switch.
        with open(os.path.join(self.folder, "ftd2xx.dll"), "wb") as f:
            f.write(b"the user's own")
        now = first
        for package, code in steps:
            with self.subTest(package=os.path.basename(package.path)):
                if code is None:
                    self.assertIn(self.install(self.wine, package), (1638, 1603), "an older one is refused")
                else:
                    self.assertEqual(self.install(self.wine, package), code)
                    now = package
                self.assert_installed(now, user_file=True, replay=("switched.elf",) if package.arch == "x86" else ())
        self.assertEqual(self.msiexec(self.wine, "/x", windows_path(now.path), "/qn"), 0)
        self.assert_only_the_users_left(["ftd2xx.dll"])

    def test_each_architecture_replaces_the_other_at_the_same_version(self):
        self.prefix("same")
        current = {arch: Package(self.work, arch, self.version) for arch in ("x64", "x86")}
        local = Package(self.work, "x64", self.version, "--local")
        # The local build replaces the real one and is replaced by the other architecture's.
        self.switches(current["x64"], [(local, 0), (current["x86"], 0), (current["x64"], 0)])

    def test_a_newer_one_of_either_replaces_and_an_older_one_is_refused(self):
        self.prefix("newer")
        made = {(arch, v): Package(self.work, arch, v) for arch in ("x64", "x86") for v in (self.newer, self.older)}
        current = Package(self.work, "x86", self.version)
        self.switches(current, [(made["x64", self.newer], 0), (made["x86", self.older], None),
                                (made["x64", self.older], None), (made["x64", self.newer], 0),
                                (made["x86", self.newer], 0)])

    def test_shortcuts_the_user_made_are_never_the_installers(self):
        self.prefix("own")
        package = Package(self.work, "x86", self.version)
        for link in self.links.values():
            os.makedirs(os.path.dirname(link), exist_ok=True)
            with open(link, "wb") as f:
                f.write(b"the user's own shortcut")
        self.assertEqual(self.install(self.wine, package), 0)
        self.assertEqual(self.entries(self.wine), [shipping.msi_version(self.version)])
        self.assertEqual(self.value(self.wine, VERB % ".dol"), "Send to console with Brantle")
        for link in self.links.values():
            self.assertEqual(read(link), b"the user's own shortcut", link)
        self.assertEqual(self.msiexec(self.wine, "/x", windows_path(package.path), "/qn"), 0)
        self.assert_only_the_users_left([], links_kept=True)

    def assert_installed(self, package, user_file=False, replay=()):
        """One Add/Remove entry, the package's files, shortcuts and right-click entries whole."""
        prefix = self.wine
        self.assertEqual(self.entries(prefix), [shipping.msi_version(package.version)])
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(shipping.NAMES + (["ftd2xx.dll"] if user_file else [])))
        for name in shipping.NAMES:
            self.assertEqual(read(os.path.join(self.folder, name)), read(os.path.join(package.files, name)), name)
        self.assertEqual(machine(os.path.join(self.folder, "brantle.exe")), MACHINE[package.arch])
        installed_exe = r"C:\users\%s\AppData\Local\Programs\Brantle\brantle.exe" % self.user_name
        self.assertEqual(read_lnk(self.links["Brantle"])[0].lower(), installed_exe.lower())
        self.assertTrue(read_lnk(self.links["guide"])[0].lower().endswith("\\user-guide.html"))
        target, arguments, working = read_lnk(self.links["sendto"])
        self.assertEqual((target.lower(), arguments, working.lower().rstrip("\\")),
                         (installed_exe.lower(), "/send /noshow", installed_exe.lower().rsplit("\\", 1)[0]))
        ((entry, view),) = self.brantle_entries(prefix)
        self.assertEqual((self.value(prefix, entry, "InstallLocation", view) or "").rstrip("\\").lower(),
                         installed_exe.rsplit("\\", 1)[0].lower())
        self.assertEqual(self.value(prefix, entry, "NoModify", view), "0x1")
        # Open with, for both kinds: the window with the file.
        for ext in (".dol", ".elf"):
            self.assertEqual(self.value(prefix, OPEN_WITH % ext, "Brantle.Program"), "")
        self.assertEqual(self.value(prefix, PROGID + r"\shell\open\command"), '"%s" "%%1"' % installed_exe)
        for ext in (".dol", ".elf"):
            self.assertEqual(self.value(prefix, VERB % ext), "Send to console with Brantle")
            self.assertEqual(self.value(prefix, VERB % ext, "Icon"), '"%s",0' % installed_exe)
            self.assertEqual(self.value(prefix, VERB % ext + r"\command"), '"%s" /file "%%1" /send /noshow' % installed_exe)

        # The entries as Explorer starts them, with names cmd would have misread.
        projects = os.path.join(self.work, "my projects & co")
        os.makedirs(projects, exist_ok=True)
        for name in replay:
            content = os.urandom(3000)
            path = os.path.join(projects, name)
            with open(path, "wb") as f:
                f.write(content)
            # The right-click entry's command, with the file for %1; launch.exe answers
            # any box, so a failure ends.
            command = self.value(prefix, VERB % os.path.splitext(name)[1] + r"\command")
            program, rest = re.fullmatch(r'"([^"]+)" (.*)', command).groups()
            launch = os.path.join(ROOT, "build", package.arch, "launcher", "launch.exe")
            record = self.replay(prefix, content, launch, "--watch", program, rest.replace("%1", windows_path(path)))
            self.assertEqual(record["name"], name)
            # The Send To shortcut, started with the file as its argument.
            sendto = r"C:\users\%s\AppData\Roaming\Microsoft\Windows\SendTo\Brantle (send to console).lnk" \
                % self.user_name
            record = self.replay(prefix, content, "start", "/wait", sendto, windows_path(path))
            self.assertEqual(record["name"], name)

    def assert_only_the_users_left(self, files, links_kept=False):
        prefix = self.wine
        self.assertEqual(self.entries(prefix), [])
        left = os.listdir(self.folder) if os.path.isdir(self.folder) else []
        self.assertEqual(left, files, "only the user's file is left")
        for link in self.links.values():
            self.assertEqual(os.path.exists(link), links_kept, link)
        for ext in (".dol", ".elf"):
            self.assertIsNone(self.value(prefix, VERB % ext + r"\command"))
            self.assertIsNone(self.value(prefix, OPEN_WITH % ext, "Brantle.Program"))
        self.assertIsNone(self.value(prefix, PROGID + r"\shell\open\command"))
        gone = prefix.run("reg", "query", r"HKCU\Software\Brantle", capture_output=True, text=True)
        self.assertNotEqual(gone.returncode, 0, "the installer's own key is gone: " + gone.stdout)
        self.assertEqual(self.value(prefix, SETTINGS_KEY, "File"), r"C:\kept.dol", "the settings stay")


if __name__ == "__main__":
    unittest.main()
