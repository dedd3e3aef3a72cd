"""One class per kind of file that lumera.read gives back, each listing its attributes with what
they hold (help(lumera.SpectrumFile) shows them), and to_frame(): the file as a pandas DataFrame
when pandas is installed."""

import numpy as np

from ._files import File, _short

# Route upload dates count instrument seconds from this moment (0: not measured).
_INSTRUMENT_EPOCH = np.datetime64("2000-01-01T00:00:00", "s")


class _Field:
    """An attribute of a read file, documented: its value lives in the instance's __dict__ (so
    vars() lists it), this descriptor gives help() its name and text."""

    def __init__(self, doc):
        self.__doc__ = doc

    def __set_name__(self, owner, name):
        self.name = name

    def __get__(self, obj, owner=None):
        if obj is None:
            return self
        try:
            return obj.__dict__[self.name]
        except KeyError:
            raise AttributeError(f"{type(obj).__name__} has no attribute {self.name!r}") from None

    def __set__(self, obj, value):
        obj.__dict__[self.name] = value


def _pandas():
    try:
        import pandas
    except ImportError as e:
        raise ImportError("to_frame() needs pandas, which is not installed "
                          "(Debian: apt install python3-pandas; elsewhere: pip install pandas)") from e
    return pandas


def _utc_index(pd, dates, name="date"):
    return pd.DatetimeIndex(np.asarray(dates, dtype="datetime64[ns]"), name=name).tz_localize("UTC")


def _described(pd, frame, f):
    """The frame, with the file's kind and path (and point and quantity, where it has them) in
    its attrs."""
    for name in ("kind", "path", "point", "variable"):
        if name in f.__dict__:
            frame.attrs[name] = f.__dict__[name]
    return frame


def _repr(self):
    """The class's name and the attributes, arrays by their length."""
    fields = ", ".join(f"{k}={_short(v)}" for k, v in vars(self).items())
    return f"lumera.{type(self).__name__}({fields})"


class _Kind(File):
    """A kind of file; its attributes are set from _ATTRIBUTES below."""

    __repr__ = _repr


class SpectrumFile(_Kind):
    """An ESP file: a spectrum; ``x`` the frequencies in Hz, ``values`` the amplitudes."""

    def to_frame(self):
        """The spectrum as a pandas DataFrame: index "frequency" (Hz), column "value"."""
        pd = _pandas()
        index = pd.Index(self.x, name="frequency")
        return _described(pd, pd.DataFrame({"value": self.values}, index=index), self)


class WaveformFile(_Kind):
    """An FDO file: a waveform; ``x`` the time of each sample in seconds from the first."""

    def to_frame(self):
        """The waveform as a pandas DataFrame: index "time" (s from the first sample), column
        "value"."""
        pd = _pandas()
        index = pd.Index(self.x, name="time")
        return _described(pd, pd.DataFrame({"value": self.values}, index=index), self)


class OrbitFile(_Kind):
    """An ORB file: an orbit, two channels sampled together, with the shaft's trigger times."""

    def to_frame(self):
        """The orbit as a pandas DataFrame: index "time" (s), columns "channel1" and "channel2"
        (a channel shorter than the other is padded with NaN); the trigger times are in
        ``attrs["trigger_times"]``."""
        pd = _pandas()
        columns = {}
        for i, channel in enumerate(self.channels, 1):
            column = np.full(len(self.x), np.nan, dtype=np.float32)
            column[:len(channel)] = channel
            columns[f"channel{i}"] = column
        frame = pd.DataFrame(columns, index=pd.Index(self.x, name="time"))
        frame.attrs["trigger_times"] = self.trigger_times
        return _described(pd, frame, self)


class _Part:
    """A part of a file (a trend's point or curve): its attributes, no path of its own."""

    def __init__(self, **attributes):
        self.__dict__.update(attributes)

    __repr__ = _repr


class TrendPoint(_Part):
    """A point a trend file records."""


class TrendCurve(_Part):
    """One curve of a trend file: value r at ``x[r]`` = r x ``interval`` seconds from the start
    of the recording."""


class TrendFile(_Kind):
    """A TRD file: a recording of trend curves, each of a point; ``date`` is its start."""

    def to_frame(self):
        """The curves as a pandas DataFrame, one column per curve (its name) and one row per
        moment any curve has a value (NaN where another has none): the index is "date", UTC
        datetimes from the recording's start, or "time" (a timedelta from it) when the file's
        date is no calendar date."""
        pd = _pandas()
        columns = []
        for c in self.curves:
            offsets = pd.to_timedelta(np.asarray(c.x, dtype=np.float64), unit="s")
            if self.date is not None:
                start = pd.Timestamp(self.date)
                index = pd.DatetimeIndex(start + offsets, name="date")
            else:
                index = pd.TimedeltaIndex(offsets, name="time")
            columns.append(pd.Series(c.values, index=index, name=c.name))
        if not columns:
            index = _utc_index(pd, []) if self.date is not None else pd.TimedeltaIndex([], name="time")
            return _described(pd, pd.DataFrame(index=index), self)
        if all(c.index.equals(columns[0].index) for c in columns):
            frame = pd.DataFrame({c.name: c.values for c in columns}, index=columns[0].index)
        else:
            frame = pd.concat(columns, axis=1)
        frame.index.name = "date" if self.date is not None else "time"
        return _described(pd, frame, self)


class VectorFile(_Kind):
    """A VCT file: vector (Bode) samples of one channel, sample r at r x ``interval`` seconds."""

    def to_frame(self):
        """The samples as a pandas DataFrame: index "time" (s), columns "valid", "value1",
        "value2" and "value3"."""
        pd = _pandas()
        values = np.asarray(self.values).reshape(-1, 3)
        frame = pd.DataFrame({"valid": self.valid, "value1": values[:, 0], "value2": values[:, 1],
                              "value3": values[:, 2]}, index=pd.Index(self.x, name="time"))
        return _described(pd, frame, self)


class OdsTestFile(_Kind):
    """An ODM file: an ODS test, its measurements a record array of (number, code, value1,
    value2)."""

    def to_frame(self):
        """The measurements as a pandas DataFrame: index "number", columns "code", "value1" and
        "value2"; the test's date is in ``attrs["date"]``."""
        pd = _pandas()
        m = self.measurements
        frame = pd.DataFrame({"code": m["code"], "value1": m["value1"], "value2": m["value2"]},
                             index=pd.Index(m["number"], name="number"))
        frame.attrs["title"] = self.title
        frame.attrs["date"] = self.date
        return _described(pd, frame, self)


def _instrument_dates(seconds):
    """Instrument seconds as datetime64[s], NaT for 0 (not measured)."""
    seconds = np.asarray(seconds, dtype=np.int64)
    dates = _INSTRUMENT_EPOCH + seconds.astype("timedelta64[s]")
    return np.where(seconds == 0, np.datetime64("NaT", "s"), dates)


class RouteFile(_Kind):
    """An LRF file: a route as the instrument takes it, four tables of records."""


class RouteUploadFile(_Kind):
    """An LRM file: a route brought back with its measurements; ``analyses`` are those uploaded
    and ``values`` their values."""

    def to_frame(self):
        """The uploaded analyses as a pandas DataFrame, one row each: index "date" (UTC; NaT when
        not measured), columns "kind" ("ESP", "FDO" or the number stored), "count",
        "float_value" and "values" (the analysis's int32 array)."""
        pd = _pandas()
        a = self.analyses
        kinds = [{0: "ESP", 1: "FDO"}.get(int(k), int(k)) for k in a["kind"]]
        frame = pd.DataFrame({"kind": kinds, "count": a["count"], "float_value": a["float_value"],
                              "values": list(self.values)},
                             index=_utc_index(pd, _instrument_dates(a["date"])))
        return _described(pd, frame, self)


# What each attribute holds, by name; _ATTRIBUTES words one its own way for a kind where it
# differs.
_DOCS = {
    "path": "The path it was read from, as given to lumera.read.",
    "index": "An analysis file's 1-based analysis number, otherwise 0.",
    "date": "When it was measured, a UTC datetime (None when the stored date is no calendar date).",
    "variable": 'The quantity measured: "ACC", "VEL", "DSP", ... as lmr inspect names it.',
    "point": "The point's name.",
    "point_number": "The point's number.",
    "speed": "The machine's speed, in rpm.",
    "direction": 'The point\'s direction: "H", "V", "A" or "".',
    "values": "numpy float32 array: the values, as stored.",
    "sample_rate": "Samples per second.",
    "interval": "Seconds between samples.",
    "routes": "numpy record array of the route records (each record's bytes in raw).",
    "machines": "numpy record array of the machine records (raw).",
    "points": ("numpy record array of the point records: raw, and date (instrument seconds from "
               "2000-01-01 00:00:00 UTC; 0: not measured)."),
    "analyses": ("numpy record array of the analysis records: raw, kind (0 spectrum, 1 waveform), "
                 "count, date (instrument seconds, 0: not measured) and float_value."),
}

_DSF = ("kind", 'The kind of file: "ESP", "FDO", "ORB", "TRD" or "VCT".'), "path", "index", "date"
_MEASURED = (*_DSF, "variable", "point", "point_number")
_ROUTE = (("kind", '"LRF" (a route file) or "LRM" (a route upload file).'), "path", "routes", "machines",
          "points", "analyses")

# The attributes of each class, in the order help() lists them: a name takes its text from
# _DOCS, a (name, text) pair gives its own.
_ATTRIBUTES = {
    SpectrumFile: (*_MEASURED, "speed", "direction", ("x", "numpy float32 array: the abscissa of each value."),
                   "values", ("span", "The highest frequency, in Hz."),
                   ("factor_c", "The instrument's scale factor of the values.")),
    WaveformFile: (*_MEASURED, "speed", "direction", ("x", "numpy float32 array: the abscissa of each value."),
                   "values", "sample_rate"),
    OrbitFile: (*_MEASURED, "speed", "sample_rate",
                ("sync_sampling", "Non-zero when sampled in step with the shaft."),
                ("sensor_names", "The three sensors' names (a list of str)."),
                ("sensor_values", "The three sensors' values (a list of float)."),
                ("x", "numpy float32 array: the time of each sample, in s."),
                ("channels", "The two channels: a pair of numpy float32 arrays."),
                ("trigger_times", "numpy float32 array: the times of the shaft's triggers, in s.")),
    TrendPoint: (("name", "The point's name."), ("number", "The point's number."), "direction"),
    TrendCurve: (("name", "The curve's name, as lmr export heads its column."),
                 ("point", "The number of the point it belongs to."), ("variable", "The quantity it records."),
                 ("interval", "Seconds between values."),
                 ("x", "numpy float32 array: the time of each value, in s from the start of the recording."),
                 "values"),
    TrendFile: (*_DSF, ("points", "The points recorded: a list of TrendPoint."),
                ("curves", "The curves: a list of TrendCurve.")),
    VectorFile: (*_MEASURED, "direction", "interval", ("flag", "The file's flag word (1)."),
                 ("x", "numpy float32 array: the time of each sample, in s."),
                 ("valid", "numpy bool array: whether each sample holds a measurement."),
                 ("values", "numpy float32 array of shape (n, 3): the three values of each sample.")),
    OdsTestFile: (("kind", '"ODM".'), "path", ("title", "The test's title."),
                  ("date", "When the test was made, a UTC datetime (None when the stored date is no calendar date)."),
                  "speed", ("trailer", "The file's 64-bit trailer, as stored (and matching its contents)."),
                  ("measurements", "numpy record array: number, code, value1 and value2 of each measurement.")),
    RouteFile: (*_ROUTE, ("trailing_bytes", "How many bytes follow the analysis table (ignored).")),
    RouteUploadFile: (*_ROUTE, ("values", "The raw values of each uploaded analysis: a list of numpy int32 arrays."),
                      ("esp_not_uploaded", "How many spectra were not uploaded."),
                      ("fdo_not_uploaded", "How many waveforms were not uploaded."),
                      ("points_not_measured", "How many points were not measured.")),
}

for _cls, _names in _ATTRIBUTES.items():
    for _entry in _names:
        _name, _doc = _entry if isinstance(_entry, tuple) else (_entry, _DOCS[_entry])
        _field = _Field(_doc)
        _field.__set_name__(_cls, _name)
        setattr(_cls, _name, _field)
del _cls, _names, _entry, _name, _doc, _field


KINDS = {"ESP": SpectrumFile, "FDO": WaveformFile, "ORB": OrbitFile, "TRD": TrendFile,
         "VCT": VectorFile, "ODM": OdsTestFile, "LRF": RouteFile, "LRM": RouteUploadFile}


def make(contents):
    """The File of the kind the reader's contents name (File itself for a kind unknown here)."""
    if contents["kind"] == "TRD":
        contents["points"] = [TrendPoint(**p) for p in contents["points"]]
        contents["curves"] = [TrendCurve(**c) for c in contents["curves"]]
    return KINDS.get(contents["kind"], File)(**contents)


__all__ = ["OdsTestFile", "OrbitFile", "RouteFile", "RouteUploadFile", "SpectrumFile", "TrendCurve",
           "TrendFile", "TrendPoint", "VectorFile", "WaveformFile"]
