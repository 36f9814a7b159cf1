#!/usr/bin/env python3
"""Makes sample files of the kinds the field sends, with no real program inside:
  make_sample.py dol PATH [MB]   a DOL-shaped image: section tables, then code-like words
  make_sample.py elf PATH        a small 32-bit big-endian PowerPC ELF header and body
  make_sample.py zip PATH        a ZIP archive holding a DOL and a meta file
  make_sample.py random PATH [KB]
"""
import io
import random
import struct
import sys
import zipfile


def dol(size):
    rng = random.Random(5)
    body_start = 0x100
    text = struct.pack(">7I", body_start, 0, 0, 0, 0, 0, 0)
    data = struct.pack(">11I", *([0] * 11))
    header = (text + data + struct.pack(">7I", 0x80003100, 0, 0, 0, 0, 0, 0) + struct.pack(">11I", *([0] * 11)) +
              struct.pack(">7I", size - body_start, 0, 0, 0, 0, 0, 0) + struct.pack(">11I", *([0] * 11)) +
              struct.pack(">III", 0x80400000, 0x10000, 0x80003100))
    header = header.ljust(body_start, b"\0")
    # Code-like words: a few opcodes with varying operands compress as real code does.
    opcodes = [0x38600000, 0x7C0802A6, 0x9421FFF0, 0x4E800020, 0x48000001, 0x80010014, 0x7C6802A6]
    words = bytearray()
    while len(words) < size - body_start:
        op = rng.choice(opcodes)
        words += struct.pack(">I", op | (rng.randrange(64) if rng.random() < 0.5 else 0))
    return header + bytes(words[:size - body_start])


def elf():
    body = dol(64 * 1024)[0x100:]
    header = b"\x7fELF" + bytes([1, 2, 1, 0]) + b"\0" * 8
    header += struct.pack(">HHIIIIIHHHHHH", 2, 20, 1, 0x80004000, 52, 0, 0, 52, 32, 1, 40, 0, 0)
    program = struct.pack(">8I", 1, 0x100, 0x80004000, 0x80004000, len(body), len(body), 7, 32)
    return (header + program).ljust(0x100, b"\0") + body


def zip_archive():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("apps/sample/boot.dol", dol(256 * 1024))
        archive.writestr("apps/sample/meta.xml", "<app><name>Sample</name></app>\n")
    return out.getvalue()


def main():
    kind, path = sys.argv[1], sys.argv[2]
    amount = int(sys.argv[3]) if len(sys.argv) > 3 else None
    if kind == "dol":
        content = dol((amount or 3) * 1024 * 1024)
    elif kind == "elf":
        content = elf()
    elif kind == "zip":
        content = zip_archive()
    elif kind == "random":
        content = random.Random(9).randbytes((amount or 64) * 1024)
    else:
        sys.exit(__doc__)
    with open(path, "wb") as f:
        f.write(content)


if __name__ == "__main__":
    main()
