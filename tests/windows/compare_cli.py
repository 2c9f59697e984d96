#!/usr/bin/env python3
"""The Windows command line under Wine against the Linux one: each command of the
table runs in two folders holding the same files, once with each program, and
must print the same (paths compared with "/"), exit the same, and leave the same
results, which the Linux program then reads back.

Usage: compare_cli.py LINUX_CLI WINDOWS_CLI WINE_RUN DATA_DIR WORK_DIR"""
import filecmp
import os
import shutil
import subprocess
import sys

linux_cli, windows_cli, wine_run, data, work = sys.argv[1:6]
fixtures = os.path.join(data, "fixtures")
samples = os.path.join(os.path.dirname(os.path.dirname(data)), "data", "Samples")
macro_book = os.path.join(os.path.dirname(os.path.dirname(data)), "data", "Macro", "Book1.xls")

workbooks = {
    "Book1.xls": macro_book,
    "39234.xls": os.path.join(fixtures, "with-vba-xls", "39234.xls"),
    "SimpleMacro.xlsm": os.path.join(fixtures, "with-vba-ooxml", "SimpleMacro.xlsm"),
}
for name in sorted(os.listdir(samples)):
    workbooks["samples/" + name] = os.path.join(samples, name)
sample_names = ["samples/" + name for name in sorted(os.listdir(samples))]

MODULE = "Attribute VB_Name = \"Greeting\"\r\nSub Greet()\r\n    MsgBox \"Hello\"\r\nEnd Sub\r\n"

# (name, arguments); every path is relative to the folder the program runs in.
CASES = [
    ("help", ["--help"]),
    ("help of apply", ["help", "apply"]),
    ("version", ["--version"]),
    ("unknown command", ["frobnicate"]),
    ("list", ["list", "Book1.xls"]),
    ("modules of an xls", ["modules", "39234.xls"]),
    ("modules of an xlsm", ["modules", "SimpleMacro.xlsm"]),
    ("modules of a missing file", ["modules", "missing.xls"]),
    ("export", ["export", "SimpleMacro.xlsm", "exported"]),
    ("apply over the samples", ["apply", "Book1.xls", "0"] + sample_names),
    ("apply twice, present macro skipped", ["apply", "Book1.xls", "0", "--skip-present", sample_names[0]]),
    ("add-module", ["add-module", "--source", "Greeting.bas", "39234.xls"]),
    ("apply beside Excel's owner file", ["apply", "Book1.xls", "0", "held/39234.xls"]),
    ("apply beside Excel's owner file, --yes", ["apply", "Book1.xls", "0", "--yes", "held/39234.xls"]),
    ("modules after the changes", ["modules"] + sample_names + ["39234.xls"]),
    # Names in other scripts go through the programs as UTF-8 and reach the files.
    ("scan of a folder named in other scripts", ["scan", "Ωμέγα", "xls"]),
    ("apply to a workbook named in other scripts", ["apply", "Book1.xls", "0", "Ωμέγα/Книга 日本.xls"]),
    ("modules of a workbook named in other scripts", ["modules", "Ωμέγα/Книга 日本.xls"]),
]


def prepare(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "samples"))
    # A workbook Excel has open, as its owner file beside it says.
    os.makedirs(os.path.join(folder, "held"))
    shutil.copyfile(workbooks["39234.xls"], os.path.join(folder, "held", "39234.xls"))
    open(os.path.join(folder, "held", "~$39234.xls"), "wb").close()
    for name, source in workbooks.items():
        shutil.copyfile(source, os.path.join(folder, name))
    os.makedirs(os.path.join(folder, "Ωμέγα"))
    shutil.copyfile(workbooks["39234.xls"], os.path.join(folder, "Ωμέγα", "Книга 日本.xls"))
    with open(os.path.join(folder, "Greeting.bas"), "wb") as module:
        module.write(MODULE.encode("ascii"))


def run(command, folder):
    done = subprocess.run(command, cwd=folder, capture_output=True, timeout=300,
                          env=dict(os.environ, WINEDEBUG="-all"))
    return done.returncode, done.stdout, done.stderr


def run_under_wine(command, folder):
    # Now and then, on a busy machine, Wine loses a program as it starts: it ends
    # with status 1 having printed nothing, which the program itself never does.
    # Such a start is tried once more.
    done = run(command, folder)
    if done[0] != 0 and not done[1] and not done[2]:
        print(f"{command[2:]}: started again after Wine ended it silently")
        done = run(command, folder)
    return done


def normalized(output, folder):
    text = output.replace(b"\r\n", b"\n").replace(b"\\", b"/").decode("utf-8", "replace")
    # Full paths name each program's own folder; Wine shows the Linux root as drive Z:.
    return text.replace("Z:" + folder, "<folder>").replace(folder, "<folder>")


# The guard's question is each system's own: on Windows it names Excel, as its users
# know it; on Linux it names the lock file it found. Each must be its exact text.
GUARD_ON_LINUX = ("Open in another program (a lock file is beside each):\nheld/39234.xls (~$39234.xls)\n\n"
                  "Would you like to proceed anyway?\n")
GUARD_ON_WINDOWS = ("Excel may be open. It is recommended that you close Excel first.\n"
                    "Use Ctrl+Alt+Del > Task Manager > EXCEL.EXE if necessary.\n\n"
                    "Would you like to proceed anyway?\n\nheld/39234.xls\n")


def main():
    linux_dir = os.path.join(work, "linux")
    windows_dir = os.path.join(work, "windows")
    prepare(linux_dir)
    prepare(windows_dir)
    failures = []
    for name, arguments in CASES:
        on_linux = run([linux_cli] + arguments, linux_dir)
        on_windows = run_under_wine([wine_run, windows_cli] + arguments, windows_dir)
        for what, a, b in (("exit status", on_linux[0], on_windows[0]),
                           ("output", normalized(on_linux[1], linux_dir), normalized(on_windows[1], windows_dir)),
                           ("errors",
                            normalized(on_linux[2], linux_dir).replace(GUARD_ON_LINUX, "<the guard's question>"),
                            normalized(on_windows[2], windows_dir).replace(GUARD_ON_WINDOWS, "<the guard's question>"))):
            if a != b:
                failures.append(f"{name}: the {what} differs\n--- Linux\n{a}\n--- Windows\n{b}")
    # The exported files are the same bytes.
    exported = os.path.join(linux_dir, "exported")
    if os.path.isdir(exported):
        match, mismatch, errors = filecmp.cmpfiles(exported, os.path.join(windows_dir, "exported"),
                                                   sorted(os.listdir(exported)), shallow=False)
        if mismatch or errors:
            failures.append(f"export: files differ: {mismatch + errors}")
    # What the Windows program saved, read by the Linux one, is what the Linux
    # program saved.
    read_back = [run([linux_cli, "modules"] + sample_names + ["39234.xls"], folder) for folder in (linux_dir, windows_dir)]
    if read_back[0] != read_back[1] or read_back[1][0] != 0:
        failures.append("the Linux program reads the Windows program's saves differently:\n"
                        + normalized(read_back[1][1], windows_dir)[:2000] + normalized(read_back[1][2], windows_dir))
    for failure in failures:
        print(failure, "\n")
    print(f"{len(CASES)} commands compared, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
