"""The manifest inside each built brantle.exe keeps its promises, which Wine cannot show:
no elevation (asInvoker, Wine runs everything as an administrator), Common Controls 6,
DPI awareness (per-monitor V2, else system), the Windows versions from 7 to 11 named as
supported, and the project's version."""
import os
import re
import sys
import unittest
import xml.etree.ElementTree as ElementTree

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "release"))
import shipping  # noqa: E402
SUPPORTED = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11"}


def manifest_of(exe):
    data = open(exe, "rb").read()
    found = re.findall(rb"<\?xml.*?</assembly>", data, re.S)
    assert len(found) == 1, "%s: %d manifests" % (exe, len(found))
    return ElementTree.fromstring(found[0])


def local(tag):
    return tag.rsplit("}", 1)[-1]


class Manifest(unittest.TestCase):
    def test_every_promise_of_the_manifest(self):
        version = shipping.file_version(shipping.version())
        for arch in os.environ.get("BRANTLE_ARCHES", "x64 x86").split():
            with self.subTest(arch=arch):
                root = manifest_of(os.path.join(ROOT, "build", arch, "src", "brantle.exe"))
                found = {}
                for element in root.iter():
                    found.setdefault(local(element.tag), []).append(element)
                identity = [e for e in found["assemblyIdentity"] if e.get("name") == "Brantle"]
                self.assertEqual([e.get("version") for e in identity], [version])
                level = found["requestedExecutionLevel"]
                self.assertEqual([(e.get("level"), e.get("uiAccess")) for e in level], [("asInvoker", "false")])
                controls = [e for e in found["assemblyIdentity"] if e.get("name") == "Microsoft.Windows.Common-Controls"]
                self.assertEqual([(e.get("version"), e.get("publicKeyToken"), e.get("type")) for e in controls],
                                 [("6.0.0.0", "6595b64144ccf1df", "win32")])
                self.assertEqual([e.text for e in found["dpiAware"]], ["true"])
                self.assertEqual([e.text for e in found["dpiAwareness"]], ["PerMonitorV2, System"])
                self.assertEqual({e.get("Id") for e in found["supportedOS"]}, set(SUPPORTED))


if __name__ == "__main__":
    unittest.main()
