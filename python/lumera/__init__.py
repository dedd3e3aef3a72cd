"""The vibration data collector from Python.

    import lumera

    with lumera.Instrument() as lmr:           # the first FTDI bridge, or device="/dev/ttyUSB0"
        print(lmr.status())
        print(lmr.recorder_upload("upload"))   # {'result': 'OK', 'files': 15, 'failed': 0}

    spectrum = lumera.read("upload/M01/P01H/M01 P01H ESP VEL - 001.DSF")
    spectrum.kind, spectrum.x, spectrum.values  # 'ESP', frequencies, amplitudes (numpy)

lumera.read reads every file the instrument's jobs write or read (DSF spectra, waveforms,
orbits, trends and vectors, ODM tests, route files and route upload files). lumera.Instrument
drives the instrument through the library's process-wide service. lumera.Archive keeps every
upload in a plant archive (a SQLite file or a PostgreSQL server): points, trends, limits and the
exception report. lumera.__version__ is the
loaded library's version.
"""

from . import _lumera
from ._archive import Archive, ArchiveError, Trend
from ._errors import DeviceError, JobError, ReadError
from ._files import File, Finding, export, read, verify
from ._instrument import Instrument

__version__ = _lumera.version()

__all__ = ["Archive", "ArchiveError", "DeviceError", "File", "Finding", "Instrument", "JobError", "ReadError",
           "Trend", "export", "read", "verify"]
