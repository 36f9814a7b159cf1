"""Every Wine program that a tool or a test starts goes through tools/wine/start, where the
rule for starting one (the loader of its architecture, no address randomization, never
~/.wine) lives: a start written another way would miss it."""
import os
import re
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# A command that starts a Wine program directly, in shell or in a Python argument list.
DIRECT = re.compile(r'''(^|[;&|(]\s*|\$\(\s*|\bexec\s+)(wine|wine64|setarch)\s|[\[(,]\s*["'](wine|wine64|setarch|/usr/lib/wine/wine(64)?)["']''')


class WineStarts(unittest.TestCase):
    def test_no_tool_or_test_starts_wine_on_its_own(self):
        found = []
        for top in ("tools", "tests"):
            for base, _, files in os.walk(os.path.join(ROOT, top)):
                for name in files:
                    path = os.path.join(base, name)
                    if path == os.path.join(ROOT, "tools", "wine", "start") or name.endswith((".cpp", ".h", ".c", ".txt", ".md", ".png")):
                        continue
                    try:
                        with open(path, encoding="utf-8") as f:
                            lines = f.read().splitlines()
                    except UnicodeDecodeError:
                        continue
                    for number, line in enumerate(lines, 1):
                        # Asking Wine its version starts no program, and the folder of the
                        # Wine tools is no command.
                        code = line.split("#", 1)[0].replace("wine --version", "").replace('"tools", "wine", ', "")
                        if DIRECT.search(code.strip()):
                            found.append("%s:%d: %s" % (os.path.relpath(path, ROOT), number, line.strip()))
        self.assertEqual(found, [])


if __name__ == "__main__":
    unittest.main()
