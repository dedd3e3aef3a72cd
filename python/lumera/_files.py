"""lumera.read: any file the jobs write or read, with its arrays as numpy arrays; lumera.export
and lumera.verify, as lmr export and lmr verify."""

import collections
import datetime
import os

import numpy as np

from . import _lumera
from ._errors import ReadError

class File:
    """The contents of one file: ``kind`` ("ESP", "FDO", "ORB", "TRD", "VCT", "ODM", "LRF" or
    "LRM"), ``path``, and the kind's metadata and arrays as attributes (``vars(f)`` lists them).

    ESP, FDO: x (frequency in Hz, or time in s) and values; ORB: x (time in s), channels (a pair
    of arrays) and trigger_times; TRD: points and curves (each a File of name, x, values, ...);
    VCT: x, valid and values (three per sample); ODM: measurements (number, code, value1,
    value2); LRF: routes, machines, points and analyses (record arrays); LRM: the same tables,
    with analyses those uploaded and values their raw values, one int32 array each.
    Dates are UTC datetimes (None when the file's date is not a calendar date).
    """

    def __init__(self, **attributes):
        self.__dict__.update(attributes)

    def __repr__(self):
        fields = ", ".join(f"{k}={_short(v)}" for k, v in vars(self).items())
        return f"lumera.File({fields})"

    def export(self, format="csv", out=None, route=None):
        """lumera.export of the file this was read from (read again from its path)."""
        return export(self.path, format, out, route)


def _short(value):
    if isinstance(value, np.ndarray):
        kind = "record" if value.dtype.names else str(value.dtype)
        return f"<{kind} array of {len(value)}>"
    if isinstance(value, (list, tuple)) and len(value) > 4:
        return f"<{len(value)} items>"
    return repr(value)


def _read_error(path, contents):
    return ReadError(path, os.fsdecode(contents["error"]), contents["offset"], os.fsdecode(contents["reason"]))


def _date(fields):
    try:
        return datetime.datetime(*fields, tzinfo=datetime.timezone.utc)
    except (ValueError, OverflowError):
        return None


def _records(columns):
    """One record array of named columns (a dict of numpy arrays of one length, in field order);
    a column of shape (n, k) becomes a field of k items."""
    dtype = [(name, column.dtype, column.shape[1:]) for name, column in columns.items()]
    length = len(next(iter(columns.values()))) if columns else 0
    records = np.empty(length, dtype=dtype)
    for name, column in columns.items():
        records[name] = column
    return records


def read(path):
    """Reads the file at ``path`` (any kind, told apart by its first bytes) and returns a File
    of its kind's class (SpectrumFile, WaveformFile, OrbitFile, TrendFile, VectorFile,
    OdsTestFile, RouteFile or RouteUploadFile).

    ``path`` is any path-like object: a str (a name that is not UTF-8 as os.listdir and pathlib
    give it, with surrogate escapes), bytes, or a pathlib.Path; it reaches the system through
    the file system encoding (os.fsencode). Raises ReadError when the file cannot be read, is of
    no kind known, or is damaged (with the byte offset of the fault)."""
    path = os.fspath(path)
    contents = _lumera.read(os.fsencode(path))
    if "error" in contents:
        raise _read_error(path, contents)
    contents["path"] = path
    if "date" in contents:
        contents["date"] = _date(contents["date"])
    for name, value in contents.items():
        if isinstance(value, dict):
            contents[name] = _records(value)
    from ._kinds import make  # the class of each kind, defined on File

    return make(contents)


Finding = collections.namedtuple("Finding", "status path line")
Finding.__doc__ = """One finding of lumera.verify: ``status`` "OK", "BAD" or "SKIP", the ``path`` of
the file, folder or upload manifest, and the ``line`` lmr verify prints for it."""


def export(path, format="csv", out=None, route=None):
    """Exports a file as ``lmr export`` does: the DSF, ODM or route upload file at ``path`` in
    ``format`` ("csv", "uff", "uff58b" or "wav"), the same bytes.

    With ``out`` None returns the bytes; with ``out`` (a path) writes them there, whole or not at
    all, and returns None. A folder ``path`` exports every such file below it into the folder
    ``out`` (mirroring the tree) and returns a dict of the counts ("written", "skipped",
    "failed") and "notes", one line per file not converted. ``route`` names a route upload's
    route file (default: the .lrf beside it). Paths are any path-like objects.

    Raises ReadError when the file cannot be read, ValueError when the format cannot hold it (a
    spectrum as WAV), OSError when the output cannot be written (or a folder's output folder
    cannot be made)."""
    path = os.fspath(path)
    if os.path.isdir(path):
        if out is None:
            raise ValueError(f"{os.fsdecode(path)} is a folder: give out, the folder to export it to")
        done = _lumera.export_folder(os.fsencode(path), format, os.fsencode(os.fspath(out)))
        if done["error"]:
            raise OSError(os.fsdecode(done["error"]))
        return {"written": done["written"], "skipped": done["skipped"], "failed": done["failed"],
                "notes": [os.fsdecode(n) for n in done["notes"]]}
    done = _lumera.export_file(os.fsencode(path), format, None if out is None else os.fsencode(os.fspath(out)),
                               os.fsencode(os.fspath(route)) if route is not None else b"")
    if "error" in done:
        why = os.fsdecode(done["error"])
        if done["outcome"] == "unreadable":
            raise ReadError(path, why, None, why)
        if done["outcome"] == "noform":
            raise ValueError(f"{os.fsdecode(path)}: {why}")
        raise OSError(why)
    return done.get("bytes")


def verify(*paths, manifest=True):
    """Checks files and folders as ``lmr verify`` does: each file whole, and each recorder upload
    as its manifest (upload.json) lists it (``manifest=False``: the files only, as
    --no-manifest). Returns the list of Findings in lmr's order; the check passed when none is
    "BAD"."""
    found = _lumera.verify([os.fsencode(os.fspath(p)) for p in paths], manifest)
    return [Finding(status, os.fsdecode(path), os.fsdecode(line)) for status, path, line in found]
