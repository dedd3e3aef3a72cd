"""lumera.Archive: the plant archive, a SQLite file or a PostgreSQL server, from Python."""

import datetime
import os

import numpy as np

from . import _lumera

ArchiveError = _lumera.ArchiveError


class Trend:
    """A point's trend: ``dates`` (numpy datetime64[s], UTC, ascending) and ``values`` (float64),
    which unpack as a pair (``dates, values = archive.trend(...)``); ``measurements`` holds each
    value's measurement number (for set_baseline)."""

    def __init__(self, dates, values, measurements):
        self.dates = np.asarray(dates, dtype=np.int64).astype("datetime64[s]")
        self.values = np.asarray(values, dtype=np.float64)
        self.measurements = np.asarray(measurements, dtype=np.int64)

    def __iter__(self):
        return iter((self.dates, self.values))

    def __len__(self):
        return 2

    def __getitem__(self, index):
        return (self.dates, self.values)[index]

    def to_frame(self):
        """The trend as a pandas DataFrame with a UTC DatetimeIndex named "date" and the columns
        "value" and "measurement"; needs pandas (Debian: python3-pandas)."""
        import pandas as pd

        index = pd.DatetimeIndex(self.dates, name="date").tz_localize("UTC")
        return pd.DataFrame({"value": self.values, "measurement": self.measurements}, index=index)

    def __repr__(self):
        return f"lumera.Trend({len(self.values)} values)"


def _when(seconds):
    return datetime.datetime.fromtimestamp(seconds, tz=datetime.timezone.utc)


class Archive:
    """A plant archive: ``Archive("plant.db")`` (a SQLite file, made when missing) or
    ``Archive("postgresql://...")``. Each call blocks with the GIL released; a failure of the
    archive itself raises lumera.ArchiveError and leaves it as it was.

        archive = lumera.Archive("plant.db")
        archive.import_upload("upload")               # {'outcome': 'imported', ...}
        dates, values = archive.trend("M03/P12V", "VEL")
        archive.trend("M03/P12V", "VEL").to_frame()  # with pandas
        archive.exceptions()                         # danger first
    """

    def __init__(self, location):
        self._archive = _lumera.Archive(os.fspath(location))

    @property
    def location(self):
        return self._archive.location

    def import_upload(self, path, force=False, progress=None):
        """Imports a recorder upload folder or a route upload file (.lrm), whole or not at all.
        The result's ``outcome`` is "imported", "already imported" (nothing added) or "refused"
        (with its ``reason``: no upload, incomplete or damaged; ``force=True`` imports the files
        that read). ``progress(done, total, file)`` is called after each file."""
        return self._archive.import_upload(os.fspath(path), force, progress)

    def points(self):
        """Every point: name ("M03/P12V"), machine, number, direction, route_key and the count
        of its measurements."""
        return self._archive.points()

    def trend(self, point, quantity=""):
        """The point's trend (one quantity, or all when empty) as a Trend: (dates, values)."""
        return Trend(*self._archive.trend(point, quantity))

    def set_limit(self, point, quantity, alert, danger, band="overall", low=0.0, high=0.0):
        """Sets the alert and danger limit of a point and quantity on the overall value or a
        band ("hz" or "order", from low to high)."""
        return self._archive.set_limit(point, quantity, alert, danger, band, low, high)

    def set_limit_from_baseline(self, point, quantity="", band="overall", low=0.0, high=0.0):
        """Sets a limit from the point's baseline: alert 2.5 and danger 5 times the baseline's
        value on the band (the baseline's quantity unless another is named)."""
        return self._archive.set_limit_from_baseline(point, quantity, band, low, high)

    def limits(self, point=""):
        return self._archive.limits(point)

    def set_baseline(self, point, measurement):
        self._archive.set_baseline(point, int(measurement))

    def rename_point(self, point, name):
        self._archive.rename_point(point, name)

    def exceptions(self):
        """The latest value per limit at or over alert, danger first: severity, machine, point,
        quantity, band, value, alert, danger, date (a UTC datetime), measurement."""
        out = self._archive.exceptions()
        for e in out:
            e["date"] = _when(e["date"])
        return out

    def __repr__(self):
        return f"lumera.Archive({self.location!r})"
