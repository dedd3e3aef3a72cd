"""lumera.Instrument on lmr-sim: a route round trip (the simulator measures what it is sent)
and the errors of a route download, each a JobError with the result's name."""

import datetime

import numpy as np
import pytest

import lumera
from conftest import Simulator, lmr_output, run_lmr


@pytest.fixture(scope="module")
def lmr():
    sim = Simulator()
    try:
        with lumera.Instrument(sim.device) as instrument:
            yield instrument
    finally:
        sim.stop()


def test_a_route_round_trip(lmr, tmp_path):
    route = tmp_path / "route.lrf"
    run_lmr("sample-route", route)
    down = []
    assert lmr.route_download(route, progress=down.append) is None
    assert down and down[-1] == 100

    counts = lmr.route_upload(tmp_path / "route.lrm")
    sent, back = lumera.read(route), lumera.read(tmp_path / "route.lrm")
    assert counts["result"] == "OK"
    assert counts["points"] == len(sent.points) == len(back.points)
    assert counts["points_not_measured"] == back.points_not_measured
    assert counts["points"] - counts["points_not_measured"] == np.count_nonzero(back.points["date"])
    assert counts["esp"] == np.count_nonzero(sent.analyses["kind"] == 0)
    assert counts["fdo"] == np.count_nonzero(sent.analyses["kind"] == 1)
    assert counts["esp_not_measured"] + counts["fdo_not_measured"] > 0  # the simulator skips some
    uploaded = counts["esp"] + counts["fdo"] - counts["esp_not_measured"] - counts["fdo_not_measured"]
    assert len(back.values) == uploaded


@pytest.mark.parametrize("make, result", [
    (lambda d: d / "missing.lrf", "FileErr"),
    (lambda d: (d / "notes.lrf").write_text("not a route file") and d / "notes.lrf", "FileTypeErr"),
])
def test_a_failed_download_raises_its_result(lmr, tmp_path, make, result):
    with pytest.raises(lumera.JobError) as error:
        lmr.route_download(make(tmp_path))
    assert error.value.result == result and result in str(error.value)


def test_an_upload_into_a_missing_folder_raises_file_err(lmr, tmp_path):
    with pytest.raises(lumera.JobError) as error:
        lmr.route_upload(tmp_path / "no" / "such" / "folder.lrm")
    assert error.value.result == "FileErr"
    assert error.value.details["result"] == "FileErr"


def test_arguments_are_checked_before_any_job(lmr, tmp_path):
    with pytest.raises(TypeError):
        lmr.route_upload(tmp_path / "x.lrm", date="2024-05-06")
    with pytest.raises(TypeError):
        lmr.route_download(tmp_path / "x.lrf", progress=42)


@pytest.mark.parametrize("date", [datetime.datetime(1999, 12, 31, 23, 0),
                                  datetime.datetime(2000, 1, 1, 0, 0),  # 0 marks "not measured"
                                  datetime.datetime(2137, 1, 1)])
def test_a_date_the_file_cannot_hold_is_refused_as_lmr_refuses_it(lmr, tmp_path, date):
    upload = tmp_path / "route.lrm"
    with pytest.raises(ValueError) as error:
        lmr.route_upload(upload, date=date)
    text = date.strftime("%Y-%m-%d %H:%M:%S")
    assert f"lmr: --date {error.value}" in lmr_output("route-upload", upload, "--date", text)
    assert "the route upload file holds only dates from 2000-01-01 00:00:01" in str(error.value)
    assert not upload.exists()
