#!/usr/bin/python3
"""The deb-src line of this machine's own Debian archive, from its apt configuration: the
first `deb` entry of the release it runs (its codename, component main), with its
Signed-By kept, so that the source is fetched from the mirror and with the keys the
machine already trusts. One-line (.list) and deb822 (.sources) files are read.

  source_list.py      prints the line; exits 1, saying why, when there is none
"""
import glob
import os
import re
import subprocess
import sys


def apt_config(name, default):
    done = subprocess.run(["apt-config", "shell", "VALUE", name], capture_output=True, text=True)
    found = re.search(r"^VALUE='(.*)'$", done.stdout, re.M)
    return found.group(1) if found else default


def source_files():
    etc = apt_config("Dir::Etc/d", "/etc/apt/")
    main = os.path.join(etc, apt_config("Dir::Etc::sourcelist", "sources.list"))
    parts = os.path.join(etc, apt_config("Dir::Etc::sourceparts", "sources.list.d"))
    return [main] + sorted(glob.glob(os.path.join(parts, "*.list")) + glob.glob(os.path.join(parts, "*.sources")))


def entries(path):
    """Each entry as (types, uris, suites, components, options)."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return
    if path.endswith(".sources"):
        for stanza in re.split(r"\n\s*\n", text):
            fields = {}
            for line in stanza.splitlines():
                if line.startswith("#") or ":" not in line:
                    continue
                key, value = line.split(":", 1)
                fields[key.strip().lower()] = value.split()
            if fields.get("enabled", ["yes"])[0].lower() == "no":
                continue
            options = {"signed-by": fields["signed-by"][0]} if len(fields.get("signed-by", [])) == 1 else {}
            yield fields.get("types", []), fields.get("uris", []), fields.get("suites", []), \
                fields.get("components", []), options
        return
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        found = re.match(r"^(deb|deb-src)\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
        if found:
            options = dict(option.split("=", 1) for option in (found.group(2) or "").split() if "=" in option)
            yield [found.group(1)], [found.group(3)], [found.group(4)], found.group(5).split(), options


def main():
    codename = ""
    with open("/etc/os-release", encoding="utf-8") as f:
        found = re.search(r'^VERSION_CODENAME="?([^"\n]*)"?$', f.read(), re.M)
        codename = found.group(1) if found else ""
    if not codename:
        print("source_list: /etc/os-release names no release", file=sys.stderr)
        return 1
    for path in source_files():
        for types, uris, suites, components, options in entries(path):
            if "deb" in types and codename in suites and "main" in components and uris:
                signed = " [signed-by=%s]" % options["signed-by"] if "signed-by" in options else ""
                print("deb-src%s %s %s main" % (signed, uris[0], codename))
                return 0
    print("source_list: no apt source of this machine serves %s main" % codename, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
