#!/usr/bin/env python3
"""The installed program, run from a temporary prefix, and the Debian package.

--part install: `cmake --install` into a temporary prefix, then the installed
tolvarin-cli applies the sample macro to copies of the installed samples, and the
installed window program (offscreen) finds its data under share/tolvarin.
--part deb: `cpack -G DEB` into a temporary folder; the package lists every file,
declares the libraries the programs link, and its unpacked tolvarin-cli runs."""
import argparse
import base64
import configparser
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

FAILURES = []

# What the installed tree holds besides the data files, relative to the prefix.
DESKTOP_FILES = [
    "bin/tolvarin",
    "bin/tolvarin-cli",
    "share/applications/tolvarin.desktop",
    "share/icons/hicolor/scalable/apps/tolvarin.svg",
    "share/icons/hicolor/48x48/apps/tolvarin.png",
    "share/man/man1/tolvarin-cli.1",
]

# The key the window scrambles its record of the sample files with, unless a setting names another.
SNAPSHOT_KEY = b"marigold"


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL: " + message)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)


def tree_digest(folder):
    """Every file below folder, relative path to content hash."""
    digest = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                digest[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return digest


def check_installed_tree(prefix, source):
    for relative in DESKTOP_FILES:
        check(os.path.isfile(os.path.join(prefix, relative)), relative + " is installed")
    for program in ("tolvarin", "tolvarin-cli"):
        check(os.access(os.path.join(prefix, "bin", program), os.X_OK), program + " is executable")
    # Nothing beside the executables: the programs must find their data under share/.
    check(sorted(os.listdir(os.path.join(prefix, "bin"))) == ["tolvarin", "tolvarin-cli"],
          "bin holds only the two programs: %s" % os.listdir(os.path.join(prefix, "bin")))
    data = os.path.join(prefix, "share", "tolvarin")
    check(tree_digest(data) == tree_digest(os.path.join(source, "data")),
          "share/tolvarin holds exactly the data files of data/")

    # The icon theme's folders promise a size: the PNG must have it, the SVG must parse.
    with open(os.path.join(prefix, DESKTOP_FILES[4]), "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (48, 48),
          "the PNG icon is a 48x48 PNG")
    try:
        root = ElementTree.parse(os.path.join(prefix, DESKTOP_FILES[3])).getroot()
        check(root.tag == "{http://www.w3.org/2000/svg}svg", "the SVG icon is an SVG document: " + root.tag)
    except ElementTree.ParseError as error:
        check(False, "the SVG icon parses: %s" % error)

    if shutil.which("desktop-file-validate"):
        result = run(["desktop-file-validate", os.path.join(prefix, DESKTOP_FILES[2])])
        problems = [line for line in result.stdout.splitlines() if "error:" in line or "warning:" in line]
        check(result.returncode == 0 and not problems, "the desktop entry validates: " + result.stdout)
    else:
        print("note: desktop-file-validate is missing; the desktop entry is not validated")
    if shutil.which("groff"):
        result = run(["groff", "-man", "-Tutf8", "-ww", "-z", os.path.join(prefix, DESKTOP_FILES[5])])
        check(result.returncode == 0 and result.stderr == "", "the manual page renders cleanly: " + result.stderr)
    else:
        print("note: groff is missing; the manual page is not rendered")


def check_cli_applies_samples(prefix, work):
    cli = os.path.join(prefix, "bin", "tolvarin-cli")
    data = os.path.join(prefix, "share", "tolvarin")
    before = tree_digest(data)

    version = run([cli, "--version"])
    check(version.returncode == 0 and version.stdout.startswith("tolvarin-cli "),
          "the installed tolvarin-cli --version: %r %r" % (version.stdout, version.stderr))

    macro_book = os.path.join(data, "Macro", "Book1.xls")
    listed = run([cli, "list", macro_book])
    check(listed.returncode == 0 and listed.stdout.strip() != "", "list of the installed macro workbook: " + listed.stderr)
    shown = run([cli, "show", macro_book, "0"])
    check(shown.returncode == 0, "show of its first macro: " + shown.stderr)

    copies = []
    for name in sorted(os.listdir(os.path.join(data, "Samples"))):
        copy = os.path.join(work, name)
        shutil.copyfile(os.path.join(data, "Samples", name), copy)
        copies.append(copy)
    check(len(copies) >= 2, "the samples are installed")
    # --yes: a spreadsheet program another test or user runs has nothing to do with these copies.
    applied = run([cli, "apply", macro_book, "0", "--yes"] + copies)
    check(applied.returncode == 0, "apply over the sample copies exits 0: " + applied.stdout + applied.stderr)
    rows = [line for line in applied.stdout.splitlines() if ": " in line]
    check(rows == ["changed: " + copy for copy in copies], "every sample copy is changed: " + applied.stdout)

    # Each copy now holds the macro's text in a module of its own.
    macro_lines = [line for line in shown.stdout.replace("\r", "").splitlines() if line.strip()]
    for copy in copies:
        modules = run([cli, "modules", copy])
        code = [line[1:] for line in modules.stdout.replace("\r", "").splitlines() if line.startswith("\t")]
        check(modules.returncode == 0 and all(line in code for line in macro_lines),
              os.path.basename(copy) + " holds the macro's text")
    check(tree_digest(data) == before, "the run left the installed data files as they were")


def check_manual_covers_help(prefix):
    """Every command and option tolvarin-cli --help lists has its place in the manual page."""
    help_text = run([os.path.join(prefix, "bin", "tolvarin-cli"), "--help"]).stdout
    with open(os.path.join(prefix, DESKTOP_FILES[5]), encoding="utf-8") as f:
        manual = f.read().replace("\\-", "-")
    commands = re.findall(r"^  ([a-z][a-z-]*) ", help_text, re.MULTILINE)
    check(len(commands) >= 6, "--help lists the commands: " + help_text)
    for command in commands:
        # A command's entry opens with its name in bold: .BI "apply " MACROBOOK ...
        check(re.search(r'^\.BI "%s[ "]' % re.escape(command), manual, re.MULTILINE) is not None,
              "the manual page describes the command " + command)
    for option in sorted(set(re.findall(r"--[a-z][a-z-]*", help_text))):
        check(re.search(r"%s(?![a-z-])" % re.escape(option), manual) is not None,
              "the manual page describes the option " + option)


def decoded_snapshot(stored):
    scrambled = base64.b64decode(stored)
    plain = bytearray()
    for i, byte in enumerate(scrambled):
        value = byte - SNAPSHOT_KEY[i % len(SNAPSHOT_KEY)]
        plain.append(value + 255 if value < 1 else value)
    return plain.decode("utf-8")


def stored_snapshot(settings_file):
    if not os.path.isfile(settings_file):
        return None
    parser = configparser.RawConfigParser()
    parser.optionxform = str
    try:
        parser.read(settings_file, encoding="utf-8")
    except configparser.Error:
        return None
    value = parser.get("Tolvarin", "Snapshot", fallback=None)
    return value.strip('"') if value else None


def check_window_finds_its_data(prefix, work):
    """The window records the sample files it found at its first start; they must be
    those under share/tolvarin, as nothing lies beside the installed executable."""
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    settings_file = os.path.join(home, ".config", "Quillmere", "Tolvarin.ini")
    window = subprocess.Popen([os.path.join(prefix, "bin", "tolvarin")], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
    snapshot = None
    deadline = time.monotonic() + 30
    while snapshot is None and time.monotonic() < deadline and window.poll() is None:
        time.sleep(0.2)
        snapshot = stored_snapshot(settings_file)
    still_running = window.poll() is None
    window.terminate()
    output, _ = window.communicate(timeout=30)
    check(still_running, "the installed window program keeps running: " + output)
    check(snapshot is not None, "the installed window program recorded its sample files: " + output)
    if snapshot is None:
        return
    samples = os.path.join(prefix, "share", "tolvarin", "Samples")
    expected = sorted(os.path.join(samples, name) for name in os.listdir(samples))
    check(sorted(decoded_snapshot(snapshot).split("|")) == expected,
          "the window found the samples under share/tolvarin: " + decoded_snapshot(snapshot))


def part_install(build, source):
    with tempfile.TemporaryDirectory() as temp:
        prefix = os.path.join(temp, "prefix")
        result = run(["cmake", "--install", build, "--prefix", prefix])
        check(result.returncode == 0, "cmake --install: " + result.stdout + result.stderr)
        if result.returncode != 0:
            return
        check_installed_tree(prefix, source)
        work = os.path.join(temp, "work")
        os.makedirs(work)
        check_cli_applies_samples(prefix, work)
        check_manual_covers_help(prefix)
        check_window_finds_its_data(prefix, work)


def part_deb(build, source):
    if not shutil.which("dpkg-shlibdeps"):
        print("dpkg-shlibdeps (dpkg-dev) is missing; no package is built")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as temp:
        started = time.monotonic()
        result = run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", temp])
        print("cpack took %.1f s" % (time.monotonic() - started))
        check(result.returncode == 0, "cpack -G DEB: " + result.stdout + result.stderr)
        debs = [name for name in os.listdir(temp) if name.endswith(".deb")]
        architecture = run(["dpkg", "--print-architecture"]).stdout.strip()
        check(len(debs) == 1 and debs[0].startswith("tolvarin_") and debs[0].endswith("_%s.deb" % architecture),
              "one package tolvarin_<version>_%s.deb: %s" % (architecture, debs))
        if len(debs) != 1:
            return
        deb = os.path.join(temp, debs[0])

        contents = run(["dpkg-deb", "--contents", deb]).stdout
        # Lines as tar lists them: mode, owner, size, date, time, then the name, which may hold blanks.
        listed = {line.split(None, 5)[5].lstrip(".") for line in contents.splitlines() if len(line.split()) >= 6}
        expected = ["/usr/" + relative for relative in DESKTOP_FILES]
        for root, _, files in os.walk(os.path.join(source, "data")):
            for name in files:
                expected.append("/usr/share/tolvarin/" + os.path.relpath(os.path.join(root, name),
                                                                         os.path.join(source, "data")))
        for path in expected:
            check(path in listed, path + " is in the package")

        fields = {}
        for field in ("Package", "Version", "Architecture", "Maintainer", "Section", "Depends", "Description"):
            fields[field] = run(["dpkg-deb", "-f", deb, field]).stdout.strip()
        print("Depends: " + fields["Depends"])
        check(fields["Package"] == "tolvarin" and fields["Maintainer"] and fields["Section"] and fields["Description"],
              "the package's control fields: %s" % fields)
        for library in ("libqt6widgets6", "libqt6core6", "libzip4", "libexpat1", "libglib2.0-0",
                        "libc6"):
            check(library in fields["Depends"], "Depends names " + library)

        # The packaged program, unpacked, starts and finds its data under usr/share/tolvarin.
        root = os.path.join(temp, "root")
        check(run(["dpkg-deb", "-x", deb, root]).returncode == 0, "dpkg-deb -x")
        cli = os.path.join(root, "usr", "bin", "tolvarin-cli")
        version = run([cli, "--version"])
        check(version.returncode == 0 and fields["Version"] in version.stdout,
              "the packaged tolvarin-cli --version names the package's version: " + version.stdout)
        listed_macros = run([cli, "list", os.path.join(root, "usr", "share", "tolvarin", "Macro", "Book1.xls")])
        check(listed_macros.returncode == 0 and listed_macros.stdout.strip() != "",
              "the packaged tolvarin-cli lists the packaged macro workbook: " + listed_macros.stderr)

        # Its dependencies resolve against this system's packages.
        if shutil.which("apt-get"):
            simulated = run(["apt-get", "install", "--simulate", "--no-install-recommends", deb])
            check(simulated.returncode == 0 and "Inst tolvarin" in simulated.stdout,
                  "apt-get would install the package: " + simulated.stdout[-2000:] + simulated.stderr[-2000:])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--part", choices=["install", "deb"], required=True)
    args = parser.parse_args()
    {"install": part_install, "deb": part_deb}[args.part](args.build, args.source)
    print("%d failed checks" % len(FAILURES))
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()
