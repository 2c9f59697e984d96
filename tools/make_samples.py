#!/usr/bin/env python3
"""Regenerates the sample workbooks in data/Samples and the sample macro workbook
data/Macro/Book1.xls.

LibreOffice (headless, through the interoperability tests' office session) writes
the workbooks' sheets; our own engine (tolvarin-cli add-module) gives the ones
that should carry a VBA project their modules.

Usage: make_samples.py [PATH-TO-tolvarin-cli]   (default: build/tolvarin-cli)
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "interop"))
import lo_reader  # noqa: E402

lo_reader.import_uno()

XLS = "MS Excel 97"
XLSM = "Calc MS Excel 2007 VBA XML"

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun"]

# Each workbook: file name, filter, sheets (name, rows), macros to add (.bas files).
WORKBOOKS = [
    ("Samples/Quarterly Sales.xls", XLS, [
        ("North", [["Product"] + MONTHS,
                   ["Lanterns", 120, 135, 150, 110, 160, 175],
                   ["Tents", 40, 38, 55, 61, 70, 82],
                   ["Stoves", 65, 60, 72, 80, 77, 90]]),
        ("South", [["Product"] + MONTHS,
                   ["Lanterns", 98, 101, 130, 142, 150, 161],
                   ["Tents", 51, 44, 47, 66, 73, 79],
                   ["Stoves", 70, 68, 75, 71, 88, 94]]),
        ("Summary", [["Region", "Total"],
                     ["North", "=SUM(North.B2:G4)"],
                     ["South", "=SUM(South.B2:G4)"],
                     ["All", "=B2+B3"]]),
    ], []),
    ("Samples/Inventory.xlsm", XLSM, [
        ("Stock", [["Item", "Shelf", "In stock", "Reorder at"],
                   ["Rope 10 m", "A1", 14, 10],
                   ["Carabiner", "A2", 6, 25],
                   ["Head torch", "B1", 31, 12],
                   ["Water filter", "B3", 3, 5]]),
        ("Suppliers", [["Supplier", "Contact", "Lead time (days)"],
                       ["Høgfjell Utstyr", "ordre@example.no", 12],
                       ["Cumbre Andina", "ventas@example.pe", 20]]),
    ], ["Inventory.bas"]),
    ("Samples/Staff Rota.xls", XLS, [
        ("This week", [["Name", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"],
                       ["Amara", "Early", "Early", "", "Late", "Late", "", ""],
                       ["Bogdan", "", "Late", "Late", "", "Early", "Early", ""],
                       ["Chiara", "Late", "", "Early", "Early", "", "", "Late"]]),
        ("Next week", [["Name", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"],
                       ["Amara"], ["Bogdan"], ["Chiara"]]),
    ], ["Rota.bas"]),
    ("Samples/Budget 2026.xlsm", XLSM, [
        ("Income", [["Source", "Amount"], ["Grants", 42000], ["Sales", 18500], ["Total", "=SUM(B2:B3)"]]),
        ("Expenses", [["Item", "Amount"], ["Rent", 14400], ["Wages", 31000], ["Travel", 2600],
                      ["Total", "=SUM(B2:B4)"]]),
        ("Balance", [["", "Amount"], ["Income", "=Income.B4"], ["Expenses", "=Expenses.B5"],
                     ["Balance", "=B2-B3"]]),
    ], []),
    ("Macro/Book1.xls", XLS, [
        ("Read me", [["This workbook holds the sample macros."],
                     ["Choose it with the \"...\" button, pick a macro and press Start."]]),
    ], ["Book1.bas"]),
]


def fill_sheets(document, sheets):
    all_sheets = document.Sheets
    while all_sheets.Count < len(sheets):
        all_sheets.insertNewByName("Sheet%d" % (all_sheets.Count + 1), all_sheets.Count)
    for index, (name, rows) in enumerate(sheets):
        sheet = all_sheets.getByIndex(index)
        sheet.Name = name
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                cell = sheet.getCellByPosition(c, r)
                if isinstance(value, str) and value.startswith("="):
                    cell.Formula = value
                elif isinstance(value, str):
                    cell.String = value
                else:
                    cell.Value = value


def main(argv):
    cli = os.path.abspath(argv[1]) if len(argv) > 1 else os.path.join(ROOT, "build", "tolvarin-cli")
    if not os.path.exists(cli):
        sys.exit("tolvarin-cli not found at %s: build first" % cli)
    data = os.path.join(ROOT, "data")
    with lo_reader.OfficeSession() as office:
        for relative, filter_name, sheets, macros in WORKBOOKS:
            target = os.path.join(data, relative)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if os.path.exists(target):
                os.remove(target)
            document = office.desktop.loadComponentFromURL(
                "private:factory/scalc", "_blank", 0, lo_reader._props(Hidden=True))
            try:
                fill_sheets(document, sheets)
                document.storeToURL(lo_reader._file_url(target), lo_reader._props(FilterName=filter_name))
            finally:
                document.close(True)
            for bas in macros:
                subprocess.run([cli, "add-module", "--source", os.path.join(HERE, "macros", bas), target],
                               check=True)
            print("made", relative)


if __name__ == "__main__":
    main(sys.argv)
