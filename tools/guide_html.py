#!/usr/bin/python3
"""Makes the user guide's HTML page from its Markdown, for readers without a Markdown
viewer: one page, its picture (dialog.png) beside it. Debian's python3-markdown does the
conversion (hence the system's Python).

  guide_html.py GUIDE.md OUT.html
"""
import sys

import markdown

PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Brantle user guide</title>
<style>
body { font-family: Segoe UI, Tahoma, sans-serif; max-width: 52em; margin: 2em auto; padding: 0 1em; line-height: 1.45; }
table { border-collapse: collapse; } th, td { border: 1px solid #bbb; padding: .3em .5em; vertical-align: top; }
code, pre { font-family: Consolas, monospace; background: #f4f4f4; } pre { padding: .6em; overflow-x: auto; }
</style>
</head>
<body>
%s
</body>
</html>
"""


def main():
    source, out = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        body = markdown.markdown(f.read(), extensions=["tables", "fenced_code"])
    with open(out, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(PAGE % body)


if __name__ == "__main__":
    main()
