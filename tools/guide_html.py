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
/* On a narrow screen: the picture shrinks, a long name or path breaks anywhere, and only
   a code block scrolls sideways, on its own. */
img { max-width: 100%; height: auto; }
p, li, td, th, code { overflow-wrap: anywhere; } pre code { overflow-wrap: normal; }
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
    return md.renderer.render(tokens, md.options, {})

def main():
    source, out = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        body = render(f.read())
    with open(out, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(PAGE.replace("BODY", body, 1))


if __name__ == "__main__":
    main()
