# The package's types, for type checkers and editors (the code is lumera/*.py and the module
# _lumera). tests/python/test_metadata.py checks every name here against the package.
import datetime
import os
from typing import Any, Callable, Iterator, NamedTuple, Optional, Sequence, Union, overload

import numpy as np
import numpy.typing as npt
import pandas

__version__: str

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Floats = npt.NDArray[np.float32]
_Progress = Optional[Callable[[int], object]]

# ---- errors ----

class ReadError(ValueError):
    path: _Path
    offset: Optional[int]
    reason: str
    def __init__(self, path: _Path, message: str, offset: Optional[int], reason: str) -> None: ...

class JobError(Exception):
    operation: str
    result: str
    details: dict[str, Any]
    def __init__(self, operation: str, result: str, details: Optional[dict[str, Any]] = ...) -> None: ...

class DeviceError(ConnectionError):
    reason: str
    def __init__(self, reason: str, text: str) -> None: ...

class ArchiveError(RuntimeError): ...

# ---- files ----

class File:
    kind: str
    path: _Path
    def __init__(self, **attributes: Any) -> None: ...
    @overload
    def export(self, format: str = ..., out: None = ..., route: Optional[_Path] = ...) -> bytes: ...
    @overload
    def export(self, format: str, out: _Path, route: Optional[_Path] = ...) -> None: ...

class _Dsf(File):
    index: int
    date: Optional[datetime.datetime]

class _Measured(_Dsf):
    variable: str
    point: str
    point_number: int

class _OnePoint(_Measured):
    speed: float
    direction: str
    x: _Floats
    values: _Floats

class SpectrumFile(_OnePoint):
    span: float
    factor_c: float
    def to_frame(self) -> pandas.DataFrame: ...

class WaveformFile(_OnePoint):
    sample_rate: float
    def to_frame(self) -> pandas.DataFrame: ...

class OrbitFile(_Measured):
    speed: float
    sample_rate: float
    sync_sampling: int
    sensor_names: list[str]
    sensor_values: list[float]
    x: _Floats
    channels: tuple[_Floats, _Floats]
    trigger_times: _Floats
    def to_frame(self) -> pandas.DataFrame: ...

class TrendPoint:
    name: str
    number: int
    direction: str

class TrendCurve:
    name: str
    point: int
    variable: str
    interval: float
    x: _Floats
    values: _Floats

class TrendFile(_Dsf):
    points: list[TrendPoint]
    curves: list[TrendCurve]
    def to_frame(self) -> pandas.DataFrame: ...

class VectorFile(_Measured):
    direction: str
    interval: float
    flag: int
    x: _Floats
    valid: npt.NDArray[np.bool_]
    values: _Floats
    def to_frame(self) -> pandas.DataFrame: ...

class OdsTestFile(File):
    title: str
    date: Optional[datetime.datetime]
    speed: float
    trailer: int
    measurements: npt.NDArray[np.void]
    def to_frame(self) -> pandas.DataFrame: ...

class _Route(File):
    routes: npt.NDArray[np.void]
    machines: npt.NDArray[np.void]
    points: npt.NDArray[np.void]
    analyses: npt.NDArray[np.void]

class RouteFile(_Route):
    trailing_bytes: int

class RouteUploadFile(_Route):
    values: list[npt.NDArray[np.int32]]
    esp_not_uploaded: int
    fdo_not_uploaded: int
    points_not_measured: int
    def to_frame(self) -> pandas.DataFrame: ...

AnyFile = Union[SpectrumFile, WaveformFile, OrbitFile, TrendFile, VectorFile, OdsTestFile, RouteFile,
                RouteUploadFile]

def read(path: _Path) -> AnyFile: ...

class Finding(NamedTuple):
    status: str
    path: str
    line: str

@overload
def export(path: _Path, format: str = ..., out: None = ..., route: Optional[_Path] = ...) -> bytes: ...
@overload
def export(path: _Path, format: str, out: _Path, route: Optional[_Path] = ...) -> Optional[dict[str, Any]]: ...
def verify(*paths: _Path, manifest: bool = ...) -> list[Finding]: ...

# ---- the instrument ----

def devices() -> list[dict[str, Any]]: ...

class Instrument:
    def __init__(self, device: Optional[_Path] = ..., timeout: float = ...) -> None: ...
    def close(self) -> None: ...
    def __enter__(self) -> Instrument: ...
    def __exit__(self, *exc: object) -> bool: ...
    @property
    def connected(self) -> bool: ...
    def status(self) -> dict[str, Any]: ...
    def set_clock(self) -> None: ...
    def start_trace(self, path: _Path) -> None: ...
    def stop_trace(self) -> None: ...
    def route_download(self, path: _Path, progress: _Progress = ...) -> None: ...
    def route_upload(self, path: _Path, date: Optional[datetime.datetime] = ...,
                     progress: _Progress = ...) -> dict[str, Any]: ...
    def recorder_upload(self, folder: _Path, date: Optional[datetime.datetime] = ...,
                        progress: _Progress = ...) -> dict[str, Any]: ...
    def recorder_test(self) -> str: ...
    def recorder_erase(self) -> None: ...

# ---- the plant archive ----

class Trend:
    dates: npt.NDArray[np.datetime64]
    values: npt.NDArray[np.float64]
    measurements: npt.NDArray[np.int64]
    def __init__(self, dates: Sequence[int], values: Sequence[float], measurements: Sequence[int]) -> None: ...
    def __iter__(self) -> Iterator[npt.NDArray[Any]]: ...
    def __len__(self) -> int: ...
    def __getitem__(self, index: int) -> npt.NDArray[Any]: ...
    def to_frame(self) -> pandas.DataFrame: ...

class Archive:
    def __init__(self, location: _Path) -> None: ...
    @property
    def location(self) -> str: ...
    def import_upload(self, path: _Path, force: bool = ...,
                      progress: Optional[Callable[[int, int, str], object]] = ...) -> dict[str, Any]: ...
    def points(self) -> list[dict[str, Any]]: ...
    def trend(self, point: str, quantity: str = ...) -> Trend: ...
    def set_limit(self, point: str, quantity: str, alert: float, danger: float, band: str = ...,
                  low: float = ..., high: float = ...) -> Any: ...
    def set_limit_from_baseline(self, point: str, quantity: str = ..., band: str = ..., low: float = ...,
                                high: float = ...) -> Any: ...
    def limits(self, point: str = ...) -> list[dict[str, Any]]: ...
    def set_baseline(self, point: str, measurement: int) -> None: ...
    def rename_point(self, point: str, name: str) -> None: ...
    def exceptions(self) -> list[dict[str, Any]]: ...
