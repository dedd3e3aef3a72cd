"""lumera.Instrument: an instrument the library opens for this object alone."""

import atexit
import datetime
import os
import threading
import weakref

from . import _lumera
from ._errors import DeviceError, JobError

# The Instruments open now, which the interpreter's exit closes.
_open = weakref.WeakSet()
_open_lock = threading.Lock()

# How long the interpreter's exit waits for a cancelled job to end.
_EXIT_WAIT_SECONDS = 60.0

# The results of Open that say why the device could not be opened, by the device error's name.
_DEVICE_RESULTS = {"DeviceNotPresent", "PermissionDenied", "DeviceBusy", "NotATerminal",
                   "DeviceFailed"}


@atexit.register
def _at_exit():
    """At the interpreter's exit, after it joined its threads (or gave up on them, as Ctrl-C in
    join() makes it do): the jobs still running in other threads are cancelled and their end
    awaited, then every open Instrument is closed, so that no thread of the library is inside
    the interpreter while it finalizes."""
    _lumera.shutdown(_EXIT_WAIT_SECONDS)
    with _open_lock:
        instruments = list(_open)
    for instrument in instruments:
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
    """A datetime as the local calendar fields of a replacement date: a naive datetime as it
    stands (local time), an aware one converted to local time."""
    if date is None:
        date = datetime.datetime.now()
    elif not isinstance(date, datetime.datetime):
        raise TypeError("date must be a datetime.datetime or None")
    elif date.tzinfo is not None:
        date = date.astimezone()
    return (date.year, date.month, date.day, date.hour, date.minute, date.second)


def devices():
    """The USB serial bridges present (none is opened), in the order Instrument() without a
    device takes them: a dict each, with the keys and values of ``lmr devices --json`` (path,
    by_id, vendor_id, product_id, serial, product, manufacturer, can_open, problem,
    problem_text, held, held_by, latency_timer_ms; None where it prints null)."""
    return _lumera.devices()


_ROUTE_COUNTS = ("points", "points_not_measured", "esp", "esp_not_measured", "fdo",
                 "fdo_not_measured")


class Instrument:
    """The connected instrument, opened on ``device`` (a serial device path such as
    "/dev/ttyUSB0", a /dev/serial/by-id link, or "serial:NUMBER"; None: the device the
    LUMERA_DEVICE environment variable names, else the first FTDI bridge). Waits up to
    ``timeout`` seconds for the instrument to answer; a device that cannot be opened (not
    present, permission denied, a folder, held by another process) raises DeviceError at once,
    with the reason and its remedy.

    Each Instrument has its own connection: one can be closed and another opened in the same
    interpreter, and several may be open at once, each on its own device. Use it as a context
    manager, or call close(); once closed, its methods raise RuntimeError.

    Jobs (route_download, route_upload, recorder_upload) block until they end, with the GIL
    released; ``progress(percent)`` is called on the library's job thread with the GIL held.
    Ctrl-C (KeyboardInterrupt) cancels the running job, waits for its end and is raised then;
    an exception from ``progress`` does the same. A job that ends otherwise than OK raises
    JobError with the result's name. One job runs at a time: another one meanwhile raises
    JobError with "Busy".
    """

    def __init__(self, device=None, timeout=10.0):
        self._native = _lumera.NativeInstrument()
        self._closed = True
        self._jobs = threading.Lock()
        where = os.fspath(device) if device is not None else ""
        result = self._native.open(where, float(timeout))
        if result in _DEVICE_RESULTS:
            status = self._native.status()
            raise DeviceError(status["device_error"], status["device_error_text"])
        if result == "NoAnswer":
            raise ConnectionError("no instrument answered on %s within %g s"
                                  % (where or "the default device", timeout))
        if result != "OK":
            raise ConnectionError("the instrument could not be opened: %s" % result)
        self._closed = False
        with _open_lock:
            _open.add(self)

    def close(self):
        """Cancels a running job and waits for its end, then disconnects and closes the
        device. A second close does nothing."""
        if self._closed:
            return
        self._closed = True
        with _open_lock:
            _open.discard(self)
        self._native.close()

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
        """True while the instrument answers (False once closed)."""
        return not self._closed and self._native.status()["connected"]

    def status(self):
        """Identity, battery (the instrument's own units) and clock (a UTC datetime); with
        "connected", "device" (the device opened), "latency_timer_ms" (-1 when not known),
        "device_error" ("None", or why the last opening failed) and "device_error_text"."""
        self._check_open()
        status = self._native.status()
        status["clock"] = datetime.datetime(*status["clock"], tzinfo=datetime.timezone.utc)
        return status

    def set_clock(self):
        """Sets the instrument's clock to the computer's UTC time."""
        self._check_open()
        result = self._native.set_clock()
        if result != "OK":
            raise JobError("set_clock", result)

    def start_trace(self, path):
        """Writes one line per transaction into the file ``path`` (created, or a regular file
        replaced) until stop_trace or close. OSError with the reason when it cannot."""
        self._check_open()
        result, why = self._native.start_trace(os.fspath(path))
        if result != "OK":
            raise OSError(why or result)

    def stop_trace(self):
        """Stops the trace; OSError when a line could not be written whole."""
        self._check_open()
        if self._native.stop_trace() != "OK":
            raise OSError("the trace could not be written whole")

    # ---- jobs ----

    def _run(self, job, path, progress, date=None):
        self._check_open()
        if progress is not None and not callable(progress):
            raise TypeError("progress must be callable or None")
        if not self._jobs.acquire(blocking=False):
            raise JobError(job, "Busy")
        try:
            return self._native.run(job, os.fspath(path), progress, date)
        finally:
            self._jobs.release()

    def route_download(self, path, progress=None):
        """Sends the route file at ``path`` to the instrument."""
        outcome = self._run("route_download", path, progress)
        if outcome["result"] != "OK":
            raise JobError("route_download", outcome["result"])

    def route_upload(self, path, date=None, progress=None):
        """Brings the route with its measurements back into the route upload file ``path``.

        ``date`` (a datetime; naive means local time; None: now) replaces the measured dates
        when the instrument's clock is more than a day off; a date the route upload file cannot
        hold (before 2000-01-01 00:00:01 or after 2136-02-07 06:28:15 UTC) raises ValueError
        before anything starts. Returns the counts: points,
        points_not_measured, esp, esp_not_measured, fdo, fdo_not_measured, result, and clock_off
        (True when the instrument's clock was more than a day off and ``date`` was used)."""
        fields = _storable_fields("route_upload", date)
        outcome = self._run("route_upload", path, progress, fields)
        counts = {name: outcome[name] for name in _ROUTE_COUNTS}
        counts["result"] = outcome["result"]
        counts["clock_off"] = outcome["clock_off"]
        if counts["result"] != "OK":
            raise JobError("route_upload", counts["result"], counts)
        return counts

    def recorder_upload(self, folder, date=None, progress=None):
        """Brings the recorder into DSF and ODM files under ``folder`` (created when missing).

        ``date`` as for route_upload; the recorder upload's files hold 2000-01-01 00:00:00 to
        2106-02-07 06:28:15 UTC. Returns {"result", "files", "failed", "written"}: the result's
        name ("OK", or "FdrEmpty" when the recorder held nothing), the files attempted, those
        that could not be written, and each file written whole as (path, size in bytes), in the
        order written, and "clock_off" as for route_upload. Any other result raises JobError."""
        self._check_open()  # before the folder is made
        folder = os.fspath(folder)
        fields = _storable_fields("recorder_upload", date)
        os.makedirs(folder, exist_ok=True)
        outcome = self._run("recorder_upload", folder, progress, fields)
        outcome = {name: outcome[name] for name in ("result", "files", "failed", "written", "clock_off")}
        if outcome["result"] not in ("OK", "FdrEmpty"):
            raise JobError("recorder_upload", outcome["result"], outcome)
        return outcome

    def recorder_test(self):
        """Whether the recorder holds anything: "OK" when it does, "FdrEmpty" when not."""
        self._check_open()
        result = self._native.recorder_test()
        if result not in ("OK", "FdrEmpty"):
            raise JobError("recorder_test", result)
        return result

    def recorder_erase(self):
        """Erases the recorder (and sets the instrument's clock)."""
        self._check_open()
        result = self._native.recorder_erase()
        if result != "OK":
            raise JobError("recorder_erase", result)
