"""Every message the program can show is explained in the user guide's troubleshooting
section, word for word, so a new message cannot ship unexplained; and the guide's HTML
page is the same guide as its Markdown, as GitHub shows it: code blocks byte for byte,
in-page links that land on headings of names of their own, cross-references that are
links, numbered lists and tables whole, the picture beside it, a way back to the contents
from every section; and Debian's Chromium shows it at a phone's 412 px, a window's 800
and a desktop's 1280 with nothing but a code block wider than the screen."""
import html
import html.parser
import json
import os
import shutil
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
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    text = f.read()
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

    def test_every_row_explains_a_message_the_program_has(self):
        guide = open(GUIDE, encoding="utf-8").read()
        section = guide.split("## When a send fails", 1)[1].split("\n## ", 1)[0]
        rows = re.findall(r'^\| "((?:[^"]|"(?! \|))*)" \|', section, re.M)
        self.assertGreater(len(rows), 20)
        texts = set(shown_texts())
        self.assertEqual([row for row in rows if row not in texts], [], "rows for messages the program no longer has")

    def test_the_html_page_carries_every_message_and_the_picture(self):
        page = Page()
        missing = [t for t in shown_texts() if '"%s"' % t not in html.unescape(page.text)]
        self.assertEqual(missing, [], "messages the HTML page lacks")
        # The picture is the one that ships beside the page, in the zips and the installer.
        self.assertEqual(page.images, ["dialog.png"])
        self.assertTrue(os.path.isfile(os.path.join(ROOT, "docs", "dialog.png")))


def markdown_blocks(text):
    """The guide's fenced code blocks, as written (their lines' indentation in a list dropped)."""
    blocks = []
    for indent, body in re.findall(r"^( *)```[a-z]*\n(.*?)^ *```", text, re.S | re.M):
        blocks.append("".join(line[len(indent):] if line.startswith(indent) else line
                              for line in body.splitlines(True)))
    return blocks


def markdown_numbered_lists(text):
    """The item count of each numbered list that starts at column 0."""
    counts = []
    for line in text.splitlines():
        found = re.match(r"(\d+)\. ", line)
        if found:
            number = int(found.group(1))
            if number == 1:
                counts.append(0)
            counts[-1] += 1
    return counts


def make_page(folder):
    out = os.path.join(folder, "user-guide.html")
    subprocess.run([os.path.join(ROOT, "tools", "guide", "guide_html.py"), GUIDE, out], check=True)
    return out


# Headless Chromium lays a window out at 500 px at the least: the page is measured in a
# frame of the width wanted, from a page beside it (file pages may read each other only
# with --allow-file-access-from-files).
MEASURE = """<!DOCTYPE html><html><body style="margin:0">
<iframe id="page" src="user-guide.html" style="width:%dpx;height:900px;border:0"></iframe>
<script>
document.getElementById("page").addEventListener("load", function () {
  var page = this.contentDocument, width = this.contentWindow.innerWidth, wide = [];
  page.querySelectorAll("body *").forEach(function (e) {
    var right = e.getBoundingClientRect().right;
    // A code block may run on inside itself; the block must fit.
    if (right > width + 0.5 && (e.tagName == "PRE" || !e.closest("pre")))
      wide.push(e.tagName + " " + Math.round(right) + " px: " + (e.textContent || e.getAttribute("src")).slice(0, 60));
  });
  // A word of a table cell, or a hyphenated word of inline code, broken over two lines,
  // where it would have fitted on one.
  var broken = [];
  function lines(range) {
    var tops = {};
    Array.prototype.forEach.call(range.getClientRects(), function (r) { if (r.width > 0) tops[Math.round(r.top)] = 1; });
    return Object.keys(tops).length;
  }
  page.querySelectorAll("td, th, code .w").forEach(function (cell) {
    var walker = page.createTreeWalker(cell, NodeFilter.SHOW_TEXT), node;
    while ((node = walker.nextNode())) {
      var re = cell.matches("code .w") ? /^[\s\S]+$/g : /\S+/g, m;
      while ((m = re.exec(node.data))) {
        var range = page.createRange();
        range.setStart(node, m.index);
        range.setEnd(node, m.index + m[0].length);
        var box = range.getBoundingClientRect(), room = cell.getBoundingClientRect().width;
        if (lines(range) > 1 && box.width < room)
          broken.push(cell.tagName + ": " + m[0].slice(0, 40));
      }
    }
  });
  // Each table's rows as blocks on a narrow screen, each cell named by its heading.
  var blocks = Array.prototype.map.call(page.querySelectorAll("td"), function (td) {
    return page.defaultView.getComputedStyle(td).display + " " + (td.getAttribute("data-label") ? "named" : "unnamed");
  });
  // A code block that scrolls shows a shadow where more is hidden.
  var hidden = [];
  page.querySelectorAll("pre").forEach(function (pre) {
    if (pre.scrollWidth > pre.clientWidth + 1 &&
        page.defaultView.getComputedStyle(pre).backgroundImage.indexOf("radial-gradient") < 0)
      hidden.push(pre.textContent.slice(0, 40));
  });
  var out = document.createElement("div");
  out.id = "measured";
  out.textContent = JSON.stringify({width: width, scroll: page.documentElement.scrollWidth, wide: wide,
                                    broken: broken, blocks: blocks, hidden: hidden});
  document.body.appendChild(out);
});
</script></body></html>
"""


def measure(width):
    """What overflows the screen when the page is shown `width` px wide."""
    chromium = shutil.which("chromium")
    assert chromium, "Debian's chromium is missing (tools/install-deps installs it)"
    with tempfile.TemporaryDirectory() as work:
        make_page(work)
        shutil.copy(os.path.join(ROOT, "docs", "dialog.png"), work)
        with open(os.path.join(work, "measure.html"), "w") as f:
            f.write(MEASURE % width)
        done = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                               "--allow-file-access-from-files", "--user-data-dir=" + os.path.join(work, "profile"),
                               "--window-size=1400,1000", "--virtual-time-budget=5000", "--dump-dom",
                               "file://" + os.path.join(work, "measure.html")], capture_output=True, text=True,
                              timeout=120)
    found = re.search(r'<div id="measured">([^<]*)</div>', done.stdout)
    assert found, "Chromium measured nothing: " + done.stderr[-500:]
    return json.loads(html.unescape(found.group(1)))


class Page(html.parser.HTMLParser):
    """The guide's page, made by the release's own tool, and what it holds."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        with tempfile.TemporaryDirectory() as work:
            with open(make_page(work), encoding="utf-8", newline="") as f:
                self.text = f.read()
        self.ids, self.links, self.images, self.blocks, self.ordered, self.tables = set(), [], [], [], [], []
        self._code = None
        self._in_pre = False
        self._lists = []  # per open list: ("ol" or "ul", its item count)
        self._table = None
        # A browser reads a line end as \n, whatever the file holds.
        self.feed(self.text.replace("\r\n", "\n"))

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "a" and attrs.get("href", "").startswith("#"):
            self.links.append(attrs["href"][1:])
        elif tag == "img":
            self.images.append(attrs.get("src"))
        elif tag == "code" and self._in_pre and self._code is None:
            self._code = []
        elif tag == "pre":
            self._in_pre = True
        elif tag in ("ol", "ul"):
            self._lists.append([tag, 0])
        elif tag == "li" and self._lists:
            self._lists[-1][1] += 1
        elif tag == "table":
            self._table = 0
        elif tag == "tr" and self._table is not None:
            self._table += 1

    def handle_endtag(self, tag):
        if tag == "code" and self._code is not None:
            self.blocks.append("".join(self._code))
            self._code = None
        elif tag == "pre":
            self._in_pre = False
        elif tag in ("ol", "ul") and self._lists:
            kind, count = self._lists.pop()
            if kind == "ol" and not self._lists:
                self.ordered.append(count)
        elif tag == "table":
            self.tables.append(self._table)
            self._table = None

    def handle_data(self, data):
        if self._code is not None:
            self._code.append(data)


class GuidePage(unittest.TestCase):
    """Each of these failed with the page made by Python-Markdown, which the release used."""

    def setUp(self):
        with open(GUIDE, encoding="utf-8") as f:
            self.markdown = f.read()
        self.page = Page()

    def test_every_code_block_is_the_markdowns_byte_for_byte(self):
        expected = markdown_blocks(self.markdown)
        self.assertGreater(len(expected), 5)
        self.assertEqual(self.page.blocks, expected)
        self.assertTrue(any("\t" in block for block in self.page.blocks), "the Makefile's tab is kept")

    def test_every_in_page_link_has_its_target(self):
        self.assertGreater(len(self.page.links), 10)
        self.assertEqual([link for link in self.page.links if link not in self.page.ids], [])
        # Two headings of one name get "name" and "name-1": a link would land on the first.
        headings = re.findall(r"^#+ (.*)$", self.markdown, re.M)
        self.assertEqual(sorted({h for h in headings if headings.count(h) > 1}), [], "headings of one name")
        # Every section leads back to the contents.
        self.assertIn("contents", self.page.ids)
        self.assertEqual(self.page.text.count('<a href="#contents">'), len(re.findall(r"^## ", self.markdown, re.M)),
                         "before each section after the first, and at the end")

    def test_every_cross_reference_is_a_link(self):
        prose = re.sub(r"```.*?```|`[^`]*`|\[[^\]]*\]\([^)]*\)", "", self.markdown, flags=re.S)
        headings = re.findall(r"^#+ (.*)$", self.markdown, re.M)
        plain = [m.group(0) for title in headings
                 for m in re.finditer(r"\b(?:[Ss]ee|as in)\s+(?:the\s+)?" + re.escape(title) + r"\b", prose)]
        self.assertEqual(plain, [])

    def test_every_numbered_list_keeps_its_items(self):
        expected = markdown_numbered_lists(self.markdown)
        self.assertGreater(len(expected), 1)
        self.assertEqual(self.page.ordered, expected)

    def test_release_files_are_named_for_every_version(self):
        # A number here would be wrong after the next version bump.
        self.assertEqual(re.findall(r"brantle[-_][0-9][^ `]*", self.markdown), [])
        self.assertIn("brantle-VERSION-win64.zip", self.markdown)

    def test_every_table_is_a_table_with_all_its_rows(self):
        expected = [len(block.splitlines()) - 1 for block in
                    re.findall(r"(?:^\|.*\|\n)+", self.markdown, re.M) if re.search(r"^\|[-| :]+\|$", block, re.M)]
        self.assertGreater(len(expected), 5)
        self.assertEqual(self.page.tables, expected)

    def test_a_phone_a_window_and_a_desktop_show_it_without_sideways_scrolling(self):
        self.assertIn('<meta name="viewport" content="width=device-width, initial-scale=1">', self.page.text)
        for width in (412, 800, 1280):
            with self.subTest(width=width):
                shown = measure(width)
                self.assertEqual(shown["width"], width)
                self.assertEqual(shown["wide"], [])
                self.assertEqual(shown["scroll"], width)
                # Words stay whole in the cells, and inline code keeps its hyphenated words.
                self.assertEqual(shown["broken"], [])
                self.assertEqual(shown["hidden"], [], "code blocks that scroll without showing it")
                self.assertEqual(set(shown["blocks"]), {"block named"} if width < 600 else {"table-cell named"})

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
