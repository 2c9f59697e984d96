#!/usr/bin/env python3
"""Writes tests/data/generated/one-stream-many-modules.xlsm: a small macro
workbook whose VBA project lists thousands of modules that all keep their source
in one and the same module stream. Each listing unpacks that stream again, so a
reader without one budget for the whole workbook would unpack gigabytes from a
file of a few kilobytes.

The workbook's sheets and package parts come from the fixture
with-vba-ooxml/SimpleMacro.xlsm; only xl/vbaProject.bin is replaced. The project
is written here from the published formats (MS-CFB for the compound file, MS-OVBA
for the dir stream and its compression), independently of the engine it tests.

Usage: make_module_bomb.py   (writes the file; deterministic, same bytes each run)
"""
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, ".."))
SOURCE = os.path.join(ROOT, "tests", "data", "fixtures", "with-vba-ooxml", "SimpleMacro.xlsm")
TARGET = os.path.join(ROOT, "tests", "data", "generated", "one-stream-many-modules.xlsm")

MODULE_COUNT = 4000          # MODULE records, each naming the stream "Shared"
SOURCE_BYTES = 1 << 20       # what the shared stream unpacks to: 1 MB of comment lines


# ---- MS-OVBA 2.4.1: compression -------------------------------------------------

def copy_token_layout(difference):
    """Bit count of the length field's complement, for a position `difference`
    bytes into the chunk (MS-OVBA 2.4.1.3.19.1 CopyTokenHelp)."""
    bit_count = 4
    while (1 << bit_count) < difference:
        bit_count += 1
    return bit_count, (0xFFFF >> bit_count) + 3


def compress_chunk(data):
    """One compressed chunk for up to 4096 bytes: greedy longest matches."""
    out = bytearray()
    pos = 0
    recent = {}  # 3-byte prefix -> positions, the latest last
    while pos < len(data):
        flag_at = len(out)
        out.append(0)
        flags = 0
        for bit in range(8):
            if pos >= len(data):
                break
            best_len, best_off = 0, 0
            if pos > 0:
                bit_count, max_len = copy_token_layout(pos)
                for cand in reversed(recent.get(bytes(data[pos:pos + 3]), [])[-16:]):
                    length = 0
                    limit = min(max_len, len(data) - pos)
                    while length < limit and data[cand + length] == data[pos + length]:
                        length += 1
                    if length > best_len:
                        best_len, best_off = length, pos - cand
            if best_len >= 3:
                token = ((best_off - 1) << (16 - bit_count)) | (best_len - 3)
                out += struct.pack("<H", token)
                flags |= 1 << bit
                step = best_len
            else:
                out.append(data[pos])
                step = 1
            for p in range(pos, pos + step):
                recent.setdefault(bytes(data[p:p + 3]), []).append(p)
            pos += step
        out[flag_at] = flags
    if len(out) > 4096:
        raise SystemExit("a chunk would not compress; this script writes only compressible data")
    header = (len(out) - 1) | (0b011 << 12) | (1 << 15)  # size - 3 of chunk incl. 2-byte header
    return struct.pack("<H", header) + bytes(out)


def compress(data):
    out = bytearray(b"\x01")
    for start in range(0, len(data), 4096):
        out += compress_chunk(data[start:start + 4096])
    return bytes(out)


# ---- MS-OVBA 2.3.4.2: the dir stream -----------------------------------------------

def record(rid, body=b""):
    return struct.pack("<HI", rid, len(body)) + body


def dir_stream(names, stream_name):
    out = bytearray()
    out += record(0x0001, struct.pack("<I", 1))                 # PROJECTSYSKIND: 32-bit Windows
    out += record(0x0002, struct.pack("<I", 0x409))             # PROJECTLCID
    out += record(0x0014, struct.pack("<I", 0x409))             # PROJECTLCIDINVOKE
    out += record(0x0003, struct.pack("<H", 1252))              # PROJECTCODEPAGE
    out += record(0x0004, b"VBAProject")                        # PROJECTNAME
    out += record(0x0005) + record(0x0040)                      # PROJECTDOCSTRING
    out += record(0x0006) + record(0x003D)                      # PROJECTHELPFILEPATH
    out += record(0x0007, struct.pack("<I", 0))                 # PROJECTHELPCONTEXT
    out += record(0x0008, struct.pack("<I", 0))                 # PROJECTLIBFLAGS
    out += struct.pack("<HIIH", 0x0009, 4, 1, 0)                # PROJECTVERSION (Reserved = 4)
    out += record(0x000C) + record(0x003C)                      # PROJECTCONSTANTS
    out += record(0x000F, struct.pack("<H", len(names)))        # PROJECTMODULES
    out += record(0x0013, struct.pack("<H", 0xFFFF))            # PROJECTCOOKIE
    stream = stream_name.encode("ascii")
    for name in names:
        raw = name.encode("ascii")
        out += record(0x0019, raw) + record(0x0047, name.encode("utf-16-le"))
        out += record(0x001A, stream) + record(0x0032, stream_name.encode("utf-16-le"))
        out += record(0x001C) + record(0x0048)                  # MODULEDOCSTRING
        out += record(0x0031, struct.pack("<I", 0))             # MODULEOFFSET: source from the start
        out += record(0x001E, struct.pack("<I", 0))             # MODULEHELPCONTEXT
        out += record(0x002C, struct.pack("<H", 0xFFFF))        # MODULECOOKIE
        out += record(0x0021)                                   # MODULETYPE: procedural
        out += record(0x002B)                                   # terminator
    out += record(0x0010)                                       # dir terminator
    return bytes(out)


def module_source():
    head = b'Attribute VB_Name = "Shared"\r\n'
    line = b"' " + b"The same comment line, again and again. " * 2 + b"\r\n"
    body = line * ((SOURCE_BYTES - len(head)) // len(line) + 1)
    return (head + body)[:SOURCE_BYTES]


# ---- MS-CFB: a version 3 compound file ---------------------------------------------

SECTOR = 512
MINI = 64
CUTOFF = 4096
FREE, END, FAT_SECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
NOSTREAM = 0xFFFFFFFF


class Node:
    def __init__(self, name, data=None, children=None):
        self.name, self.data, self.children = name, data, children or []
        self.sid = None


def cfb_sort_key(node):
    """MS-CFB 2.6.4: shorter names first, then by upper-cased UTF-16 code units."""
    return (len(node.name.encode("utf-16-le")), node.name.upper())


def write_compound_file(root_children):
    root = Node("Root Entry", children=root_children)
    entries = []

    def number(node):
        node.sid = len(entries)
        entries.append(node)
        for child in sorted(node.children, key=cfb_sort_key):
            number(child)

    number(root)

    mini_stream = bytearray()
    big = []  # (node, bytes) placed in regular sectors
    mini_fat = []
    for node in entries:
        if node.data is None:
            continue
        if len(node.data) < CUTOFF:
            node.start = len(mini_stream) // MINI
            count = max(1, -(-len(node.data) // MINI)) if node.data else 0
            for i in range(count):
                mini_fat.append(node.start + i + 1 if i + 1 < count else END)
            if count == 0:
                node.start = END
            mini_stream += node.data + b"\0" * (count * MINI - len(node.data))
        else:
            big.append(node)

    sectors = []  # list of 512-byte blobs, FAT built after

    def place(blob):
        start = len(sectors)
        count = -(-len(blob) // SECTOR)
        padded = blob + b"\0" * (count * SECTOR - len(blob))
        for i in range(count):
            sectors.append(padded[i * SECTOR:(i + 1) * SECTOR])
        return start, count

    chains = []
    for node in big:
        node.start, count = place(node.data)
        chains.append((node.start, count))
    root.data_start, count = place(bytes(mini_stream)) if mini_stream else (END, 0)
    if mini_stream:
        chains.append((root.data_start, count))
    mini_fat_blob = b"".join(struct.pack("<I", v) for v in mini_fat)
    mini_fat_start, mini_fat_count = place(mini_fat_blob) if mini_fat else (END, 0)
    if mini_fat:
        chains.append((mini_fat_start, mini_fat_count))

    # Directory: a red-black tree where every node is black; children of a storage
    # form a chain through right siblings in sorted order, which is a valid tree.
    def dir_entry(node):
        name = node.name.encode("utf-16-le") + b"\0\0"
        kind = 5 if node is root else (1 if node.data is None else 2)
        child = NOSTREAM
        if node.children:
            ordered = sorted(node.children, key=cfb_sort_key)
            child = ordered[0].sid
        right = getattr(node, "right", NOSTREAM)
        if node is root:
            start, size = root.data_start, len(mini_stream)
        elif node.data is None:
            start, size = 0, 0
        else:
            start, size = node.start, len(node.data)
        return (name + b"\0" * (64 - len(name)) + struct.pack("<HBB", len(name), kind, 1) +
                struct.pack("<III", NOSTREAM, right, child) + b"\0" * 16 + b"\0" * 4 + b"\0" * 16 +
                struct.pack("<IQ", start, size))

    for node in entries:
        ordered = sorted(node.children, key=cfb_sort_key)
        for a, b in zip(ordered, ordered[1:]):
            a.right = b.sid
    directory = b"".join(dir_entry(node) for node in entries)
    directory += b"\0" * ((-len(directory)) % SECTOR)
    dir_start, dir_count = place(directory)
    chains.append((dir_start, dir_count))

    # The FAT describes itself too: grow it until it covers every sector.
    fat_count = 1
    while fat_count * (SECTOR // 4) < len(sectors) + fat_count:
        fat_count += 1
    if fat_count > 109:
        raise SystemExit("this script writes no DIFAT sectors")
    fat_start = len(sectors)
    fat = [FREE] * (fat_count * SECTOR // 4)
    for start, count in chains:
        for i in range(count):
            fat[start + i] = start + i + 1 if i + 1 < count else END
    for i in range(fat_count):
        fat[fat_start + i] = FAT_SECT
    fat_blob = b"".join(struct.pack("<I", v) for v in fat)
    for i in range(fat_count):
        sectors.append(fat_blob[i * SECTOR:(i + 1) * SECTOR])

    header = bytearray(SECTOR)
    header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
    struct.pack_into("<HHHHH", header, 24, 0x003E, 0x0003, 0xFFFE, 9, 6)
    struct.pack_into("<IIIIIIIII", header, 40, 0, fat_count, dir_start, 0, CUTOFF,
                     mini_fat_start, mini_fat_count, END, 0)
    difat = [fat_start + i for i in range(fat_count)] + [FREE] * (109 - fat_count)
    struct.pack_into("<109I", header, 76, *difat)
    return bytes(header) + b"".join(sectors)


# ---- the workbook -------------------------------------------------------------------

def project_stream(names):
    lines = ['ID="{5A3C2D1E-0B4F-4E6A-9C7D-8E2F1A3B4C5D}"']
    lines += ["Module=" + name for name in names]
    lines += ['Name="VBAProject"', 'HelpContextID="0"', 'VersionCompatible32="393222000"', "",
              "[Host Extender Info]", "&H00000001={3832D640-CF90-11CF-8E43-00A0C911005A};VBE;&H00000000", ""]
    return "\r\n".join(lines).encode("ascii")


def vba_project_bin():
    names = ["Module%d" % (i + 1) for i in range(MODULE_COUNT)]
    vba = Node("VBA", children=[
        Node("dir", compress(dir_stream(names, "Shared"))),
        Node("_VBA_PROJECT", bytes([0xCC, 0x61, 0xFF, 0xFF, 0x00, 0x01, 0x00])),
        Node("Shared", compress(module_source())),
    ])
    return write_compound_file([vba, Node("PROJECT", project_stream(names))])


def main():
    project = vba_project_bin()
    with zipfile.ZipFile(SOURCE) as source, zipfile.ZipFile(TARGET, "w") as target:
        for item in source.infolist():
            data = project if item.filename == "xl/vbaProject.bin" else source.read(item.filename)
            info = zipfile.ZipInfo(item.filename, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            target.writestr(info, data)
    print("%s: %d bytes, vbaProject.bin %d bytes" % (TARGET, os.path.getsize(TARGET), len(project)))


if __name__ == "__main__":
    main()
