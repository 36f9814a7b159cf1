"""Every third-party archive that the link maps of brantle.exe show (both architectures)
has its notice in THIRD-PARTY-NOTICES.txt, with the text its licence asks for."""
import os
import re
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NOTICES = os.path.join(ROOT, "THIRD-PARTY-NOTICES.txt")
# Where Wine keeps its system DLLs: an archive named after one of them is an import library.
SYSTEM_DLLS = ["/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "/usr/lib/i386-linux-gnu/wine/i386-windows"]

# Notice heading -> phrases its licence needs in a binary's documentation.
REQUIRED = {
    "zlib": ["Jean-loup Gailly and Mark Adler", "This notice may not be removed or altered"],
    "mingw-w64 runtime": ["Zope Public License (ZPL) Version 2.1",
                          "Redistributions in binary form must reproduce the accompanying",
                          "Disclaimer", "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS ``AS IS''"],
    "winpthreads": ["Copyright (c) 2011-2016 mingw-w64 project",
                    "The above copyright notice and this permission notice shall be included",
                    "Copyright (c) 2010 Lockless Inc.", "Neither the name of Lockless Inc."],
    "libgcc and libstdc++": ["GCC Runtime Library Exception"],
}
# What each linked third-party archive or object is, by its file name.
ORIGIN = [
    (r"libz\.a", "zlib"),
    (r"lib(win)?pthread\.a", "winpthreads"),
    (r"lib(mingw32|mingwex|moldname)\.a|crt2u?\.o|dllcrt2\.o", "mingw-w64 runtime"),
    (r"libmsvcrt\.a\(lib(32|64)_libmsvcrt_(extra|common)_a-", "mingw-w64 runtime"),
    (r"lib(gcc|gcc_eh|stdc\+\+)\.a|crt(begin|end)\.o", "libgcc and libstdc++"),
]


def linked(map_path):
    """The toolchain's archives (with the member) and objects that the link took in."""
    text = open(map_path, errors="replace").read()
    members = re.findall(r"^(/\S+\.a\([^)]*\))", text.split("Discarded input sections")[0], re.M)
    objects = re.findall(r"^LOAD (/\S+\.o)$", text, re.M)
    return sorted(set(members + objects))


def origin(path):
    name = os.path.basename(path.split("(")[0])
    member = os.path.basename(path)
    for pattern, heading in ORIGIN:
        if re.fullmatch(pattern, name) or re.match(pattern, member):
            return heading
    dll = re.fullmatch(r"lib(\w+)\.a", name)
    if dll and any(os.path.exists(os.path.join(d, dll.group(1) + ".dll")) for d in SYSTEM_DLLS):
        return "system"  # an import library: Windows' own DLL, nothing of it is linked in
    return None


class Notices(unittest.TestCase):
    def test_every_linked_archive_has_its_notice(self):
        notices = open(NOTICES, encoding="utf-8").read()
        sections = {}
        for section in notices.split("-" * 78)[1:]:
            heading = section.strip().splitlines()[0]
            sections[next((h for h in REQUIRED if heading.startswith(h)), heading)] = section
        # The architectures this run built (tools/run-tests names them), both by default.
        for arch in os.environ.get("BRANTLE_ARCHES", "x64 x86").split():
            map_path = os.path.join(ROOT, "build", arch, "src", "brantle.map")
            self.assertTrue(os.path.exists(map_path), "no link map at %s: build first (tools/run-tests)" % map_path)
            items = linked(map_path)
            self.assertTrue(any("libz.a" in item for item in items), "the map lists no archives")
            for item in items:
                heading = origin(item)
                self.assertIsNotNone(heading, "%s: no notice for %s" % (arch, item))
                if heading == "system":
                    continue
                self.assertIn(heading, sections, "%s: %s needs a section %r" % (arch, item, heading))
                for phrase in REQUIRED[heading]:
                    self.assertIn(phrase, " ".join(sections[heading].split()),
                                  "%s: the %r section lacks %r" % (arch, heading, phrase))


if __name__ == "__main__":
    unittest.main()
