"""Every stream of a compound file as olefile (an independent reader) finds it,
written to a folder: one file per stream, and a list whose lines are the hex of
the stream's UTF-8 path ("/Storage/Stream"), a tab and the file's name.
Exits with 77 when olefile is not installed."""
import os
import sys

try:
    import olefile
except ImportError:
    sys.exit(77)

source, folder = sys.argv[1], sys.argv[2]
ole = olefile.OleFileIO(source)
with open(os.path.join(folder, "list"), "w") as listing:
    for number, parts in enumerate(ole.listdir(streams=True, storages=False)):
        name = "%d.bin" % number
        with open(os.path.join(folder, name), "wb") as out:
            out.write(ole.openstream(parts).read())
        listing.write(("/" + "/".join(parts)).encode("utf-8").hex() + "\t" + name + "\n")
