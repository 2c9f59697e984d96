#!/usr/bin/env python3
"""Reads workbooks with LibreOffice (headless) and prints what it found as JSON.

For every workbook: the Basic libraries LibreOffice imported from the VBA project
(module names, types and code, raw and normalised) and every sheet's used range
as formula strings. LibreOffice serves as an independent reader of the files our
engine reads and writes.

Usage: lo_reader.py [--timeout SECONDS] [--no-cells] WORKBOOK...

The office runs with a fresh profile of its own (VBA loading on), is reached
through a named pipe, and is always stopped and its profile removed, even when a
workbook makes it fail or hang. Also importable: OfficeSession reads one workbook
at a time so a test can start the office once for many files.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import uuid


def import_uno():
    """LibreOffice's Python bridge is built for the system interpreter only."""
    try:
        import uno  # noqa: F401
        return True
    except ImportError:
        pass
    for candidate in ("/usr/bin/python3",):
        if os.path.exists(candidate) and os.path.realpath(candidate) != os.path.realpath(sys.executable) \
                and not os.environ.get("LO_READER_REEXEC"):
            os.environ["LO_READER_REEXEC"] = "1"
            os.execv(candidate, [candidate] + sys.argv)
    return False


START_TIMEOUT = 90.0      # seconds until the office accepts connections
STOP_TIMEOUT = 15.0       # seconds between terminate and kill
DEFAULT_WORKBOOK_TIMEOUT = 120.0
MAX_CELLS_PER_SHEET = 500000

MODULE_TYPES = {0: "unknown", 1: "standard", 2: "class", 3: "form", 4: "document"}

# Lines LibreOffice puts at the top of every module it imports from a VBA project.
_ADDED_HEADER = re.compile(r"^(Rem Attribute VBA_ModuleType=\w+|Option VBASupport 1|Option ClassModule)\s*$")

_VBA_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Filter/Import/VBA"><prop oor:name="Load" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Filter/Import/VBA"><prop oor:name="Executable" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Filter/Import/VBA"><prop oor:name="Save" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Recovery/RecoveryInfo"><prop oor:name="Enabled" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Recovery/AutoSave"><prop oor:name="Enabled" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
"""


# The same, except that Basic may run: only basic_compiles uses it, to run its probe.
_PROBE_SETTINGS = _VBA_SETTINGS.replace(
    '"MacroSecurityLevel" oor:op="fuse"><value>3<', '"MacroSecurityLevel" oor:op="fuse"><value>0<').replace(
    '"DisableMacrosExecution" oor:op="fuse"><value>true<', '"DisableMacrosExecution" oor:op="fuse"><value>false<')

_PROBE_MODULE = "TolvarinCompileProbe"
_PROBE_PROCEDURE = "TolvarinCompileProbe"
_PROBE_MARK = "compiled"
_PROBE_CODE = ("Option VBASupport 1\nSub %s()\n"
               "    ThisComponent.Sheets.getByIndex(0).getCellByPosition(0, 0).String = \"%s\"\nEnd Sub\n"
               % (_PROBE_PROCEDURE, _PROBE_MARK))


def normalise_code(text):
    """The module's text without LibreOffice's added header lines, with LF line
    ends and no trailing blank lines."""
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    while lines and _ADDED_HEADER.match(lines[0]):
        lines.pop(0)
    while lines and lines[-1].strip() == "":
        lines.pop()
    return "\n".join(lines)


def _file_url(path):
    import uno
    return uno.systemPathToFileUrl(os.path.abspath(path))


def _props(**values):
    from com.sun.star.beans import PropertyValue
    result = []
    for name, value in values.items():
        p = PropertyValue()
        p.Name = name
        p.Value = value
        result.append(p)
    return tuple(result)


class OfficeError(Exception):
    pass


class OfficeSession:
    """One headless office with its own profile. Use as a context manager."""

    def __init__(self, soffice=None, log=sys.stderr, run_probes=False):
        """run_probes: let the office run the compile probe of basic_compiles (and
        nothing else that this session does runs any macro)."""
        self.soffice = soffice or shutil.which("soffice") or "/usr/bin/soffice"
        self.run_probes = run_probes
        self.log = log
        self.profile = None
        self.process = None
        self.desktop = None
        self.start_seconds = None
        self.version = None
        self._pipe = None

    # --- life cycle -------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        import uno
        from com.sun.star.connection import NoConnectException
        began = time.monotonic()
        self.profile = tempfile.mkdtemp(prefix="lo-reader-profile-")
        user = os.path.join(self.profile, "user")
        os.makedirs(user)
        with open(os.path.join(user, "registrymodifications.xcu"), "w", encoding="utf-8") as f:
            f.write(_PROBE_SETTINGS if self.run_probes else _VBA_SETTINGS)
        self._pipe = "lo_reader_%d_%s" % (os.getpid(), uuid.uuid4().hex[:12])
        command = [self.soffice, "--headless", "--invisible", "--norestore", "--nologo",
                   "--nodefault", "--nolockcheck",
                   "-env:UserInstallation=" + uno.systemPathToFileUrl(self.profile),
                   "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % self._pipe]
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["SAL_USE_VCLPLUGIN"] = "svp"
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, env=env, start_new_session=True)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        url = "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self._pipe
        deadline = began + START_TIMEOUT
        context = None
        while context is None:
            if self.process.poll() is not None:
                raise OfficeError("soffice ended during start-up with status %s" % self.process.returncode)
            if time.monotonic() > deadline:
                raise OfficeError("soffice did not accept a connection within %d s" % START_TIMEOUT)
            try:
                context = resolver.resolve(url)
            except NoConnectException:
                time.sleep(0.25)
        self.desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        try:
            provider = context.ServiceManager.createInstanceWithContext(
                "com.sun.star.configuration.ConfigurationProvider", context)
            access = provider.createInstanceWithArguments(
                "com.sun.star.configuration.ConfigurationAccess",
                _props(nodepath="/org.openoffice.Setup/Product"))
            self.version = access.getByName("ooSetupVersionAboutBox")
            vba = provider.createInstanceWithArguments(
                "com.sun.star.configuration.ConfigurationAccess",
                _props(nodepath="/org.openoffice.Office.Calc/Filter/Import/VBA"))
            if not vba.getByName("Load"):
                raise OfficeError("the profile's VBA loading setting did not take effect")
        except OfficeError:
            raise
        except Exception as e:  # the version is only informative
            self.log.write("lo_reader: could not read the office's settings: %s\n" % e)
        self.start_seconds = time.monotonic() - began

    def stop(self):
        """Ends the office (politely, then by force) and removes the profile."""
        if self.desktop is not None:
            desktop, self.desktop = self.desktop, None
            done = threading.Event()

            def terminate():
                try:
                    desktop.terminate()
                except Exception:
                    pass
                done.set()
            t = threading.Thread(target=terminate, daemon=True)
            t.start()
            done.wait(STOP_TIMEOUT)
        if self.process is not None:
            process, self.process = self.process, None
            try:
                process.wait(STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                pass
            # soffice starts soffice.bin as a child; the session groups them.
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(process.pid, sig)
                except ProcessLookupError:
                    break
                try:
                    process.wait(STOP_TIMEOUT if sig == signal.SIGTERM else 5)
                except subprocess.TimeoutExpired:
                    continue
                # The group may still hold soffice.bin after the launcher ended.
                if not _group_alive(process.pid):
                    break
        if self.profile is not None:
            shutil.rmtree(self.profile, ignore_errors=True)
            self.profile = None

    def alive(self):
        return self.process is not None and self.process.poll() is None and self.desktop is not None

    # --- reading ----------------------------------------------------------

    def _load(self, path):
        # MacroExecutionMode 0 is NEVER_EXECUTE: the code is imported, never run.
        arguments = dict(Hidden=True, ReadOnly=True, MacroExecutionMode=0, UpdateDocMode=0, Silent=True)
        url = _file_url(path)
        try:
            document = self.desktop.loadComponentFromURL(url, "_blank", 0, _props(**arguments))
        except Exception as e:
            if type(e).__name__ != "IllegalArgumentException":
                raise
            document = None
        if document is None and is_zip(path):
            # Type detection knows no add-in packages (.xlam); the workbook filter reads them.
            document = self.desktop.loadComponentFromURL(
                url, "_blank", 0, _props(FilterName="Calc MS Excel 2007 XML", **arguments))
        if document is None:
            raise OfficeError("LibreOffice could not load the file")
        return document

    def _with_document(self, path, work, timeout, load=None, close=True):
        """Loads path, runs work(document) and closes the document, all within
        timeout seconds: past it the office is killed (the session is then dead,
        see alive()). Returns (value of work, error text or None)."""
        timed_out = threading.Event()
        finished = threading.Event()
        process = self.process

        def watchdog():
            if not finished.wait(timeout):
                timed_out.set()
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        threading.Thread(target=watchdog, daemon=True).start()
        document = None
        value, error = None, None
        try:
            document = (load or self._load)(path)
            value = work(document)
        except Exception as e:
            error = "%s: %s" % (type(e).__name__, getattr(e, "Message", "") or str(e))
        finally:
            if close and document is not None and not timed_out.is_set():
                try:
                    document.close(True)
                except Exception:
                    try:
                        document.dispose()
                    except Exception:
                        pass
            finished.set()
        if timed_out.is_set():
            error = "LibreOffice took longer than %g s; it was stopped" % timeout
            self.desktop = None
        return value, error

    def read(self, path, timeout=DEFAULT_WORKBOOK_TIMEOUT, cells=True):
        """Reads one workbook: {path, ok, error, vba_project_name, libraries,
        modules, dialogs, code_name, sheets, load_seconds}."""
        began = time.monotonic()

        def work(document):
            found = _read_basic(document)
            found["code_name"] = _property(document, "CodeName")
            found["sheets"] = _read_sheets(document, cells)
            return found
        found, error = self._with_document(path, work, timeout)
        result = {"path": path, "ok": error is None, "error": error}
        result.update(found or {})
        result["load_seconds"] = round(time.monotonic() - began, 3)
        return result

    def open_for_editing(self, path, timeout=DEFAULT_WORKBOOK_TIMEOUT):
        """Opens the workbook for editing, as a user would, so LibreOffice puts its
        lock file beside it. Returns the document; close it with close_document."""
        holder = {}

        def load(p):
            return self.desktop.loadComponentFromURL(_file_url(p), "_blank", 0,
                                                     _props(Hidden=True, MacroExecutionMode=0))

        def keep(document):
            holder["document"] = document
            return document
        # The document must stay open: load it without closing it afterwards.
        _, error = self._with_document(path, keep, timeout, load=load, close=False)
        if error:
            raise OfficeError("could not open %s for editing: %s" % (path, error))
        return holder["document"]

    def close_document(self, document):
        def work(_):
            document.close(True)
        _, error = self._with_document(None, work, DEFAULT_WORKBOOK_TIMEOUT, load=lambda _: None, close=False)
        if error:
            raise OfficeError("could not close a document: %s" % error)

    def basic_compiles(self, path, timeout=DEFAULT_WORKBOOK_TIMEOUT):
        """Whether the Basic that LibreOffice imports from the workbook's VBA project
        compiles in VBA-compatible mode. A probe module added to each library writes
        a cell when run; a library that does not compile runs nothing, so the cell
        stays empty. No macro of the workbook runs. Returns (compiles, error)."""
        if not self.run_probes:
            raise OfficeError("basic_compiles needs a session made with run_probes=True")

        def load(p):
            return self.desktop.loadComponentFromURL(
                _file_url(p), "_blank", 0, _props(Hidden=True, MacroExecutionMode=4, Silent=True))

        def work(document):
            containers = document.BasicLibraries
            cell = document.Sheets.getByIndex(0).getCellByPosition(0, 0)
            for library_name in containers.getElementNames():
                containers.loadLibrary(library_name)
                library = containers.getByName(library_name)
                if not library.getElementNames():
                    continue
                library.insertByName(_PROBE_MODULE, _PROBE_CODE)
                cell.String = ""
                script = document.getScriptProvider().getScript(
                    "vnd.sun.star.script:%s.%s.%s?language=Basic&location=document"
                    % (library_name, _PROBE_MODULE, _PROBE_PROCEDURE))
                script.invoke((), (), ())
                if cell.String != _PROBE_MARK:
                    return False
            return True
        return self._with_document(path, work, timeout, load=load)

    def convert(self, source, target, filter_name, timeout=DEFAULT_WORKBOOK_TIMEOUT):
        """Saves a copy of source as target in the format of filter_name."""
        def work(document):
            document.storeToURL(_file_url(target), _props(FilterName=filter_name))
        _, error = self._with_document(source, work, timeout)
        if error:
            raise OfficeError("could not convert %s: %s" % (source, error))


def is_zip(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"PK\x03\x04"
    except OSError:
        return False


def _group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def _read_basic(document):
    libraries = {}
    project_name = None
    containers = document.BasicLibraries
    try:
        project_name = containers.ProjectName or None
    except Exception:
        pass
    for library_name in containers.getElementNames():
        try:
            containers.loadLibrary(library_name)
        except Exception:
            pass
        library = containers.getByName(library_name)
        modules = []
        for module_name in library.getElementNames():
            raw = library.getByName(module_name)
            module_type = None
            try:
                if containers.getByName(library_name) is not None and hasattr(library, "hasModuleInfo") \
                        and library.hasModuleInfo(module_name):
                    module_type = MODULE_TYPES.get(library.getModuleInfo(module_name).ModuleType, "unknown")
            except Exception:
                module_type = None
            if module_type is None:
                module_type = _type_from_header(raw)
            modules.append({"name": module_name, "type": module_type, "code_raw": raw,
                            "code": normalise_code(raw)})
        libraries[library_name] = modules
    dialogs = []
    try:
        for library_name in document.DialogLibraries.getElementNames():
            document.DialogLibraries.loadLibrary(library_name)
            dialogs += ["%s.%s" % (library_name, n)
                        for n in document.DialogLibraries.getByName(library_name).getElementNames()]
    except Exception:
        pass
    modules = [dict(m, library=name) for name, ms in libraries.items() for m in ms]
    return {"vba_project_name": project_name, "libraries": list(libraries), "modules": modules,
            "dialogs": dialogs}


def _type_from_header(raw):
    match = re.match(r"Rem Attribute VBA_ModuleType=(\w+)", raw)
    if not match:
        return "unknown"
    return {"VBAModule": "standard", "VBAClassModule": "class", "VBAFormModule": "form",
            "VBADocumentModule": "document"}.get(match.group(1), "unknown")


def _property(thing, name):
    try:
        return thing.getPropertyValue(name)
    except Exception:
        return None


def _read_sheets(document, cells):
    sheets = []
    for index in range(document.Sheets.getCount()):
        sheet = document.Sheets.getByIndex(index)
        entry = {"name": sheet.getName(), "code_name": _property(sheet, "CodeName"), "rows": []}
        if cells:
            cursor = sheet.createCursor()
            cursor.gotoEndOfUsedArea(False)
            end = cursor.getRangeAddress()
            last_row, last_column = end.EndRow, end.EndColumn
            if (last_row + 1) * (last_column + 1) > MAX_CELLS_PER_SHEET:
                entry["truncated"] = True
                last_row = max(0, MAX_CELLS_PER_SHEET // (last_column + 1) - 1)
            formulas = sheet.getCellRangeByPosition(0, 0, last_column, last_row).getFormulaArray()
            rows = [list(row) for row in formulas]
            # An empty sheet reports A1 as its used range.
            while rows and all(c == "" for c in rows[-1]):
                rows.pop()
            entry["rows"] = rows
        sheets.append(entry)
    return sheets


class Reader:
    """Reads workbooks one by one with one office, starting a new office only
    when a workbook made the last one end (crash or timeout)."""

    def __init__(self, timeout=DEFAULT_WORKBOOK_TIMEOUT, cells=True, log=sys.stderr):
        self.timeout = timeout
        self.cells = cells
        self.log = log
        self.session = None
        self.start_seconds = []
        self.version = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def ensure_started(self):
        if self.session is None or not self.session.alive():
            self.close()
            session = OfficeSession(log=self.log)
            try:
                session.start()
            except BaseException:
                session.stop()
                raise
            self.session = session
            self.start_seconds.append(round(session.start_seconds, 3))
            self.version = session.version

    def read(self, path):
        self.ensure_started()
        return self.session.read(path, timeout=self.timeout, cells=self.cells)

    def close(self):
        if self.session is not None:
            session, self.session = self.session, None
            session.stop()

    def info(self):
        return {"office_starts": len(self.start_seconds), "start_seconds": self.start_seconds,
                "version": self.version}


def read_many(paths, timeout=DEFAULT_WORKBOOK_TIMEOUT, cells=True, log=sys.stderr):
    """Reads every workbook; returns (results, information about the office)."""
    with Reader(timeout=timeout, cells=cells, log=log) as reader:
        results = [reader.read(path) for path in paths]
        return results, reader.info()


def stop_on_signals():
    """A terminated run still stops its office and removes its profile: the
    signal becomes SystemExit, which runs every clean-up on the way out."""
    def leave(number, _frame):
        raise SystemExit(128 + number)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, leave)


def main(argv):
    import argparse
    parser = argparse.ArgumentParser(description="Read workbooks with LibreOffice and print JSON.")
    parser.add_argument("workbooks", nargs="+")
    parser.add_argument("--timeout", type=float, default=DEFAULT_WORKBOOK_TIMEOUT,
                        help="seconds allowed per workbook (default %(default)s)")
    parser.add_argument("--no-cells", action="store_true", help="leave out the sheets' cell contents")
    parser.add_argument("--no-raw", action="store_true", help="leave out the modules' raw text")
    args = parser.parse_args(argv)
    if not import_uno():
        sys.stderr.write("lo_reader: LibreOffice's Python bridge (python3-uno) is not available\n")
        return 3
    stop_on_signals()
    try:
        results, info = read_many(args.workbooks, timeout=args.timeout, cells=not args.no_cells)
    except OfficeError as e:
        sys.stderr.write("lo_reader: %s\n" % e)
        return 3
    if args.no_raw:
        for r in results:
            for m in r.get("modules", []):
                m.pop("code_raw", None)
    json.dump({"office": info, "workbooks": results}, sys.stdout, ensure_ascii=False, indent=1)
    sys.stdout.write("\n")
    return 0 if all(r["ok"] for r in results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
