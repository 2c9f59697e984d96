#!/usr/bin/env python3
"""LibreOffice as the independent reader of the workbooks tolvarin-cli reads and writes.

    interop_test.py --cli PATH --fixtures DIR --part read|write|batch|samples|rerun|copy|export [--data DIR] [--keep]

read   the standard modules and their code that `tolvarin-cli modules` shows
       equal what LibreOffice imports from the same files;
write  `tolvarin-cli add-module` on copies of workbooks of every kind: LibreOffice
       finds the new module with the exact text, the old modules unchanged and every
       sheet's cells as before; workbooks that cannot take a module stay byte-identical;
batch  `tolvarin-cli apply` over copies: every workbook holds the entry's text as
       `tolvarin-cli show` prints it;
samples the shipped samples changed with the sample macro workbook, and each of its
       macros, copied alone into an empty workbook, compiles in LibreOffice's Basic;
rerun  `tolvarin-cli apply --replace` rewrites a procedure among others in its module:
       LibreOffice reads the new text there and everything else unchanged;
copy   `tolvarin-cli add-module --macro-enabled-copy` on .xlsx and .xltx workbooks:
       LibreOffice reads the new module from the copy beside each, and the cells of
       a long sheet that got its code name in its first bytes; the originals stay
       byte-identical, and a copy's name already taken is refused;
export `tolvarin-cli export` writes one file per component whose code, below its
       header and Attribute lines, is what LibreOffice imports from the workbook.

A part whose command does not exist yet, or a machine without LibreOffice, is
skipped (exit status 77). Otherwise the exit status is 1 when any check failed.
"""
import argparse
import difflib
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compound_file  # noqa: E402
import lo_reader  # noqa: E402

SKIP = 77
CLI_TIMEOUT = 180.0


# --- results ------------------------------------------------------------------

class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0
        self.skipped = 0

    def check(self, name, problems):
        """problems: a list of strings; empty means the check passed."""
        if problems:
            self.failed += 1
            print("FAIL %s" % name)
            for p in problems:
                print("     " + p.replace("\n", "\n     "))
        else:
            self.passed += 1
            print("ok   %s" % name)
        sys.stdout.flush()

    def skip(self, name, why):
        self.skipped += 1
        print("skipped %s: %s" % (name, why))
        sys.stdout.flush()

    def closing_line(self):
        line = "%d passed, %d failed" % (self.passed, self.failed)
        if self.skipped:
            line += ", %d skipped" % self.skipped
        return line


# --- the command line program -------------------------------------------------

def cli_commands(cli):
    """The command names `tolvarin-cli --help` lists."""
    out = subprocess.run([cli, "--help"], capture_output=True, timeout=60).stdout.decode("utf-8", "replace")
    names = set()
    in_list = False
    for line in out.splitlines():
        if line.startswith("Commands:"):
            in_list = True
        elif in_list and re.match(r"^  \S", line):
            names.add(line.split()[0])
    return names


def run_cli(cli, args, timeout=CLI_TIMEOUT):
    """Runs tolvarin-cli; returns (status, stdout, stderr) with text decoded as UTF-8."""
    try:
        p = subprocess.run([cli] + args, capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return None, "", "tolvarin-cli took longer than %d s and was stopped" % timeout
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


_COMPONENT_LINE = re.compile(r"^(\d+)\t(.*)\t(\d+)$")


def parse_modules_output(text):
    """Reads the output of `tolvarin-cli modules` for one workbook: a line
    "workbook PATH", then per component a line "INDEX<tab>NAME<tab>TYPE" and its
    code lines, each after a tab. Returns [{index, name, type, code}]."""
    components = []
    current = None
    for line in text.split("\n"):
        if line.startswith("\t"):
            if current is None:
                raise ValueError("a code line before any component: %r" % line)
            current["lines"].append(line[1:])
            continue
        match = _COMPONENT_LINE.match(line)
        if match:
            current = {"index": int(match.group(1)), "name": match.group(2), "type": int(match.group(3)),
                       "lines": []}
            components.append(current)
        elif line.startswith("workbook ") or not line:
            current = None
        else:
            raise ValueError("a line neither component nor code: %r" % line)
    for c in components:
        c["code"] = "\n".join(c.pop("lines"))
    return components


# --- comparing ------------------------------------------------------------------

def normalise(text):
    """Line ends to LF, no trailing blank lines (or trailing spaces on the last)."""
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    while lines and lines[-1].strip() == "":
        lines.pop()
    return "\n".join(lines)


def text_difference(expected, actual, label_expected, label_actual, limit=24):
    if expected == actual:
        return None
    diff = list(difflib.unified_diff(expected.split("\n"), actual.split("\n"), label_expected, label_actual,
                                     lineterm="", n=1))
    if len(diff) > limit:
        diff = diff[:limit] + ["... (%d more diff lines)" % (len(diff) - limit)]
    if not diff:  # only invisible differences
        diff = ["%r\n!=\n%r" % (expected[:200], actual[:200])]
    return "\n".join(diff)


def cell_name(row, column):
    letters = ""
    column += 1
    while column:
        column, rest = divmod(column - 1, 26)
        letters = chr(65 + rest) + letters
    return "%s%d" % (letters, row + 1)


def sheet_differences(before, after):
    """Sheet names and cell contents that differ between two LibreOffice reads."""
    problems = []
    names_before = [s["name"] for s in before["sheets"]]
    names_after = [s["name"] for s in after["sheets"]]
    if names_before != names_after:
        return ["sheets differ: %r before, %r after" % (names_before, names_after)]
    for a, b in zip(before["sheets"], after["sheets"]):
        if a["rows"] == b["rows"]:
            continue
        shown = 0
        rows = max(len(a["rows"]), len(b["rows"]))
        for r in range(rows):
            ra = a["rows"][r] if r < len(a["rows"]) else []
            rb = b["rows"][r] if r < len(b["rows"]) else []
            for c in range(max(len(ra), len(rb))):
                va = ra[c] if c < len(ra) else ""
                vb = rb[c] if c < len(rb) else ""
                if va != vb:
                    if shown < 5:
                        problems.append("sheet %r cell %s: %r before, %r after" % (a["name"], cell_name(r, c), va, vb))
                    shown += 1
        if shown > 5:
            problems.append("sheet %r: %d cells differ in all" % (a["name"], shown))
    return problems


def lo_modules(result):
    """name -> module, over every Basic library LibreOffice made of the project."""
    return {m["name"]: m for m in result.get("modules", [])}


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


# --- part a: reading ------------------------------------------------------------

READ_FIXTURES = [
    "with-vba-xls/SquareMacro.xls",
    "with-vba-xls/SimpleMacro.xls",
    "with-vba-xls/49931.xls",
    "with-vba-xls/44891.xls",
    "with-vba-xls/BlankSheetTypes.xls",
    "with-vba-xls/59830.xls",
    "with-vba-xls/39234.xls",
    "with-vba-xls/60273.xls",
    "with-vba-xls/12561-2.xls",
    "with-vba-xls/ex42570-20305.xls",
    "with-vba-xls/Test_git_issue_642.xls",
    "with-vba-ooxml/SimpleMacro.xlsm",
    "with-vba-ooxml/VBA-Web - Blank.xlsm",
    "with-vba-ooxml/vba-test.xlsm",
    "with-vba-ooxml/testVarious.xlsb",
    "with-vba-ooxml/issue281.xlsm",
    "with-vba-ooxml/macro04.xlsm",
    "with-vba-ooxml/0-www-crossref-org.lib.rivier.edu_education-files_suffix-generator.xlsm",
    "with-vba-ooxml/stress002.xlsx",
]

OUR_TYPES = {1: "standard", 2: "class", 3: "form", 100: "document"}


def compare_read(ours, lo):
    """Differences between our components and LibreOffice's modules of one workbook."""
    problems = []
    theirs = lo_modules(lo)
    our_standard = sorted(c["name"] for c in ours if c["type"] == 1)
    lo_standard = sorted(name for name, m in theirs.items() if m["type"] == "standard")
    if our_standard != lo_standard:
        problems.append("standard modules: ours %r, LibreOffice's %r" % (our_standard, lo_standard))
    our_forms = sorted(c["name"] for c in ours if c["type"] == 3)
    lo_forms = sorted(name for name, m in theirs.items() if m["type"] == "form")
    if our_forms != lo_forms:
        problems.append("forms: ours %r, LibreOffice's %r" % (our_forms, lo_forms))
    for c in ours:
        m = theirs.get(c["name"])
        if m is None:
            if c["type"] == 1:
                continue  # reported above
            if normalise(c["code"]):
                problems.append("%s %r with code is not among LibreOffice's modules" %
                                (OUR_TYPES.get(c["type"], c["type"]), c["name"]))
            continue
        difference = text_difference(m["code"], normalise(c["code"]),
                                     "LibreOffice " + c["name"], "tolvarin " + c["name"])
        if difference:
            problems.append("code of %s %r differs:\n%s" % (OUR_TYPES.get(c["type"], c["type"]), c["name"],
                                                            difference))
    return problems


def part_read(args, results, reader):
    for relative in READ_FIXTURES:
        path = os.path.join(args.fixtures, relative)
        status, out, err = run_cli(args.cli, ["modules", path])
        if status != 0:
            results.check("read " + relative, ["tolvarin-cli modules exited with %s: %s" % (status, err.strip())])
            continue
        try:
            ours = parse_modules_output(out)
        except ValueError as e:
            results.check("read " + relative, ["cannot read the output of tolvarin-cli modules: %s" % e])
            continue
        lo = reader.read(path)
        if not lo["ok"]:
            results.check("read " + relative, ["LibreOffice could not read it: %s" % lo["error"]])
            continue
        problems = compare_read(ours, lo)
        if not ours:
            problems.append("tolvarin-cli modules printed no components:\n" + out[:400])
        results.check("read %s (%d components)" % (relative, len(ours)), problems)


# --- the export files ------------------------------------------------------------

EXPORT_TYPES = {".bas": 1, ".cls": 2, ".frm": 3}


def exported_components(folder):
    """The files `tolvarin-cli export` wrote, as components like parse_modules_output's:
    the code is what lies below the VERSION header and the Attribute lines."""
    components = []
    for name in sorted(os.listdir(folder)):
        stem, extension = os.path.splitext(name)
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        lines = data.decode("utf-8").split("\r\n")
        if data.replace(b"\r\n", b"").count(b"\n") or data.replace(b"\r\n", b"").count(b"\r"):
            raise ValueError("%s has line ends other than CR LF" % name)
        if lines and lines[0].startswith("VERSION "):
            end = next((i for i, line in enumerate(lines) if line in ("END", "End")), None)
            if end is None:
                raise ValueError("%s has a header without its end" % name)
            lines = lines[end + 1:]
        code = "\n".join(line for line in lines if not line.startswith("Attribute "))
        components.append({"name": stem, "type": EXPORT_TYPES.get(extension, 0), "code": code})
    return components


def part_export(args, results, reader, work):
    for number, relative in enumerate(READ_FIXTURES):
        path = os.path.join(args.fixtures, relative)
        folder = os.path.join(work, str(number))
        status, out, err = run_cli(args.cli, ["export", path, folder])
        if status != 0:
            results.check("export " + relative, ["tolvarin-cli export exited with %s: %s" % (status, err.strip())])
            continue
        try:
            ours = exported_components(folder)
        except (ValueError, UnicodeDecodeError) as e:
            results.check("export " + relative, [str(e)])
            continue
        lo = reader.read(path)
        if not lo["ok"]:
            results.check("export " + relative, ["LibreOffice could not read it: %s" % lo["error"]])
            continue
        problems = compare_read(ours, lo)
        if len(out.splitlines()) != len(ours):
            problems.append("%d files written, %d paths printed" % (len(ours), len(out.splitlines())))
        results.check("export %s (%d files)" % (relative, len(ours)), problems)


# --- part b: writing ------------------------------------------------------------

# Text that cp1252 and Mac Roman both hold, in the CR LF form Excel's editor exports.
SOURCE_WIDE = (
    "' Added by the interoperability check: café, naïve, Zürich, señor, Straße\r\n"
    "Public Sub GreetFromCheck()\r\n"
    "    MsgBox \"Grüße, ñandú\"\r\n"
    "End Sub\r\n"
    "\r\n"
    "Public Function TwiceFromCheck(ByVal n As Double) As Double\r\n"
    "    TwiceFromCheck = 2 * n ' doppelt\r\n"
    "End Function\r\n")

# For projects whose code page has none of those letters.
SOURCE_ASCII = SOURCE_WIDE.replace("café, naïve, Zürich, señor, Straße", "plain ASCII only") \
                          .replace("Grüße, ñandú", "Hello") .replace("doppelt", "twice")

# The same text as a module exported from the editor: the header is not code.
SOURCE_EXPORTED = "Attribute VB_Name = \"CheckModule\"\r\n" + SOURCE_WIDE

# Text for projects in other code pages, given as UTF-8 (the Cyrillic one with a byte order mark).
SOURCE_JAPANESE = SOURCE_ASCII.replace("plain ASCII only", "日本語のコメント、半角ｶﾅ") \
                              .replace("Hello", "こんにちは")
SOURCE_CYRILLIC = SOURCE_ASCII.replace("plain ASCII only", "проверка, Ёлка") \
                              .replace("Hello", "Привет")
SOURCE_HEBREW = SOURCE_ASCII.replace("plain ASCII only", "בדיקה") .replace("Hello", "שלום")

# A long module: many compressed chunks and stream sectors, little repetition.
SOURCE_LARGE = "".join(
    "Public Function Value%d(ByVal x As Long) As Long ' line %d of a long module\r\n"
    "    Value%d = x * %d + %d\r\n"
    "End Function\r\n" % (i, i * 7, i, (i * 7919) % 10007, (i * 104729) % 65521) for i in range(2500))

# A module of long base64 literals (3.9 KB) that hardly repeat: its last chunk does
# not compress, so it is stored completed with blank lines, never padded with NULs.
def _base64_module(lines, seed):
    import random
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    rng = random.Random(seed)
    body = "".join("    s = s & \"%s\"\r\n" % "".join(rng.choice(alphabet) for _ in range(940))
                   for _ in range(lines))
    return ("Function PayloadFromCheck() As String\r\n    Dim s As String\r\n" + body +
            "    PayloadFromCheck = s\r\nEnd Function\r\n")


SOURCE_INCOMPRESSIBLE = _base64_module(4, 21)

# How each source file is written: cp1252 as Excel's editor on Western Windows exports.
SOURCE_FILES = [("wide", SOURCE_WIDE, "cp1252"), ("ascii", SOURCE_ASCII, "ascii"),
                ("exported", SOURCE_EXPORTED, "cp1252"), ("japanese", SOURCE_JAPANESE, "utf-8"),
                ("cyrillic", SOURCE_CYRILLIC, "utf-8-sig"), ("hebrew", SOURCE_HEBREW, "utf-8"),
                ("large", SOURCE_LARGE, "ascii"), ("incompressible", SOURCE_INCOMPRESSIBLE, "ascii")]

# (file name in the work folder, fixture it is a copy of, source, what should happen)
# "added": one new module; "refused": non-zero status and the file byte-identical.
WRITE_CASES = [
    ("SquareMacro.xls", "with-vba-xls/SquareMacro.xls", SOURCE_WIDE, "added"),
    ("49931.xls", "with-vba-xls/49931.xls", SOURCE_WIDE, "added"),
    ("44891.xls", "with-vba-xls/44891.xls", SOURCE_WIDE, "added"),
    ("BlankSheetTypes.xls", "with-vba-xls/BlankSheetTypes.xls", SOURCE_WIDE, "added"),
    ("59830.xls", "with-vba-xls/59830.xls", SOURCE_WIDE, "added"),
    ("ex42570-20305.xls", "with-vba-xls/ex42570-20305.xls", SOURCE_HEBREW, "added"),
    ("12561-2.xls", "with-vba-xls/12561-2.xls", SOURCE_JAPANESE, "added"),
    ("39234.xls", "with-vba-xls/39234.xls", SOURCE_CYRILLIC, "added"),
    ("60273.xls", "with-vba-xls/60273.xls", SOURCE_WIDE, "added"),
    ("Test_git_issue_642.xls", "with-vba-xls/Test_git_issue_642.xls", SOURCE_ASCII, "added"),
    ("SquareMacro-as-template.xlt", "with-vba-xls/SquareMacro.xls", SOURCE_WIDE, "added"),
    ("SquareMacro-as-addin.xla", "with-vba-xls/SquareMacro.xls", SOURCE_WIDE, "added"),
    ("SimpleMacro-exported-source.xls", "with-vba-xls/SimpleMacro.xls", SOURCE_EXPORTED, "added"),
    ("empty.xls", "no-vba/empty.xls", SOURCE_WIDE, "added"),
    ("A4X_gnumeric.xls", "no-vba/A4X_gnumeric.xls", SOURCE_WIDE, "added"),
    ("LONumbers.xls", "no-vba/LONumbers.xls", SOURCE_WIDE, "added"),
    ("testEXCEL-charts.xls", "no-vba/testEXCEL-charts.xls", SOURCE_WIDE, "added"),
    ("Test_LotsOfSheets.xls", "no-vba/Test_LotsOfSheets.xls", SOURCE_WIDE, "added"),
    ("testEXCEL_template.xlt", "no-vba/testEXCEL_template.xlt", SOURCE_WIDE, "added"),
    ("embedded-simple-2007.xla", "no-vba/embedded-simple-2007.xla", SOURCE_WIDE, "added"),
    ("SimpleMacro.xlsm", "with-vba-ooxml/SimpleMacro.xlsm", SOURCE_WIDE, "added"),
    ("SimpleMacro-large-module.xlsm", "with-vba-ooxml/SimpleMacro.xlsm", SOURCE_LARGE, "added"),
    ("SquareMacro-large-module.xls", "with-vba-xls/SquareMacro.xls", SOURCE_LARGE, "added"),
    ("SquareMacro-incompressible.xls", "with-vba-xls/SquareMacro.xls", SOURCE_INCOMPRESSIBLE, "added"),
    ("SimpleMacro-incompressible.xlsm", "with-vba-ooxml/SimpleMacro.xlsm", SOURCE_INCOMPRESSIBLE, "added"),
    ("vba-test.xlsm", "with-vba-ooxml/vba-test.xlsm", SOURCE_WIDE, "added"),
    ("issue281.xlsm", "with-vba-ooxml/issue281.xlsm", SOURCE_JAPANESE, "added"),
    ("VBA-Web-Blank.xlsm", "with-vba-ooxml/VBA-Web - Blank.xlsm", SOURCE_WIDE, "added"),
    ("macro04-signed.xlsm", "with-vba-ooxml/macro04.xlsm", SOURCE_WIDE, "added"),
    ("suffix-generator.xlsm",
     "with-vba-ooxml/0-www-crossref-org.lib.rivier.edu_education-files_suffix-generator.xlsm", SOURCE_WIDE, "added"),
    ("testVarious.xlsb", "with-vba-ooxml/testVarious.xlsb", SOURCE_WIDE, "added"),
    ("empty.xltm", "no-vba/empty.xltm", SOURCE_WIDE, "added"),
    ("SimpleMacro-as-template.xltm", "@retype:xltm:with-vba-ooxml/SimpleMacro.xlsm", SOURCE_WIDE, "added"),
    ("SimpleMacro-as-addin.xlam", "@retype:xlam:with-vba-ooxml/SimpleMacro.xlsm", SOURCE_WIDE, "added"),
    ("empty-as-addin.xlam", "@retype:xlam:no-vba/empty.xltm", SOURCE_WIDE, "added"),
    ("made-by-libreoffice.xlsm", "@xlsm-from:no-vba/55640.xlsx", SOURCE_WIDE, "added"),
    ("55640.xlsx", "no-vba/55640.xlsx", SOURCE_WIDE, "refused"),
    ("Test_LotsOfSheets.xlsx", "no-vba/Test_LotsOfSheets.xlsx", SOURCE_WIDE, "refused"),
    ("locked-xlwings.xlam", "with-vba-ooxml/xlwings.xlam", SOURCE_WIDE, "refused"),
    ("locked-31749.xls", "with-vba-xls/31749.xls", SOURCE_WIDE, "refused"),
    ("locked-form_pass_print.xlsm", "with-vba-ooxml/form_pass_print.xlsm", SOURCE_WIDE, "refused"),
    ("cp932-project-issue281.xlsm", "with-vba-ooxml/issue281.xlsm", SOURCE_HEBREW, "refused"),
    ("cp1251-project-39234.xls", "with-vba-xls/39234.xls", SOURCE_WIDE, "refused"),
]

# Entries the save may change in a package that already holds a project, and in
# one that gets its first (the code names in the workbook and sheet parts).
PROJECT_ENTRIES = re.compile(r"^(xl/vbaProject\.bin|xl/vbaProjectSignature[^/]*\.bin|xl/_rels/vbaProject\.bin\.rels"
                             r"|\[Content_Types\]\.xml)$")
FIRST_PROJECT_ENTRIES = re.compile(r"^(xl/_rels/workbook\.(xml|bin)\.rels|xl/workbook\.(xml|bin)"
                                   r"|xl/(worksheets|chartsheets|dialogsheets|macrosheets)/[^/]+\.(xml|bin))$")


def zip_entry_differences(original, written):
    """Entries outside the project that are not byte for byte the original's
    (content, compression and compressed size)."""
    problems = []
    with zipfile.ZipFile(original) as a, zipfile.ZipFile(written) as b:
        had_project = "xl/vbaProject.bin" in a.namelist()
        entries_b = {i.filename: i for i in b.infolist()}
        for info in a.infolist():
            name = info.filename
            if PROJECT_ENTRIES.match(name) or (not had_project and FIRST_PROJECT_ENTRIES.match(name)):
                continue
            other = entries_b.get(name)
            if other is None:
                problems.append("package entry %s is gone" % name)
            elif a.read(name) != b.read(name):
                problems.append("package entry %s changed" % name)
            elif (info.compress_type, info.compress_size) != (other.compress_type, other.compress_size):
                problems.append("package entry %s was recompressed (%d, %d bytes -> %d, %d bytes)" %
                                (name, info.compress_type, info.compress_size, other.compress_type,
                                 other.compress_size))
        if "xl/vbaProject.bin" not in entries_b:
            problems.append("the package holds no xl/vbaProject.bin")
        if "xl/vbaProjectSignature.bin" in entries_b:
            problems.append("the package still carries xl/vbaProjectSignature.bin, now invalid")
    return problems


def compound_file_differences(original, written):
    """Streams outside the project that are not byte for byte the original's; the
    workbook stream may change only when the workbook gets its first project or
    said its project held no macros (OBNOMACROS record), and must then announce
    the project (OBPROJ record) and no longer say so."""
    problems = []
    before = compound_file.read_streams(original)
    after = compound_file.read_streams(written)
    workbook = "Workbook"
    types_before = compound_file.biff_record_types(before.get(workbook, b""))
    may_change = OBPROJ not in types_before or OBNOMACROS in types_before
    for name, content in before.items():
        if name.startswith("_VBA_PROJECT_CUR/") or (name == workbook and may_change):
            continue
        if name not in after:
            problems.append("stream %s is gone" % name)
        elif after[name] != content:
            problems.append("stream %s changed" % name)
    for name in after:
        if name not in before and not name.startswith("_VBA_PROJECT_CUR/"):
            problems.append("new stream %s outside the project" % name)
    if OBPROJ not in compound_file.biff_record_types(after.get(workbook, b"")):
        problems.append("the Workbook stream has no OBPROJ record, so Excel and LibreOffice ignore the project")
    if OBNOMACROS in compound_file.biff_record_types(after.get(workbook, b"")):
        problems.append("the Workbook stream still says its project holds no macros (OBNOMACROS record)")
    return problems


OBPROJ = 0x00D3
OBNOMACROS = 0x01BD


def first_free_module_name(names):
    taken = {n.lower() for n in names}
    n = 1
    while "module%d" % n in taken:
        n += 1
    return "Module%d" % n


def check_added(before, after, expected_text, expected_count=1):
    """The modules LibreOffice reads after the save: exactly expected_count new
    ones holding expected_text, named as Excel names new modules, the old ones
    unchanged; and the sheets unchanged."""
    problems = []
    if not after["ok"]:
        return ["LibreOffice could not read the saved workbook: %s" % after["error"]]
    old = lo_modules(before)
    new = lo_modules(after)
    added = [name for name in new if name not in old and new[name]["type"] != "document"]
    # A workbook's first project brings the workbook's and the sheets' modules, empty.
    for name in new:
        if name not in old and new[name]["type"] == "document" and new[name]["code"]:
            problems.append("new document module %r holds code:\n%s" % (name, new[name]["code"][:300]))
    if not old:
        documents = sorted(name for name, m in new.items() if m["type"] == "document")
        code_names = sorted(n for n in [after.get("code_name")] + [s.get("code_name") for s in after["sheets"]] if n)
        if not documents:
            problems.append("LibreOffice finds no document modules (workbook, sheets) in the new project")
        elif documents != code_names:
            problems.append("the new project's document modules %r are not the code names of the workbook "
                            "and its sheets %r" % (documents, code_names))
    else:
        names_before = [before.get("code_name")] + [s.get("code_name") for s in before["sheets"]]
        names_after = [after.get("code_name")] + [s.get("code_name") for s in after["sheets"]]
        if names_before != names_after:
            problems.append("code names changed: %r before, %r after" % (names_before, names_after))
    names = list(old)
    expected_names = []
    for _ in range(expected_count):
        expected_names.append(first_free_module_name(names))
        names.append(expected_names[-1])
    if sorted(added, key=str.lower) != sorted(expected_names, key=str.lower):
        problems.append("new modules %r, expected %r" % (added, expected_names))
    for name in added:
        m = new[name]
        if m["type"] != "standard":
            problems.append("new module %r is a %s module, not a standard one" % (name, m["type"]))
        difference = text_difference(normalise(expected_text), m["code"], "source", "LibreOffice " + name)
        if difference:
            problems.append("code of new module %r differs from the source:\n%s" % (name, difference))
        # Exactly the text: after it only the blank lines that may complete its last
        # chunk, never NULs or anything else.
        if "\0" in m["code_raw"]:
            problems.append("new module %r holds %d NUL characters" % (name, m["code_raw"].count("\0")))
        lines = m["code_raw"].replace("\r\n", "\n").replace("\r", "\n").split("\n")
        while lines and lo_reader._ADDED_HEADER.match(lines[0]):
            lines.pop(0)
        if "\n".join(lines).rstrip("\n") != normalise(expected_text):
            problems.append("new module %r is not exactly the source followed by line ends: it ends %r" %
                            (name, "\n".join(lines)[-120:]))
    for name, m in old.items():
        if name not in new:
            problems.append("module %r is gone" % name)
            continue
        difference = text_difference(m["code_raw"], new[name]["code_raw"], "before", "after")
        if difference:
            problems.append("module %r changed:\n%s" % (name, difference))
    problems += sheet_differences(before, after)
    return problems


def reread_differences(args, path, lo):
    """Our reader and LibreOffice agree on the saved workbook too."""
    if "modules" not in args.commands:
        return []
    status, out, err = run_cli(args.cli, ["modules", path])
    if status != 0:
        return ["tolvarin-cli modules cannot read the saved workbook: %s" % err.strip()]
    try:
        return ["tolvarin-cli modules after the save: " + p for p in compare_read(parse_modules_output(out), lo)]
    except ValueError as e:
        return ["cannot read the output of tolvarin-cli modules: %s" % e]


def prepare_copy(args, reader, work, name, fixture):
    target = os.path.join(work, name)
    if fixture.startswith("@xlsm-from:"):
        # A macro-enabled package without a project, as another program writes one.
        reader.session_convert(os.path.join(args.fixtures, fixture[len("@xlsm-from:"):]), target,
                               "Calc MS Excel 2007 VBA XML")
    elif fixture.startswith("@long-sheet:"):
        long_sheet_package(os.path.join(args.fixtures, fixture[len("@long-sheet:"):]), target)
    elif fixture.startswith("@retype:"):
        kind, source = fixture[len("@retype:"):].split(":", 1)
        retype_package(os.path.join(args.fixtures, source), target, PACKAGE_TYPES[kind])
    else:
        shutil.copyfile(os.path.join(args.fixtures, fixture), target)
    return target


PACKAGE_TYPES = {"xlam": "application/vnd.ms-excel.addin.macroEnabled.main+xml",
                 "xltm": "application/vnd.ms-excel.template.macroEnabled.main+xml"}
WORKBOOK_TYPE = re.compile(r"application/vnd\.(ms-excel|openxmlformats-officedocument\.spreadsheetml)"
                           r"\.(sheet|template|addin)[A-Za-z.]*\.main\+xml")


def retype_package(source, target, content_type):
    """A copy of a workbook package whose workbook part has another content type:
    an add-in or a template is the same package with another type."""
    with zipfile.ZipFile(source) as a, zipfile.ZipFile(target, "w") as b:
        for info in a.infolist():
            content = a.read(info.filename)
            if info.filename == "[Content_Types].xml":
                text, count = WORKBOOK_TYPE.subn(content_type, content.decode("utf-8"))
                if count != 1:
                    raise ValueError("%s: no single workbook content type" % source)
                content = text.encode("utf-8")
            b.writestr(info, content, compress_type=info.compress_type)


LONG_SHEET = "xl/worksheets/sheet1.xml"


def long_sheet_package(source, target, rows=20000):
    """A copy of a workbook package whose first sheet is long and has no code name:
    a save gives it one in its first bytes and keeps the rest of it as compressed."""
    cells = "".join('<c r="%s{r}"><v>{v%d}</v></c>' % (column, i) for i, column in enumerate("ABCDEFGH"))
    row = '<row r="{r}">' + cells + "</row>"
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             '<dimension ref="A1:H%d"/><sheetData>' % rows +
             "".join(row.format(r=r, **{"v%d" % i: (r * 7919 + i * 104729) % 1000003 for i in range(8)})
                     for r in range(1, rows + 1)) +
             "</sheetData></worksheet>")
    with zipfile.ZipFile(source) as a, zipfile.ZipFile(target, "w") as b:
        for info in a.infolist():
            content = sheet.encode("utf-8") if info.filename == LONG_SHEET else a.read(info.filename)
            b.writestr(info.filename, content, compress_type=zipfile.ZIP_DEFLATED)


def stored_bytes(path, name):
    """An entry's compressed bytes as the package stores them."""
    with zipfile.ZipFile(path) as package, open(path, "rb") as f:
        info = package.getinfo(name)
        f.seek(info.header_offset)
        header = f.read(30)
        name_length, extra_length = struct.unpack("<HH", header[26:30])
        f.seek(info.header_offset + 30 + name_length + extra_length)
        return f.read(info.compress_size)


def kept_compressed_differences(original, copy, name):
    """A long part given a new beginning keeps the original's compressed bytes
    after its first blocks."""
    before, after = stored_bytes(original, name), stored_bytes(copy, name)
    kept = 0
    while kept < min(len(before), len(after)) and before[-1 - kept] == after[-1 - kept]:
        kept += 1
    if kept < len(before) // 2:
        return ["%s keeps only %d of its %d compressed bytes" % (name, kept, len(before))]
    return []


def expected_text_of(source):
    lines = normalise(source).split("\n")
    while lines and lines[0].startswith("Attribute VB_"):
        lines.pop(0)
    return "\n".join(lines)


def part_write(args, results, reader, work):
    sources = {}
    for key, text, encoding in SOURCE_FILES:
        sources[text] = os.path.join(work, "source-%s.bas" % key)
        with open(sources[text], "w", encoding=encoding, newline="") as f:
            f.write(text)

    cases = []
    for name, fixture, source, expect in WRITE_CASES:
        try:
            path = prepare_copy(args, reader, work, name, fixture)
        except Exception as e:
            results.check("write " + name, ["could not prepare the copy: %s" % e])
            continue
        cases.append((name, path, source, expect))
    twice = prepare_copy(args, reader, work, "SquareMacro-twice.xls", "with-vba-xls/SquareMacro.xls")

    # Everything LibreOffice needs from the originals first, then our writes.
    before = {path: reader.read(path) for _, path, _, expect in cases if expect == "added"}
    before[twice] = reader.read(twice)
    hashes = {path: sha256(path) for _, path, _, _ in cases}
    originals = {}
    for _, path, _, _ in cases:
        originals[path] = path + ".original"
        shutil.copyfile(path, originals[path])

    for name, path, source, expect in cases:
        status, out, err = run_cli(args.cli, ["add-module", "--yes", "--source", sources[source], path])
        said = (out + err).strip()
        if expect == "refused":
            problems = []
            if status == 0:
                problems.append("tolvarin-cli add-module succeeded: %s" % said)
            elif status is None or not err.strip() and not out.strip():
                problems.append("no description of the failure (status %s)" % status)
            if sha256(path) != hashes[path]:
                problems.append("the file changed")
            reason = said.splitlines()[-1] if said else ""
            results.check("write %s refused%s" % (name, ": " + reason if reason else ""), problems)
            continue
        if status != 0:
            results.check("write " + name, ["tolvarin-cli add-module exited with %s: %s" % (status, said)])
            continue
        after = reader.read(path)
        problems = check_added(before[path], after, expected_text_of(source))
        problems += reread_differences(args, path, after)
        if lo_reader.is_zip(path):
            problems += zip_entry_differences(originals[path], path)
        else:
            problems += compound_file_differences(originals[path], path)
        results.check("write " + name, problems)

    problems = []
    for _ in range(2):
        status, out, err = run_cli(args.cli, ["add-module", "--yes", "--source", sources[SOURCE_WIDE], twice])
        if status != 0:
            problems.append("tolvarin-cli add-module exited with %s: %s" % (status, (out + err).strip()))
    if not problems:
        problems = check_added(before[twice], reader.read(twice), expected_text_of(SOURCE_WIDE), expected_count=2)
    results.check("write twice into SquareMacro-twice.xls", problems)

    # A workbook LibreOffice holds open for editing: refused, naming the lock file;
    # once LibreOffice closes it, the module goes in.
    held = prepare_copy(args, reader, work, "held-open.xls", "with-vba-xls/SquareMacro.xls")
    held_before = reader.read(held)
    digest = sha256(held)
    problems = []
    document = reader.session.open_for_editing(held)
    try:
        status, out, err = run_cli(args.cli, ["add-module", "--yes", "--source", sources[SOURCE_WIDE], held])
    finally:
        reader.session.close_document(document)
    if status == 0:
        problems.append("tolvarin-cli add-module saved a workbook LibreOffice holds open: %s" % out.strip())
    elif ".~lock.held-open.xls#" not in err:
        problems.append("the failure does not name LibreOffice's lock file: %s" % (out + err).strip())
    if sha256(held) != digest:
        problems.append("the file changed")
    if not problems:
        status, out, err = run_cli(args.cli, ["add-module", "--yes", "--source", sources[SOURCE_WIDE], held])
        if status != 0:
            problems.append("after LibreOffice closed it: %s" % (out + err).strip())
        else:
            problems += check_added(held_before, reader.read(held), expected_text_of(SOURCE_WIDE))
    results.check("write refused while LibreOffice holds the workbook open, done after", problems)

    expected_files = {os.path.basename(p) for p in list(sources.values()) + list(originals) + list(originals.values())}
    expected_files.update([os.path.basename(twice), os.path.basename(held)])
    leftovers = sorted(set(os.listdir(work)) - expected_files)
    results.check("write: no temporary or lock files left beside the workbooks",
                  ["left in the folder: %r" % leftovers] if leftovers else [])


# --- part c: the batch run ------------------------------------------------------

MACROBOOK = "with-vba-xls/49931.xls"
MACRO_ENTRY = 2  # GetProductNumber: comment lines and a Select Case
WIDE_MACROBOOK = ("with-vba-xls/44891.xls", "Cambia_Letras_rango_automatico")
WIDE_TARGETS = [("wide-SquareMacro.xls", "with-vba-xls/SquareMacro.xls"),
                ("wide-issue281.xlsm", "with-vba-ooxml/issue281.xlsm"),
                ("wide-BlankSheetTypes.xls", "with-vba-xls/BlankSheetTypes.xls")]
BATCH_WORKBOOKS = [
    ("SquareMacro.xls", "with-vba-xls/SquareMacro.xls"),
    ("BlankSheetTypes.xls", "with-vba-xls/BlankSheetTypes.xls"),
    ("empty.xls", "no-vba/empty.xls"),
    ("testEXCEL_template.xlt", "no-vba/testEXCEL_template.xlt"),
    ("embedded-simple-2007.xla", "no-vba/embedded-simple-2007.xla"),
    ("SimpleMacro.xlsm", "with-vba-ooxml/SimpleMacro.xlsm"),
    ("made-by-libreoffice.xlsm", "@xlsm-from:no-vba/55640.xlsx"),
    ("empty.xltm", "no-vba/empty.xltm"),
    ("testVarious.xlsb", "with-vba-ooxml/testVarious.xlsb"),
]


def part_batch(args, results, reader, work):
    macrobook = os.path.join(args.fixtures, MACROBOOK)
    status, out, err = run_cli(args.cli, ["list", macrobook])
    entries = [line for line in out.split("\n") if line.strip()]
    if status != 0 or not entries:
        results.check("batch: list " + MACROBOOK, ["tolvarin-cli list exited with %s and listed %r: %s" %
                                                   (status, entries, err.strip())])
        return
    entry = str(min(MACRO_ENTRY, len(entries) - 1))
    status, shown, err = run_cli(args.cli, ["show", macrobook, entry])
    if status != 0 or not shown.strip():
        results.check("batch: show %s %s" % (MACROBOOK, entry),
                      ["tolvarin-cli show exited with %s: %s" % (status, err.strip())])
        return
    expected = normalise(shown)
    first_line = expected.split("\n")[0]
    if entries[int(entry)] not in first_line:
        results.check("batch: show %s %s" % (MACROBOOK, entry),
                      ["entry %s is %r in the list but its text begins %r" % (entry, entries[int(entry)], first_line)])

    paths = []
    for name, fixture in BATCH_WORKBOOKS:
        paths.append(prepare_copy(args, reader, work, name, fixture))
    before = {path: reader.read(path) for path in paths}

    status, out, err = run_cli(args.cli, ["apply", macrobook, entry] + paths + ["--yes"])
    problems = []
    if status != 0:
        problems.append("tolvarin-cli apply exited with %s:\n%s" % (status, (out + err).strip()))
    results.check("batch: apply %s entry %s (%r) over %d workbooks" % (MACROBOOK, entry, entries[int(entry)],
                                                                       len(paths)), problems)
    for path in paths:
        results.check("batch: %s holds the entry" % os.path.basename(path),
                      check_added(before[path], reader.read(path), expected))

    # Again over two of them with workbooks that cannot take it in between: the run
    # goes on, those stay as they were, the others get a second module.
    again = [paths[0]]
    for name, fixture in (("too_small.xls", "bad/too_small.xls"), ("55640.xlsx", "no-vba/55640.xlsx")):
        again.append(prepare_copy(args, reader, work, name, fixture))
    again.append(paths[5])
    hashes = {path: sha256(path) for path in again[1:3]}
    status, out, err = run_cli(args.cli, ["apply", macrobook, entry] + again + ["--yes"])
    problems = []
    if status != 1:
        problems.append("tolvarin-cli apply exited with %s, expected 1:\n%s" % (status, (out + err).strip()))
    for path, digest in hashes.items():
        if sha256(path) != digest:
            problems.append("%s changed" % os.path.basename(path))
    for path in (again[0], again[3]):
        problems += ["%s: %s" % (os.path.basename(path), p)
                     for p in check_added(before[path], reader.read(path), expected, expected_count=2)]
    results.check("batch: second run with unusable workbooks in the middle", problems)

    # A macro with text a project's code page cannot hold: that workbook stays as it
    # was (no empty module left), the others get the macro. The entry goes by name.
    book, name = WIDE_MACROBOOK
    status, shown, err = run_cli(args.cli, ["show", os.path.join(args.fixtures, book), name])
    if status != 0 or not shown.strip():
        results.check("batch: show %s %s" % (book, name), ["tolvarin-cli show exited with %s: %s" % (status, err)])
        return
    wide = normalise(shown)
    targets = [prepare_copy(args, reader, work, n, f) for n, f in WIDE_TARGETS]
    wide_before = {path: reader.read(path) for path in targets}
    digest = sha256(targets[1])
    status, out, err = run_cli(args.cli, ["apply", os.path.join(args.fixtures, book), name] + targets + ["--yes"])
    problems = []
    if status != 1:
        problems.append("tolvarin-cli apply exited with %s, expected 1:\n%s" % (status, (out + err).strip()))
    if sha256(targets[1]) != digest:
        problems.append("%s changed although the macro's text does not fit its code page"
                        % os.path.basename(targets[1]))
    for path in (targets[0], targets[2]):
        problems += ["%s: %s" % (os.path.basename(path), p)
                     for p in check_added(wide_before[path], reader.read(path), wide)]
    results.check("batch: %s %r (non-ASCII text) over projects in cp1252, cp932 and Mac Roman" % (book, name),
                  problems)


# --- part e: re-runs ------------------------------------------------------------

RERUN_OLD = "Function ONE()\r\n    ONE = 1\r\nEnd Function"
RERUN_NEW = "Function ONE()\r\n    ' eleven now\r\n    ONE = 11\r\nEnd Function"
# ONE among other procedures, with declarations and a comment above it.
RERUN_MODULE = ("Option Explicit\r\n"
                "Dim Calls As Long\r\n"
                "\r\n"
                "Sub BeforeOne()\r\n"
                "    Calls = Calls + 1\r\n"
                "End Sub\r\n"
                "\r\n"
                "' the one\r\n" + RERUN_OLD + "\r\n"
                "\r\n"
                "Property Get AfterOne() As Long\r\n"
                "    AfterOne = Calls\r\n"
                "End Property\r\n")
# ONE already among a fixture's own procedures (UserDefinedFunctions), or put among
# others by add-module into workbooks of the other kinds.
RERUN_WORKBOOKS = [
    ("rerun-SquareMacro.xls", "with-vba-xls/SquareMacro.xls", False),
    ("rerun-empty.xls", "no-vba/empty.xls", True),
    ("rerun-template.xlt", "no-vba/testEXCEL_template.xlt", True),
    ("rerun-SimpleMacro.xlsm", "with-vba-ooxml/SimpleMacro.xlsm", True),
    ("rerun-addin.xlam", "@retype:xlam:with-vba-ooxml/SimpleMacro.xlsm", True),
    ("rerun-empty.xltm", "no-vba/empty.xltm", True),
    ("rerun-testVarious.xlsb", "with-vba-ooxml/testVarious.xlsb", True),
]


def part_rerun(args, results, reader, work):
    """`apply --replace` rewrites the procedure inside its module: LibreOffice reads
    that module with the new text and every other module, every sheet and every
    stream or entry outside the project as before; `--skip-present` then leaves
    every workbook byte for byte as it is."""
    source_new = os.path.join(work, "one-new.bas")
    source_module = os.path.join(work, "with-one.bas")
    for path, text in ((source_new, RERUN_NEW), (source_module, RERUN_MODULE)):
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
    macrobook = prepare_copy(args, reader, work, "rerun-macros.xls", "no-vba/empty.xls")
    status, out, err = run_cli(args.cli, ["add-module", "--yes", "--source", source_new, macrobook])
    if status != 0:
        results.check("rerun: the macro workbook", ["tolvarin-cli add-module exited with %s: %s" % (status, err)])
        return

    paths = []
    for name, fixture, add in RERUN_WORKBOOKS:
        path = prepare_copy(args, reader, work, name, fixture)
        if add:
            status, out, err = run_cli(args.cli, ["add-module", "--yes", "--source", source_module, path])
            if status != 0:
                results.check("rerun: prepare " + name, ["tolvarin-cli add-module exited with %s: %s" % (status, err)])
                continue
        paths.append(path)
    before = {path: reader.read(path) for path in paths}
    originals = {}
    for path in paths:
        originals[path] = path + ".original"
        shutil.copyfile(path, originals[path])

    status, out, err = run_cli(args.cli, ["apply", macrobook, "ONE"] + paths + ["--yes", "--replace"])
    results.check("rerun: apply --replace over %d workbooks" % len(paths),
                  [] if status == 0 else ["tolvarin-cli apply exited with %s:\n%s" % (status, (out + err).strip())])
    for path in paths:
        after = reader.read(path)
        problems = []
        if not after["ok"]:
            results.check("rerun: %s" % os.path.basename(path), ["LibreOffice could not read it: %s" % after["error"]])
            continue
        old = lo_modules(before[path])
        new = lo_modules(after)
        if sorted(old) != sorted(new):
            problems.append("modules %r before, %r after" % (sorted(old), sorted(new)))
        holding = [name for name, m in old.items() if m["type"] == "standard" and normalise(RERUN_OLD) in m["code"]]
        if len(holding) != 1:
            problems.append("LibreOffice finds ONE's old text in %r before the run" % holding)
        for name, m in old.items():
            if name not in new:
                continue
            if name in holding:
                expected = m["code"].replace(normalise(RERUN_OLD), normalise(RERUN_NEW))
                difference = text_difference(expected, new[name]["code"], "expected", "LibreOffice " + name)
                if difference:
                    problems.append("module %r does not hold the new text in place of the old:\n%s" %
                                    (name, difference))
            else:
                difference = text_difference(m["code_raw"], new[name]["code_raw"], "before", "after")
                if difference:
                    problems.append("module %r changed:\n%s" % (name, difference))
        problems += sheet_differences(before[path], after)
        problems += reread_differences(args, path, after)
        if lo_reader.is_zip(path):
            problems += zip_entry_differences(originals[path], path)
        else:
            problems += compound_file_differences(originals[path], path)
        results.check("rerun: %s has ONE replaced in its module, all else as it was" % os.path.basename(path),
                      problems)

    hashes = {path: sha256(path) for path in paths}
    problems = []
    for option in ("--skip-present", "--replace"):
        status, out, err = run_cli(args.cli, ["apply", macrobook, "ONE"] + paths + ["--yes", option])
        if status != 0:
            problems.append("apply %s exited with %s:\n%s" % (option, status, (out + err).strip()))
        if out.count("already present: ") != len(paths):
            problems.append("apply %s did not find the macro present everywhere:\n%s" % (option, out.strip()))
    problems += ["%s changed" % os.path.basename(p) for p in paths if sha256(p) != hashes[p]]
    results.check("rerun: --skip-present and --replace again change nothing", problems)


# --- part d: the shipped samples ------------------------------------------------

SAMPLE_ENTRY = "FormatHeaderRow"


def part_samples(args, results, reader, work):
    """The program's own samples, changed with its own sample macro workbook."""
    macrobook = os.path.join(args.data, "Macro", "Book1.xls")
    samples = os.path.join(args.data, "Samples")
    if not os.path.isfile(macrobook) or not os.path.isdir(samples):
        results.check("samples: data files", ["no Macro/Book1.xls or Samples/ in %s" % args.data])
        return
    status, shown, err = run_cli(args.cli, ["show", macrobook, SAMPLE_ENTRY])
    if status != 0 or not shown.strip():
        results.check("samples: show %s" % SAMPLE_ENTRY, ["tolvarin-cli show exited with %s: %s" % (status, err)])
        return
    expected = normalise(shown)
    paths = []
    for name in sorted(os.listdir(samples)):
        target = os.path.join(work, name)
        shutil.copyfile(os.path.join(samples, name), target)
        paths.append(target)
    before = {path: reader.read(path) for path in paths}
    status, out, err = run_cli(args.cli, ["apply", macrobook, SAMPLE_ENTRY] + paths + ["--yes"])
    results.check("samples: apply %s over %d samples" % (SAMPLE_ENTRY, len(paths)),
                  [] if status == 0 else ["tolvarin-cli apply exited with %s:\n%s" % (status, (out + err).strip())])
    for path in paths:
        results.check("samples: %s holds the macro" % os.path.basename(path),
                      check_added(before[path], reader.read(path), expected))
    check_sample_macros_compile_alone(args, results, macrobook, work)


def check_sample_macros_compile_alone(args, results, macrobook, work):
    """Each sample macro, copied by itself into an empty workbook, compiles in
    LibreOffice's Basic in VBA-compatible mode: it needs nothing else of its module."""
    status, listed, err = run_cli(args.cli, ["list", macrobook])
    entries = listed.splitlines()
    if status != 0 or not entries:
        results.check("samples: list", ["tolvarin-cli list exited with %s: %s" % (status, err)])
        return
    empty = os.path.join(args.fixtures, "no-vba", "empty.xls")
    books = []
    for index, name in enumerate(entries):
        book = os.path.join(work, "alone-%d-%s.xls" % (index, name))
        shutil.copyfile(empty, book)
        status, out, err = run_cli(args.cli, ["apply", macrobook, str(index), book, "--yes"])
        if status != 0:
            results.check("samples: %s copied alone" % name,
                          ["tolvarin-cli apply exited with %s:\n%s" % (status, (out + err).strip())])
            continue
        books.append((name, book))
    with lo_reader.OfficeSession(run_probes=True) as office:
        for name, book in books:
            compiles, error = office.basic_compiles(book)
            results.check("samples: %s compiles alone in LibreOffice Basic" % name,
                          [error] if error else ([] if compiles else ["the module does not compile"]))


# --- part: macro-enabled copies -------------------------------------------------

# (name of the copy in the work folder, source, its copy's name, the copy's workbook type)
COPY_WORKBOOKS = [
    ("55640.xlsx", "no-vba/55640.xlsx", "55640.xlsm", "application/vnd.ms-excel.sheet.macroEnabled.main+xml"),
    ("Test_LotsOfSheets.xlsx", "no-vba/Test_LotsOfSheets.xlsx", "Test_LotsOfSheets.xlsm",
     "application/vnd.ms-excel.sheet.macroEnabled.main+xml"),
    ("made-by-libreoffice.xltx", "../generated/55640.xltx", "made-by-libreoffice.xltm",
     "application/vnd.ms-excel.template.macroEnabled.main+xml"),
    ("long-sheet.xlsx", "@long-sheet:no-vba/55640.xlsx", "long-sheet.xlsm",
     "application/vnd.ms-excel.sheet.macroEnabled.main+xml"),
]
OVERRIDE = re.compile(r'<Override\s[^>]*PartName="/xl/workbook\.xml"[^>]*ContentType="([^"]*)"')


def part_copy(args, results, reader, work):
    source = os.path.join(work, "source-wide.bas")
    with open(source, "w", encoding="cp1252", newline="") as f:
        f.write(SOURCE_WIDE)
    cases = [(prepare_copy(args, reader, work, name, fixture), os.path.join(work, copy), wanted)
             for name, fixture, copy, wanted in COPY_WORKBOOKS]
    before = {path: reader.read(path) for path, _, _ in cases}

    for path, copy, wanted in cases:
        name = os.path.basename(path)
        digest = sha256(path)
        status, out, err = run_cli(args.cli, ["add-module", "--yes", "--source", source, path, "--macro-enabled-copy"])
        if status != 0:
            results.check("copy " + name, ["tolvarin-cli add-module exited with %s: %s" % (status, (out + err).strip())])
            continue
        problems = []
        if out.strip() != "%s: saved as %s, new module Module1" % (path, copy):
            problems.append("the success line does not name the copy: %s" % out.strip())
        if sha256(path) != digest:
            problems.append("the original changed")
        with zipfile.ZipFile(copy) as package:
            found = OVERRIDE.search(package.read("[Content_Types].xml").decode("utf-8"))
        if not found or found.group(1) != wanted:
            problems.append("the copy's workbook part is %r, not %r" % (found and found.group(1), wanted))
        after = reader.read(copy)
        problems += check_added(before[path], after, expected_text_of(SOURCE_WIDE))
        problems += reread_differences(args, copy, after)
        problems += zip_entry_differences(path, copy)
        if name.startswith("long-sheet"):
            problems += kept_compressed_differences(path, copy, LONG_SHEET)
        results.check("copy %s as %s: LibreOffice reads the new module" % (name, os.path.basename(copy)), problems)

    # A second time the copy's name is taken: refused, naming it, and nothing changes.
    path, copy, _ = cases[0]
    digests = {p: sha256(p) for p in (path, copy)}
    status, out, err = run_cli(args.cli, ["add-module", "--yes", "--source", source, path, "--macro-enabled-copy"])
    problems = []
    if status == 0:
        problems.append("tolvarin-cli add-module succeeded: %s" % out.strip())
    elif copy not in err:
        problems.append("the failure does not name the copy: %s" % (out + err).strip())
    problems += ["%s changed" % p for p, digest in digests.items() if sha256(p) != digest]
    results.check("copy refused where %s exists" % os.path.basename(copy), problems)

    expected = {os.path.basename(p) for p in [source] + [c[0] for c in cases] + [c[1] for c in cases]}
    leftovers = sorted(set(os.listdir(work)) - expected)
    results.check("copy: no temporary files left beside the workbooks",
                  ["left in the folder: %r" % leftovers] if leftovers else [])


# --- main -----------------------------------------------------------------------

PARTS = {
    "read": (["modules"], part_read),
    "write": (["add-module"], part_write),
    "batch": (["list", "show", "apply"], part_batch),
    "samples": (["show", "apply"], part_samples),
    "rerun": (["add-module", "apply"], part_rerun),
    "copy": (["add-module"], part_copy),
    "export": (["export"], part_export),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True, help="path of tolvarin-cli")
    parser.add_argument("--fixtures", required=True, help="the fixtures folder")
    parser.add_argument("--part", required=True, choices=sorted(PARTS))
    parser.add_argument("--data", default="", help="the program folder's data (samples part)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    results = Results()
    needed, run = PARTS[args.part]

    args.commands = cli_commands(args.cli)
    missing = [c for c in needed if c not in args.commands]
    if missing:
        results.skip(args.part, "tolvarin-cli has no command %s yet" % ", ".join(missing))
        print(results.closing_line())
        return SKIP
    if not lo_reader.import_uno():
        results.skip(args.part, "LibreOffice's Python bridge (python3-uno) is not installed")
        print(results.closing_line())
        return SKIP
    if not shutil.which("soffice"):
        results.skip(args.part, "LibreOffice (soffice) is not installed")
        print(results.closing_line())
        return SKIP

    lo_reader.stop_on_signals()
    began = time.monotonic()
    work = tempfile.mkdtemp(prefix="tolvarin-interop-%s-" % args.part)
    reader = TestReader()
    try:
        if args.part == "read":
            run(args, results, reader)
        else:
            run(args, results, reader, work)
    except lo_reader.OfficeError as e:
        results.check("LibreOffice", [str(e)])
    finally:
        reader.close()
        if args.keep:
            print("work folder kept: %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    info = reader.info()
    print("LibreOffice %s: %d start(s) (%s s), %d workbooks read in %.1f s; part took %.1f s" % (
        info["version"], info["office_starts"], ", ".join("%.1f" % s for s in info["start_seconds"]),
        reader.count, reader.seconds, time.monotonic() - began))
    print(results.closing_line())
    return 1 if results.failed else 0


class TestReader(lo_reader.Reader):
    """The reader, plus conversions through the same office, and a tally."""

    def __init__(self):
        super().__init__(timeout=120.0)
        self.count = 0
        self.seconds = 0.0

    def read(self, path):
        began = time.monotonic()
        result = super().read(path)
        self.count += 1
        self.seconds += time.monotonic() - began
        return result

    def session_convert(self, source, target, filter_name):
        self.ensure_started()
        self.session.convert(source, target, filter_name)


if __name__ == "__main__":
    sys.exit(main())
