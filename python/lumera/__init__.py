"""The vibration data collector from Python.

    import lumera

    with lumera.Instrument() as lmr:           # the first FTDI bridge, or device="/dev/ttyUSB0"
        print(lmr.status())
        print(lmr.recorder_upload("upload"))   # {'result': 'OK', 'files': 15, 'failed': 0}

    spectrum = lumera.read("upload/M01/P01H/M01 P01H ESP VEL - 001.DSF")
    spectrum.kind, spectrum.x, spectrum.values  # 'ESP', frequencies, amplitudes (numpy)

lumera.read reads every file the instrument's jobs write or read (DSF spectra, waveforms,
orbits, trends and vectors, ODM tests, route files and route upload files). lumera.Instrument
opens the instrument on its device (and may be closed and opened again in one interpreter). lumera.Archive keeps every
upload in a plant archive (a SQLite file or a PostgreSQL server): points, trends, limits and the
exception report. lumera.__version__ is the
loaded library's version.

Each kind of file is a class of its own, a File (help(lumera.SpectrumFile) lists what it holds):
SpectrumFile (ESP), WaveformFile (FDO), OrbitFile (ORB), TrendFile (TRD, of TrendCurve and
TrendPoint), VectorFile (VCT), OdsTestFile (ODM), RouteFile (LRF), RouteUploadFile (LRM). Each but
RouteFile has to_frame(), the file as a pandas DataFrame, when pandas is installed.
"""

from . import _lumera
from ._archive import Archive, ArchiveError, Trend
from ._errors import DeviceError, JobError, ReadError
from ._files import File, Finding, export, read, verify
from ._instrument import Instrument, devices
from ._kinds import (OdsTestFile, OrbitFile, RouteFile, RouteUploadFile, SpectrumFile, TrendCurve,
                     TrendFile, TrendPoint, VectorFile, WaveformFile)

__version__ = _lumera.version()

__all__ = ["Archive", "ArchiveError", "DeviceError", "File", "Finding", "Instrument", "JobError", "ReadError",
           "Trend", "devices", "export", "read", "verify",
           "OdsTestFile", "OrbitFile", "RouteFile", "RouteUploadFile", "SpectrumFile", "TrendCurve",
           "TrendFile", "TrendPoint", "VectorFile", "WaveformFile"]
