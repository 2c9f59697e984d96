"""A small reader of compound files (the container of .xls workbooks), enough to
compare two files stream by stream. Independent of the engine under test."""
import struct

FREE, END_OF_CHAIN = 0xFFFFFFFF, 0xFFFFFFFE
SIGNATURE = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"


class CompoundFileError(Exception):
    pass


def read_streams(path):
    """Every stream of the file: {"Storage/Sub/Stream": bytes}."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != SIGNATURE:
        raise CompoundFileError("not a compound file")
    sector_shift, mini_shift = struct.unpack_from("<HH", data, 30)
    sector_size, mini_size = 1 << sector_shift, 1 << mini_shift
    fat_count, first_dir, _, mini_cutoff, first_minifat, minifat_count, first_difat, difat_count = \
        struct.unpack_from("<IIIIIIII", data, 44)

    def sector(n):
        start = (n + 1) * sector_size
        if start + sector_size > len(data) + sector_size:  # the last sector may be short
            raise CompoundFileError("sector %d beyond the end" % n)
        return data[start:start + sector_size]

    fat_sectors = list(struct.unpack_from("<109I", data, 76))
    n = first_difat
    for _ in range(difat_count):
        if n in (FREE, END_OF_CHAIN):
            break
        entries = struct.unpack("<%dI" % (sector_size // 4), sector(n))
        fat_sectors += entries[:-1]
        n = entries[-1]
    fat = []
    for s in fat_sectors[:fat_count]:
        fat += struct.unpack("<%dI" % (sector_size // 4), sector(s))

    def chain(start, table, limit):
        seen = []
        while start not in (FREE, END_OF_CHAIN):
            if start >= len(table) or len(seen) > limit:
                raise CompoundFileError("broken sector chain")
            seen.append(start)
            start = table[start]
        return seen

    most = len(data) // sector_size + 1
    directory = b"".join(sector(s) for s in chain(first_dir, fat, most))
    entries = []
    for i in range(len(directory) // 128):
        raw = directory[i * 128:(i + 1) * 128]
        name_length = struct.unpack_from("<H", raw, 64)[0]
        name = raw[:max(0, name_length - 2)].decode("utf-16-le", "replace")
        kind = raw[66]
        left, right, child = struct.unpack_from("<III", raw, 68)
        start, size = struct.unpack_from("<IQ", raw, 116)
        if sector_shift == 9:
            size &= 0xFFFFFFFF
        entries.append({"name": name, "kind": kind, "left": left, "right": right, "child": child,
                        "start": start, "size": size})
    if not entries:
        raise CompoundFileError("no directory")
    root = entries[0]
    mini_stream = b"".join(sector(s) for s in chain(root["start"], fat, most))
    minifat = []
    for s in chain(first_minifat, fat, most)[:minifat_count or most]:
        minifat += struct.unpack("<%dI" % (sector_size // 4), sector(s))

    def content(entry):
        if entry["size"] < mini_cutoff:
            parts = [mini_stream[m * mini_size:(m + 1) * mini_size]
                     for m in chain(entry["start"], minifat, len(mini_stream) // mini_size + 1)]
        else:
            parts = [sector(s) for s in chain(entry["start"], fat, most)]
        return b"".join(parts)[:entry["size"]]

    streams = {}

    def walk(index, prefix, depth):
        if index == FREE or index >= len(entries) or depth > 64:
            return
        entry = entries[index]
        walk(entry["left"], prefix, depth + 1)
        walk(entry["right"], prefix, depth + 1)
        path = prefix + entry["name"]
        if entry["kind"] == 2:
            streams[path] = content(entry)
        elif entry["kind"] == 1:
            walk(entry["child"], path + "/", depth + 1)

    walk(root["child"], "", 0)
    return streams


def biff_record_types(workbook_stream):
    """The record types of the workbook globals (up to the first EOF)."""
    types = []
    offset = 0
    while offset + 4 <= len(workbook_stream):
        record_type, length = struct.unpack_from("<HH", workbook_stream, offset)
        types.append(record_type)
        offset += 4 + length
        if record_type == 0x000A:  # EOF
            break
    return types
