"""lumera.Instrument on lmr-sim with the built-in recorder: status, the recorder upload with
its progress on the job thread and the files it wrote, a second Instrument on the held device,
then the recorder test and erase. One Instrument for the module."""

import datetime
import pathlib
import threading

import pytest

import lumera
from conftest import Simulator, lmr_output, run_lmr


@pytest.fixture(scope="module")
def sim():
    s = Simulator("--recorder", "builtin")
    yield s
    s.stop()


@pytest.fixture(scope="module")
def lmr(sim):
    with lumera.Instrument(sim.device) as instrument:
        yield instrument


def test_status_is_the_instruments_identity_battery_and_clock(lmr):
    status = lmr.status()
    assert status["hardware_name"] == "LMR-SIM" and status["firmware_name"] == "SIMFW"
    assert status["serial_number"] > 0 and status["firmware_version"] >= 30
    assert status["battery_charge"] > 0 and status["battery_voltage"] > 0
    now = datetime.datetime.now(datetime.timezone.utc)
    assert abs(status["clock"] - now) < datetime.timedelta(minutes=5)
    assert status["connected"] and status["device_error"] == "None" and status["device_error_text"] == ""
    assert status["latency_timer_ms"] == -1  # a pseudo-terminal shows none
    lmr.set_clock()


def test_a_second_instrument_on_the_held_device_is_told_busy(lmr, sim):
    with pytest.raises(lumera.DeviceError) as error:
        lumera.Instrument(sim.device)
    assert error.value.reason == "Busy" and "in use by another process" in str(error.value)
    assert lmr.connected


def test_the_recorder_upload_writes_the_files_lmr_writes(lmr, tmp_path):
    calls = []

    def progress(percent):
        calls.append((percent, threading.get_ident()))

    outcome = lmr.recorder_upload(tmp_path / "upload", progress=progress)
    assert outcome["result"] == "OK" and outcome["failed"] == 0

    written = sorted(p.relative_to(tmp_path / "upload") for p in (tmp_path / "upload").rglob("*")
                     if p.is_file())
    assert outcome["files"] == len(written) > 0
    # The outcome lists what was written, as it lies in the folder.
    listed = {pathlib.Path(path).relative_to(tmp_path / "upload"): size for path, size in outcome["written"]}
    assert listed == {p: (tmp_path / "upload" / p).stat().st_size for p in written}
    run_lmr("--sim", "recorder-upload", tmp_path / "reference")
    # lmr adds its upload manifest, upload.json, to the files the library writes.
    reference = sorted(p.relative_to(tmp_path / "reference")
                       for p in (tmp_path / "reference").rglob("*") if p.is_file() and p.name != "upload.json")
    assert written == reference
    for path in written:
        assert lumera.read(tmp_path / "upload" / path).kind

    percents = [p for p, _ in calls]
    assert percents == sorted(percents) and percents[-1] == 100
    assert {t for _, t in calls} != {threading.get_ident()}  # the job thread's calls


def test_an_exception_from_progress_cancels_the_job_and_is_raised(lmr, tmp_path):
    def progress(percent):
        raise ValueError("stop here")

    with pytest.raises(ValueError, match="stop here"):
        lmr.recorder_upload(tmp_path, progress=progress)
    assert lmr._native.last_result == "Cancel"


def test_a_trace_has_a_line_per_transaction_and_says_why_it_cannot_start(lmr, tmp_path):
    trace = tmp_path / "link.trace"
    lmr.start_trace(trace)
    lmr.set_clock()
    lmr.stop_trace()
    assert trace.read_text().strip()
    with pytest.raises(OSError) as error:
        lmr.start_trace(tmp_path / "no" / "such" / "link.trace")
    assert str(error.value)


def test_the_recorder_test_and_erase(lmr):
    assert lmr.recorder_test() == "OK"
    lmr.recorder_erase()
    assert lmr.recorder_test() == "FdrEmpty"


@pytest.mark.parametrize("date", [datetime.datetime(1990, 1, 1), datetime.datetime(2107, 1, 1)])
def test_a_date_the_files_cannot_hold_is_refused_as_lmr_refuses_it(lmr, tmp_path, date):
    folder = tmp_path / "upload"
    with pytest.raises(ValueError) as error:
        lmr.recorder_upload(folder, date=date)
    text = date.strftime("%Y-%m-%d %H:%M:%S")
    assert f"lmr: --date {error.value}" in lmr_output("recorder-upload", folder, "--date", text)
    assert "the recorder upload's files hold only dates from 2000-01-01 00:00:00" in str(error.value)
    assert not folder.exists()
