"""The project's version reaches the program whole: a copy of the tree with the patch
number bumped is built, and the version resource (numbers and texts) and the manifest of
its brantle.exe are read back; the caption stays the dialog's own text. Only versions that
Windows Installer can compare are taken."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "release"))
import shipping  # noqa: E402


def version_of(exe):
    data = open(exe, "rb").read()
    fixed = data.index(struct.pack("<I", 0xFEEF04BD))
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", data, fixed + 8)
    numbers = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)  # noqa: E731

    def text(name):
        key = (name + "\0").encode("utf-16-le")
        at = data.index(key) + len(key)
        at += at % 4  # values start on a 32-bit boundary
        return data[at:data.index(b"\0\0", at) + 1].decode("utf-16-le").rstrip("\0")

    manifest = re.search(rb'name="Brantle" version="([0-9.]+)"', data).group(1).decode()
    caption = "Brantle - Windows client v 5.0".encode("utf-16-le") in data
    return numbers(file_ms, file_ls), numbers(product_ms, product_ls), text("FileVersion"), \
        text("ProductVersion"), manifest, caption


class Version(unittest.TestCase):
    def test_a_bumped_patch_number_reaches_the_resources_and_the_manifest(self):
        lists = open(os.path.join(ROOT, "CMakeLists.txt")).read()
        major, minor, patch = (int(part) for part in shipping.msi_version(shipping.version()).split("."))
        bumped = "%d.%d.%d" % (major, minor, patch + 1)
        with tempfile.TemporaryDirectory() as work:
            source = os.path.join(work, "source")
            shutil.copytree(ROOT, source, ignore=shutil.ignore_patterns("build", "dist", ".git"))
            path = os.path.join(source, "CMakeLists.txt")
            with open(path, "w") as f:
                f.write(re.sub(r"project\(Brantle VERSION [0-9.]+", "project(Brantle VERSION " + bumped, lists))
            build = os.path.join(work, "build")
            subprocess.run(["cmake", "-S", source, "-B", build, "-DBRANTLE_TESTS=OFF", "-DCMAKE_BUILD_TYPE=Release",
                            "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(source, "cmake", "mingw-x86_64.cmake")],
                           check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["cmake", "--build", build, "--target", "brantle", "-j", str(os.cpu_count())], check=True,
                           stdout=subprocess.DEVNULL)
            file_version, product_version, file_text, product_text, manifest, caption = \
                version_of(os.path.join(build, "src", "brantle.exe"))
        expected = (major, minor, patch + 1, 0)
        self.assertEqual(file_version, expected)
        self.assertEqual(product_version, expected)
        self.assertEqual(file_text, bumped)
        self.assertEqual(product_text, bumped)
        self.assertEqual(manifest, "%d.%d.%d.0" % expected[:3])
        self.assertTrue(caption, "the caption keeps its text")

    def test_only_versions_windows_installer_can_compare_are_taken(self):
        for text, refused in [("5.0", None), ("5.0.1", None), ("255.255.65535", None),
                              ("5.0.0.1", "has a fourth part"), ("5", "is not MAJOR.MINOR[.PATCH]"),
                              ("5.x", "is not MAJOR.MINOR[.PATCH]"), ("5.0.1-rc1", "is not MAJOR.MINOR[.PATCH]"),
                              ("256.0", "over Windows Installer's"), ("5.0.65536", "over Windows Installer's")]:
            with self.subTest(version=text):
                if refused is None:
                    self.assertEqual(shipping.check_version(text), text)
                else:
                    with self.assertRaisesRegex(shipping.Refused, re.escape(refused)):
                        shipping.check_version(text)

    def test_a_version_without_its_changelog_entry_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            changelog = os.path.join(folder, "CHANGELOG.md")
            with open(changelog, "w") as f:
                f.write("# Changes\n\n## 5.1\n\n## 5.0.1\n\n- mended\n\n## 5.0\n\n- first\n")
            for text, taken in (("5.0", True), ("5.0.1", True), ("5.1", False), ("5.2", False), ("5", False)):
                with self.subTest(version=text):
                    if taken:
                        self.assertEqual(shipping.check_changelog(text, changelog), text)
                    else:
                        with self.assertRaisesRegex(shipping.Refused, "CHANGELOG.md has no entry for " + text):
                            shipping.check_changelog(text, changelog)
        # The release reads the version through it.
        done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "release", "shipping.py"), "version"],
                              capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout), (0, shipping.version() + "\n"), done.stderr)


if __name__ == "__main__":
    unittest.main()
