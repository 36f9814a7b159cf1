"""Every message the program can show is explained in the user guide's troubleshooting
section, word for word, so a new message cannot ship unexplained."""
import html
import os
import re
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GUIDE = os.path.join(ROOT, "docs", "user-guide.md")


def wide_literals():
    found = set()
    for folder, _, files in os.walk(os.path.join(ROOT, "src")):
        for name in files:
            if name.endswith((".cpp", ".h")):
                text = open(os.path.join(folder, name), encoding="utf-8").read()
                found.update(re.findall(r'L"((?:[^"\\]|\\.)*)"', text))
    return found


def shown_texts():
    """Texts a user reads in a box: sentences, not switches, names, paths, filters or labels."""
    for text in wide_literals():
        if " " not in text or "\\" in text or "%" in text:
            continue
        if re.match(r"(Svpe|HBC) \(", text):  # the protocol labels of the list
            continue
        yield text


class TroubleshootingTable(unittest.TestCase):
    def test_every_message_and_caption_is_explained(self):
        guide = open(GUIDE, encoding="utf-8").read()
        section = guide.split("## When a send fails", 1)[1].split("\n## ", 1)[0]
        texts = sorted(shown_texts())
        self.assertGreater(len(texts), 20)
        missing = [text for text in texts if '"%s"' % text not in section]
        self.assertEqual(missing, [], "messages the troubleshooting section does not explain")

    def test_the_html_page_carries_every_message_and_the_picture(self):
        with tempfile.TemporaryDirectory() as work:
            page = os.path.join(work, "user-guide.html")
            subprocess.run([os.path.join(ROOT, "tools", "guide_html.py"), GUIDE, page], check=True)
            text = html.unescape(open(page, encoding="utf-8").read())
        missing = [t for t in shown_texts() if '"%s"' % t not in text]
        self.assertEqual(missing, [], "messages the HTML page lacks")
        self.assertIn('<img alt="The Brantle window', text)
        self.assertIn('src="dialog.png"', text)

    def test_the_guide_shows_the_real_dialog(self):
        guide = open(GUIDE, encoding="utf-8").read()
        self.assertIn("](dialog.png)", guide)
        with open(os.path.join(ROOT, "docs", "dialog.png"), "rb") as f:
            head = f.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        width, height = int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
        self.assertGreaterEqual((width, height), (400, 250))
        self.assertGreaterEqual(height, 250)


if __name__ == "__main__":
    unittest.main()
