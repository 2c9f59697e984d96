#!/usr/bin/env python3
"""The installed program, run from a temporary prefix, and the Debian package.

--part install: `cmake --install` into a temporary prefix, then the installed
tolvarin-cli applies the sample macro to copies of the installed samples, and the
installed window program (offscreen) finds its data under share/tolvarin.
--part deb: `cpack -G DEB` into a temporary folder; the package lists every file,
declares the libraries the programs link, its copyright file names those libraries,
and its unpacked tolvarin-cli runs.
--part lintian: the package again, and lintian finds nothing wrong with it."""
import argparse
import base64
import configparser
import gzip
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

# The name the desktop entry and the AppStream metadata share.
APP_ID = "example.quillmere.tolvarin"
DESKTOP_ENTRY = "share/applications/%s.desktop" % APP_ID
SVG_ICON = "share/icons/hicolor/scalable/apps/tolvarin.svg"
PNG_ICON = "share/icons/hicolor/48x48/apps/tolvarin.png"
METAINFO = "share/metainfo/%s.metainfo.xml" % APP_ID
COPYRIGHT = "share/doc/tolvarin/copyright"
# Where bash-completion loads the completion of a command from when it is first completed.
BASH_COMPLETION = "share/bash-completion/completions/tolvarin-cli"
# Installed compressed, each from its source file, relative to the source folder.
COMPRESSED = {
    "share/man/man1/tolvarin.1.gz": "man/tolvarin.1",
    "share/man/man1/tolvarin-cli.1.gz": "man/tolvarin-cli.1",
    "share/doc/tolvarin/changelog.gz": "packaging/changelog",
}
CLI_MANUAL = "share/man/man1/tolvarin-cli.1.gz"

# What the installed tree holds besides the data files, relative to the prefix.
DESKTOP_FILES = ["bin/tolvarin", "bin/tolvarin-cli", DESKTOP_ENTRY, SVG_ICON, PNG_ICON, METAINFO,
                 COPYRIGHT, BASH_COMPLETION] + sorted(COMPRESSED)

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
    with open(os.path.join(prefix, PNG_ICON), "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (48, 48),
          "the PNG icon is a 48x48 PNG")
    try:
        root = ElementTree.parse(os.path.join(prefix, SVG_ICON)).getroot()
        check(root.tag == "{http://www.w3.org/2000/svg}svg", "the SVG icon is an SVG document: " + root.tag)
    except ElementTree.ParseError as error:
        check(False, "the SVG icon parses: %s" % error)

    # The installed completion loads and, asked for the first word, offers the installed program's commands.
    completion = run(["bash", "-c", 'source "$1" && COMP_WORDS=("$2" "") COMP_CWORD=1 && _tolvarin_cli && '
                      'printf "%s\\n" "${COMPREPLY[@]}"', "bash", os.path.join(prefix, BASH_COMPLETION),
                      os.path.join(prefix, "bin", "tolvarin-cli")])
    check(completion.returncode == 0 and "apply" in completion.stdout.split(),
          "the bash completion completes the commands: " + completion.stdout + completion.stderr)

    if shutil.which("desktop-file-validate"):
        result = run(["desktop-file-validate", os.path.join(prefix, DESKTOP_ENTRY)])
        problems = [line for line in result.stdout.splitlines() if "error:" in line or "warning:" in line]
        check(result.returncode == 0 and not problems, "the desktop entry validates: " + result.stdout)
    else:
        print("note: desktop-file-validate is missing; the desktop entry is not validated")
    check_compressed_files(prefix, source)
    check_metainfo(prefix)
    check_copyright_format(prefix)


def installed_version(prefix):
    """The version the installed tolvarin-cli names: "tolvarin-cli 0.1.0" gives 0.1.0."""
    return "".join(run([os.path.join(prefix, "bin", "tolvarin-cli"), "--version"]).stdout.split()[1:2])


def check_compressed_files(prefix, source):
    """Each compressed file holds its source's text, made by gzip -9n: the same
    text always gives the same bytes, with no name or time in the header."""
    for relative, source_relative in COMPRESSED.items():
        path = os.path.join(prefix, relative)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            packed = f.read()
        with open(os.path.join(source, source_relative), "rb") as f:
            text = f.read()
        check(gzip.decompress(packed) == text, relative + " holds the text of " + source_relative)
        # Header: magic, method, flags, four bytes of time, extra flags (2: best compression), system.
        flags, mtime, extra_flags = packed[3], struct.unpack("<I", packed[4:8])[0], packed[8]
        check(flags == 0 and mtime == 0, relative + " names no file and no time (gzip -n)")
        check(extra_flags == 2, relative + " is compressed at the best level (gzip -9)")
        if relative.startswith("share/man/"):
            version = installed_version(prefix)
            check(re.search(r'^\.TH \S+ 1 "[^"]*" "Tolvarin %s"' % re.escape(version), text.decode("utf-8"),
                            re.MULTILINE) is not None, relative + " names the programs' version " + version)
            if shutil.which("groff"):
                result = run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=text.decode("utf-8"))
                check(result.returncode == 0 and result.stderr == "",
                      relative + " renders cleanly: " + result.stderr)
            else:
                print("note: groff is missing; %s is not rendered" % relative)


def check_metainfo(prefix):
    """The AppStream metadata validates, names the desktop entry that is installed
    beside it, and gives the release the installed programs are."""
    path = os.path.join(prefix, METAINFO)
    if not os.path.isfile(path):
        return
    if shutil.which("appstreamcli"):
        # --no-net: the home page's address is not looked up, so the result does not hang on a network.
        result = run(["appstreamcli", "validate", "--no-net", path])
        problems = [line for line in result.stdout.splitlines() if line.startswith(("E:", "W:"))]
        check(result.returncode == 0 and not problems, "the AppStream metadata validates: " + result.stdout)
    else:
        print("note: appstreamcli (appstream) is missing; the AppStream metadata is not validated")
    root = ElementTree.parse(path).getroot()
    check(root.findtext("id") == APP_ID, "the AppStream id is %s: %s" % (APP_ID, root.findtext("id")))
    check(root.findtext("launchable[@type='desktop-id']") == os.path.basename(DESKTOP_ENTRY),
          "the AppStream metadata launches the installed desktop entry")
    releases = [release.get("version") for release in root.iterfind("releases/release")]
    version = installed_version(prefix)
    check(releases[:1] == [version], "the newest AppStream release is the program's version %s: %s"
          % (version, releases))


def dep5_paragraphs(text):
    """The copyright file's paragraphs as lists of (field, value) in order; a
    continuation line (one that starts with a blank) belongs to the field above."""
    paragraphs = []
    for block in re.split(r"\n[ \t]*\n", text.strip("\n")):
        fields = []
        for line in block.split("\n"):
            if line[:1] in (" ", "\t") and fields:
                fields[-1] = (fields[-1][0], fields[-1][1] + "\n" + line)
            else:
                field, colon, value = line.partition(":")
                check(colon == ":" and re.fullmatch(r"[A-Za-z][A-Za-z0-9-]*", field) is not None,
                      "the copyright file's line is a field or its continuation: " + line)
                fields.append((field, value.strip()))
        paragraphs.append(fields)
    return paragraphs


def read_copyright(prefix):
    with open(os.path.join(prefix, COPYRIGHT), encoding="utf-8") as f:
        return dep5_paragraphs(f.read())


def check_copyright_format(prefix):
    """The copyright file is machine-readable (DEP-5): a header paragraph, then
    Files paragraphs, each with its copyright and a licence whose text is given
    in a License paragraph of its own."""
    if not os.path.isfile(os.path.join(prefix, COPYRIGHT)):
        return
    paragraphs = [dict(fields) for fields in read_copyright(prefix)]
    header = paragraphs[0]
    check(header.get("Format") == "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
          "the copyright file names the DEP-5 format: %s" % header.get("Format"))
    files = [p for p in paragraphs[1:] if "Files" in p]
    licences = {p["License"].split("\n")[0].strip(): p["License"] for p in paragraphs[1:] if "Files" not in p}
    check(any(p["Files"] == "*" for p in files), "a Files paragraph covers every file")
    for paragraph in files:
        check(paragraph.get("Copyright", "") != "", "Files %s names its copyright" % paragraph["Files"])
        name = paragraph.get("License", "").split("\n")[0].strip()
        check(name != "", "Files %s names its licence" % paragraph["Files"])
        text = paragraph.get("License", "").partition("\n")[2] or licences.get(name, "").partition("\n")[2]
        check(text.strip() != "", "the licence %s has its text" % name)


def copyright_packages(prefix):
    """The Debian packages whose libraries the copyright file says the programs use,
    from its header's lines "  PACKAGE, PACKAGE (LIBRARY): LICENCE"."""
    header = dict(read_copyright(prefix)[0])
    packages = set()
    for line in header.get("Comment", "").split("\n"):
        listed = re.fullmatch(r"  ([a-z0-9][a-z0-9.+-]*(?:, [a-z0-9][a-z0-9.+-]*)*) \([^)]+\): \S.*", line)
        if listed:
            packages.update(listed.group(1).split(", "))
    return packages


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
    with gzip.open(os.path.join(prefix, CLI_MANUAL), "rt", encoding="utf-8") as f:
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


def need_package_tools():
    if not shutil.which("dpkg-shlibdeps"):
        print("dpkg-shlibdeps (dpkg-dev) is missing; no package is built")
        sys.exit(77)


def build_package(build, temp):
    """`cpack -G DEB` into temp; the package's path, or None when there is not exactly one."""
    started = time.monotonic()
    result = run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", temp])
    print("cpack took %.1f s" % (time.monotonic() - started))
    check(result.returncode == 0, "cpack -G DEB: " + result.stdout + result.stderr)
    debs = [name for name in os.listdir(temp) if name.endswith(".deb")]
    architecture = run(["dpkg", "--print-architecture"]).stdout.strip()
    check(len(debs) == 1 and debs[0].startswith("tolvarin_") and debs[0].endswith("_%s.deb" % architecture),
          "one package tolvarin_<version>_%s.deb: %s" % (architecture, debs))
    return os.path.join(temp, debs[0]) if len(debs) == 1 else None


def part_deb(build, source):
    need_package_tools()
    with tempfile.TemporaryDirectory() as temp:
        deb = build_package(build, temp)
        if deb is None:
            return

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
        for library in ("libqt6widgets6", "libqt6core6", "libzip4", "libexpat1", "libc6"):
            check(library in fields["Depends"], "Depends names " + library)
        # The engine links no glib; only Qt's own packages may bring it in.
        check("libglib2.0" not in fields["Depends"], "Depends does not name glib")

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

        # The copyright file names the packages of exactly the libraries the programs use,
        # so a library that is added or dropped changes it too.
        depends = {entry.split()[0] for entry in fields["Depends"].split(", ")}
        named = copyright_packages(os.path.join(root, "usr"))
        check(named == depends, "the copyright file names the packages of Depends: named %s, Depends %s"
              % (sorted(named), sorted(depends)))

        # Its dependencies resolve against this system's packages.
        if shutil.which("apt-get"):
            simulated = run(["apt-get", "install", "--simulate", "--no-install-recommends", deb])
            check(simulated.returncode == 0 and "Inst tolvarin" in simulated.stdout,
                  "apt-get would install the package: " + simulated.stdout[-2000:] + simulated.stderr[-2000:])


def part_lintian(build, source):
    """lintian reports no error and no warning on the package. Its notes (I:) are
    printed for the log but pass."""
    need_package_tools()
    if not shutil.which("lintian"):
        print("lintian is missing; the package is not checked by it")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as temp:
        deb = build_package(build, temp)
        if deb is None:
            return
        started = time.monotonic()
        result = run(["lintian", "--display-info", "--fail-on", "error,warning", deb])
        print("lintian took %.1f s" % (time.monotonic() - started))
        print(result.stdout + result.stderr)
        problems = [line for line in result.stdout.splitlines() if line.startswith(("E:", "W:"))]
        check(result.returncode == 0 and not problems, "lintian reports no error and no warning: %s %s"
              % (problems, result.stderr))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--part", choices=["install", "deb", "lintian"], required=True)
    args = parser.parse_args()
    {"install": part_install, "deb": part_deb, "lintian": part_lintian}[args.part](args.build, args.source)
    print("%d failed checks" % len(FAILURES))
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()
