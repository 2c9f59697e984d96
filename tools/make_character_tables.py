#!/usr/bin/env python3
"""Writes platform/excelfile/text/CharacterTables.inc, the engine's character data:
each character's simple upper case (how VBA names are compared and keyed) and the
code points that are letters (general category L*) and decimal digits (Nd), which
make a VBA identifier.

The upper case is UnicodeData's simple uppercase mapping (field 12), taken for
lowercase (Ll) and title-case (Lt) letters only; every other character is its own
upper case. That is how names have always compared here: the Kelvin sign stays
apart from "k" and the combining ypogegrammeni from iota, which a case folding
would join. Characters with no mapping of their own (ß) stay as they are.

Run from anywhere: python3 tools/make_character_tables.py [UnicodeData.txt]
(Debian's unicode-data package puts it in /usr/share/unicode). The output is
checked in; the build does not run this. A test compares the result with glib's
g_unichar_toupper, g_unichar_isalpha and g_unichar_isdigit over every code point,
the functions these tables replace."""
import os
import re
import sys

DEFAULT_DATA = "/usr/share/unicode/UnicodeData.txt"
OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "excelfile", "text",
                      "CharacterTables.inc")
LAST_CODE_POINT = 0x10FFFF


def read_unicode_data(path):
    """Returns {code point: (general category, simple uppercase or None)}, the
    ranges written as a First/Last pair filled in."""
    characters = {}
    range_start = None
    with open(path, encoding="utf-8") as data:
        for line in data:
            fields = line.rstrip("\n").split(";")
            code = int(fields[0], 16)
            name, category, upper = fields[1], fields[2], fields[12]
            entry = (category, int(upper, 16) if upper else None)
            if name.endswith(", First>"):
                range_start = code
                continue
            if name.endswith(", Last>"):
                for c in range(range_start, code + 1):
                    characters[c] = entry
                range_start = None
                continue
            characters[code] = entry
    return characters


def upper_case_pairs(characters):
    pairs = []
    for code in sorted(characters):
        category, upper = characters[code]
        if category in ("Ll", "Lt") and upper is not None and upper != code:
            pairs.append((code, upper))
    return pairs


def ranges_where(characters, wanted):
    """The code points whose category passes `wanted`, as [first, last] ranges."""
    ranges = []
    for code in range(LAST_CODE_POINT + 1):
        entry = characters.get(code)
        if entry is None or not wanted(entry[0]):
            continue
        if ranges and ranges[-1][1] == code - 1:
            ranges[-1][1] = code
        else:
            ranges.append([code, code])
    return ranges


def unicode_version(path):
    """The version named in the first line of DerivedAge.txt beside UnicodeData.txt."""
    try:
        with open(os.path.join(os.path.dirname(path), "DerivedAge.txt"), encoding="utf-8") as age:
            match = re.search(r"DerivedAge-([0-9.]+)\.txt", age.readline())
            return match.group(1) if match else None
    except OSError:
        return None


def hex_pairs(rows, per_line):
    lines = []
    for i in range(0, len(rows), per_line):
        lines.append("    " + " ".join("{0x%04X, 0x%04X}," % tuple(row) for row in rows[i:i + per_line]))
    return "\n".join(lines)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_DATA
    characters = read_unicode_data(path)
    pairs = upper_case_pairs(characters)
    letters = ranges_where(characters, lambda category: category.startswith("L"))
    digits = ranges_where(characters, lambda category: category == "Nd")
    version = unicode_version(path) or "unknown"

    with open(OUTPUT, "w", encoding="utf-8") as out:
        out.write("// Written by tools/make_character_tables.py from UnicodeData.txt of Unicode %s.\n"
                  "// Do not edit: run the script again.\n\n" % version)
        out.write("// Lowercase and title-case letters with a simple upper case of their own, by code point.\n")
        out.write("constexpr UpperCasePair kUpperCase[] = {\n%s\n};\n\n" % hex_pairs(pairs, 4))
        out.write("// Letters (general category L*), as ranges of code points.\n")
        out.write("constexpr CodePointRange kLetters[] = {\n%s\n};\n\n" % hex_pairs(letters, 4))
        out.write("// Decimal digits (general category Nd), as ranges of code points.\n")
        out.write("constexpr CodePointRange kDecimalDigits[] = {\n%s\n};\n" % hex_pairs(digits, 4))
    print("%d upper-case pairs, %d letter ranges, %d digit ranges from Unicode %s"
          % (len(pairs), len(letters), len(digits), version))


if __name__ == "__main__":
    main()
