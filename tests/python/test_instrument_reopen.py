"""Instruments one after the other in one interpreter, against one lmr-sim process: each opens
and closes its own connection, a recorder upload in two of them writes the same files, and a
closed Instrument refuses its jobs."""

import pathlib

import pytest

import lumera
from conftest import Simulator


@pytest.fixture
def sim():
    s = Simulator("--recorder", "builtin")
    yield s
    s.stop()


def tree(folder):
    """Every file under folder, by its path below it, with its bytes."""
    return {p.relative_to(folder): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


def written(outcome, folder):
    """The outcome's files, by their path below folder, with their sizes."""
    return {pathlib.Path(path).relative_to(folder): size for path, size in outcome["written"]}


def test_close_and_reopen_in_one_interpreter_uploads_twice_alike(sim, tmp_path):
    one, two = tmp_path / "one", tmp_path / "two"
    with lumera.Instrument(sim.device) as first:
        first_outcome = first.recorder_upload(one)
    with lumera.Instrument(sim.device) as between:
        assert between.status()["hardware_name"] == "LMR-SIM"
    with lumera.Instrument(sim.device) as second:
        second_outcome = second.recorder_upload(two)

    assert first_outcome["result"] == second_outcome["result"] == "OK"
    assert first_outcome["failed"] == second_outcome["failed"] == 0
    files = tree(one)
    assert len(files) == first_outcome["files"] > 0
    assert tree(two) == files
    assert written(first_outcome, one) == written(second_outcome, two) == {
        path: len(data) for path, data in files.items()}


def test_a_closed_instrument_refuses_its_calls_and_closes_once(sim, tmp_path):
    instrument = lumera.Instrument(sim.device)
    instrument.close()
    instrument.close()  # nothing more
    assert not instrument.connected
    for call in (lambda: instrument.recorder_upload(tmp_path / "upload"), instrument.status,
                 instrument.recorder_test, lambda: instrument.route_download(tmp_path / "r.lrf")):
        with pytest.raises(RuntimeError, match="the Instrument is closed"):
            call()
    assert not (tmp_path / "upload").exists()
    # The device is free again.
    with lumera.Instrument(sim.device) as again:
        assert again.recorder_test() == "OK"
