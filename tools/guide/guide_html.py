#!/usr/bin/python3
"""Makes the user guide's HTML page from its Markdown, for readers without a Markdown
viewer: one page, its picture (dialog.png) beside it. Rendered as GitHub renders the .md:
CommonMark with GitHub's tables, and each heading given the id GitHub gives it, so the
guide's in-page links work. Debian's python3-markdown-it does the rendering (hence the
system's Python).

  guide_html.py GUIDE.md OUT.html
"""
import re
import sys
import unicodedata

from markdown_it import MarkdownIt
from markdown_it.common.utils import escapeHtml
from markdown_it.token import Token

PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Brantle user guide</title>
<style>
body { font-family: Segoe UI, Tahoma, sans-serif; max-width: 52em; margin: 2em auto; padding: 0 1em; line-height: 1.45; }
table { border-collapse: collapse; } th, td { border: 1px solid #bbb; padding: .3em .5em; vertical-align: top; }
code, pre { font-family: Consolas, monospace; background: #f4f4f4; } pre { padding: .6em; overflow-x: auto; tab-size: 8; }
/* On a narrow screen: the picture shrinks; a word, name or path breaks only where it could
   not fit on a line of its own; inline code keeps its hyphenated words whole; only a code
   block scrolls sideways, on its own, with a shadow at the side where more is hidden. */
img { max-width: 100%; height: auto; }
p, li, td, th, code { overflow-wrap: break-word; } pre code { overflow-wrap: normal; }
code .w { white-space: nowrap; }
pre { background: linear-gradient(to right, #f4f4f4 30%, rgba(244, 244, 244, 0)),
        linear-gradient(to right, rgba(244, 244, 244, 0), #f4f4f4 70%) 100% 0,
        radial-gradient(farthest-side at 0 50%, rgba(0, 0, 0, .25), rgba(0, 0, 0, 0)),
        radial-gradient(farthest-side at 100% 50%, rgba(0, 0, 0, .25), rgba(0, 0, 0, 0)) 100% 0;
      background-color: #f4f4f4; background-repeat: no-repeat;
      background-size: 3em 100%, 3em 100%, 1em 100%, 1em 100%; background-attachment: local, local, scroll, scroll; }
/* A table too wide for the screen becomes one block per row, each cell under its heading. */
@media (max-width: 40em) {
  table, tbody, tr, td { display: block; } thead { display: none; }
  tr { border: 1px solid #bbb; margin: 0 0 .6em; } td { border: 0; border-top: 1px solid #ddd; }
  tr td:first-child { border-top: 0; }
  td::before { content: attr(data-label); display: block; font-size: .85em; font-weight: bold; color: #555; }
}
.back { font-size: .9em; text-align: right; }
</style>
</head>
<body>
BODY
</body>
</html>
"""


def slug(text, seen):
    """GitHub's heading id: lower case, punctuation dropped, blanks as hyphens, repeats numbered."""
    kept = "".join(c for c in text.lower() if c in " -_" or unicodedata.category(c)[0] in "LNM")
    base = re.sub(" ", "-", kept)
    name, n = base, 0
    while name in seen:
        n += 1
        name = "%s-%d" % (base, n)
    seen.add(name)
    return name


BACK = '<p class="back"><a href="#contents">Back to contents</a></p>\n'


def render(markdown_text):
    """The page's body: the guide, its "Contents:" paragraph named "contents", and a way back
    to it before each later section and at the end."""
    md = MarkdownIt("commonmark").enable("table")
    tokens = md.parse(markdown_text)
    seen = set()
    contents = None
    for i, token in enumerate(tokens):
        if token.type == "heading_open":
            inline = tokens[i + 1]
            text = "".join(child.content for child in inline.children if child.type in ("text", "code_inline"))
            token.attrSet("id", slug(text, seen))
        elif token.type == "paragraph_open" and contents is None and tokens[i + 1].content == "Contents:":
            token.attrSet("id", "contents")
            contents = i
    if contents is not None:
        back = Token("html_block", "", 0)
        back.content = BACK
        sections = [i for i, t in enumerate(tokens) if t.type == "heading_open" and t.tag == "h2" and i > contents]
        for i in reversed(sections[1:]):
            tokens.insert(i, back)
        tokens.append(back)
    label_cells(tokens)
    md.renderer.rules["code_inline"] = code_inline
    return md.renderer.render(tokens, md.options, {})


def label_cells(tokens):
    """Each table cell named by its column's heading, for the narrow screen's blocks."""
    headings, column, in_head = [], 0, False
    for i, token in enumerate(tokens):
        if token.type == "thead_open":
            headings, in_head = [], True
        elif token.type == "thead_close":
            in_head = False
        elif token.type == "tr_open":
            column = 0
        elif token.type == "th_open" and in_head:
            headings.append(tokens[i + 1].content)
        elif token.type == "td_open":
            if column < len(headings):
                token.attrSet("data-label", headings[column])
            column += 1


def code_inline(tokens, idx, options, env):
    """Inline code whose hyphenated words do not break at their hyphens: `certutil -hashfile`
    may wrap at its blank, never after "-". A word too long for a phone's line still may."""
    words = []
    for word in re.split(r"( )", tokens[idx].content):
        shown = escapeHtml(word)
        words.append('<span class="w">%s</span>' % shown if "-" in word and len(word) <= 24 else shown)
    return "<code>%s</code>" % "".join(words)

def main():
    source, out = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        body = render(f.read())
    with open(out, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(PAGE.replace("BODY", body, 1))


if __name__ == "__main__":
    main()
