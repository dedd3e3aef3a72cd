"""lumera.Instrument: the instrument through the library's process-wide service."""

import atexit
import datetime
import os
import threading
import time

from . import _lumera
from ._errors import DeviceError, JobError

_lock = threading.Lock()
_state = {"open": False, "used": False, "instrument": None}

# How long the interpreter's exit waits for a cancelled job to end.
_EXIT_WAIT_SECONDS = 60.0


@atexit.register
def _at_exit():
    """At the interpreter's exit, after it joined its threads (or gave up on them, as Ctrl-C in
    join() makes it do): the jobs still running in other threads are cancelled and their end
    awaited, then the open Instrument is closed, so that no thread of the library is inside the
    interpreter while it finalizes."""
    _lumera.shutdown(_EXIT_WAIT_SECONDS)
    instrument = _state["instrument"]
    if instrument is not None:
        instrument.close()


def _storable_fields(job, date):
    """The local calendar fields of ``date`` for ``job``'s replacement date; ValueError, with
    the same words as lmr's --date, when that upload's files cannot hold it."""
    fields = _local_fields(date)
    why = _lumera.upload_date_refusal(job, *fields)
    if why:
        raise ValueError(why)
    return fields


def _local_fields(date):
    """A datetime as the local calendar fields the service's replacement date takes: a naive
    datetime as it stands (local time), an aware one converted to local time."""
    if date is None:
        date = datetime.datetime.now()
    elif not isinstance(date, datetime.datetime):
        raise TypeError("date must be a datetime.datetime or None")
    elif date.tzinfo is not None:
        date = date.astimezone()
    return (date.year, date.month, date.day, date.hour, date.minute, date.second)


class Instrument:
    """The connected instrument, opened on ``device`` (a serial device path such as
    "/dev/ttyUSB0"; None: the LUMERA_DEVICE environment variable when set, else the first FTDI
    bridge). Waits up to ``timeout`` seconds for the instrument to answer; a device that cannot
    be opened (not present, permission denied, a folder, held by another process) raises
    DeviceError at once, with the reason and its remedy.

    The library's service is process-wide and starts once per process, so one Instrument can
    be opened per process: a second one, while the first is open or after it was closed,
    raises RuntimeError. Use it as a context manager, or call close().

    Jobs (route_download, route_upload, recorder_upload) block until they end, with the GIL
    released; ``progress(percent)`` is called on the library's job thread with the GIL held.
    Ctrl-C (KeyboardInterrupt) cancels the running job, waits for its end and is raised then;
    an exception from ``progress`` does the same. A job that ends otherwise than OK raises
    JobError with the result's name.
    """

    def __init__(self, device=None, timeout=10.0):
        with _lock:
            if _state["open"]:
                raise RuntimeError("an Instrument is already open in this process")
            if _state["used"]:
                raise RuntimeError("the service runs once per process: an Instrument was "
                                   "already opened and closed in this one")
            _state["open"] = _state["used"] = True
        self._closed = False
        self._jobs = threading.Lock()
        where = os.fspath(device) if device is not None else ""
        _lumera.set_device_path(where or os.environ.get("LUMERA_DEVICE", ""))
        _state["instrument"] = self
        _lumera.init()
        deadline = time.monotonic() + timeout
        while not _lumera.connected():
            # Waiting would not change a device that cannot be opened, and "no answer" would
            # send the user looking in the wrong place.
            reason = _lumera.device_error()
            if reason != "None":
                text = _lumera.device_error_text()
                self.close()
                raise DeviceError(reason, text)
            if time.monotonic() >= deadline:
                self.close()
                raise ConnectionError("no instrument answered on %s within %g s"
                                      % (where or "the first FTDI device", timeout))
            time.sleep(0.01)

    def close(self):
        """Disconnects and ends the service's connection thread (a running job runs on)."""
        if self._closed:
            return
        self._closed = True
        _lumera.end()
        _lumera.wait_ended(10000)
        with _lock:
            _state["open"] = False
            _state["instrument"] = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _check_open(self):
        if self._closed:
            raise RuntimeError("the Instrument is closed")

    # ---- device state ----

    @property
    def connected(self):
        return bool(_lumera.connected())

    def status(self):
        """Identity, battery (the instrument's own units) and clock (a UTC datetime)."""
        self._check_open()
        ident = _lumera.ident() or {"hardware_name": "", "hardware_version": 0,
                                    "firmware_name": "", "firmware_version": 0,
                                    "serial_number": 0}
        charge, voltage = _lumera.battery()
        status = dict(ident)
        status["battery_charge"] = charge
        status["battery_voltage"] = voltage
        status["clock"] = datetime.datetime(*_lumera.clock(), tzinfo=datetime.timezone.utc)
        return status

    def set_clock(self):
        """Sets the instrument's clock to the computer's UTC time."""
        self._check_open()
        if not _lumera.set_clock():
            raise JobError("set_clock", "ComErr")

    # ---- jobs ----

    def _run(self, job, path, progress):
        self._check_open()
        if progress is not None and not callable(progress):
            raise TypeError("progress must be callable or None")
        if not self._jobs.acquire(blocking=False):
            raise JobError(job, "Busy")
        try:
            result = _lumera.run_job(job, os.fspath(path), progress)
        finally:
            self._jobs.release()
        return "Busy" if result is None else result

    def route_download(self, path, progress=None):
        """Sends the route file at ``path`` to the instrument."""
        result = self._run("route_download", path, progress)
        if result != "OK":
            raise JobError("route_download", result)

    def route_upload(self, path, date=None, progress=None):
        """Brings the route with its measurements back into the route upload file ``path``.

        ``date`` (a datetime; naive means local time; None: now) replaces the measured dates
        when the instrument's clock is more than a day off; a date the route upload file cannot
        hold (before 2000-01-01 00:00:01 or after 2136-02-07 06:28:15 UTC) raises ValueError
        before anything starts. Returns the counts: points,
        points_not_measured, esp, esp_not_measured, fdo, fdo_not_measured, and result."""
        _lumera.set_upload_date(*_storable_fields("route_upload", date))
        result = self._run("route_upload", path, progress)
        counts = dict(_lumera.route_counts(), result=result)
        if result != "OK":
            raise JobError("route_upload", result, counts)
        return counts

    def recorder_upload(self, folder, date=None, progress=None):
        """Brings the recorder into DSF and ODM files under ``folder`` (created when missing).

        ``date`` as for route_upload; the recorder upload's files hold 2000-01-01 00:00:00 to
        2106-02-07 06:28:15 UTC. Returns {"result", "files", "failed"}: the result's name
        ("OK", or "FdrEmpty" when the recorder held nothing), the files attempted and those
        that could not be written. Any other result raises JobError."""
        folder = os.fspath(folder)
        fields = _storable_fields("recorder_upload", date)
        os.makedirs(folder, exist_ok=True)
        _lumera.set_upload_date(*fields)
        result = self._run("recorder_upload", folder, progress)
        files, failed = _lumera.recorder_counts()
        outcome = {"result": result, "files": files, "failed": failed}
        if result not in ("OK", "FdrEmpty"):
            raise JobError("recorder_upload", result, outcome)
        return outcome

    def recorder_test(self):
        """Whether the recorder holds anything: "OK" when it does, "FdrEmpty" when not."""
        self._check_open()
        result = _lumera.recorder_test()
        if result not in ("OK", "FdrEmpty"):
            raise JobError("recorder_test", result)
        return result

    def recorder_erase(self):
        """Erases the recorder (and sets the instrument's clock)."""
        self._check_open()
        result = _lumera.recorder_erase()
        if result != "OK":
            raise JobError("recorder_erase", result)
