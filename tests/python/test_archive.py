"""lumera.Archive: uploads of the simulator imported, trended, limited and listed."""

import subprocess

import numpy as np
import pytest

import lumera
from conftest import CHILD_ENV, Simulator, program


def recorder_upload(folder, date):
    sim = Simulator("--recorder", "builtin", "--clock-offset", "-864000")
    try:
        subprocess.run([program("LUMERA_TEST_LMR"), "--device", sim.device, "recorder-upload", str(folder),
                        "--date", date], check=True, capture_output=True, env={**CHILD_ENV, "TZ": "UTC"})
    finally:
        sim.stop()
    return folder


@pytest.fixture(scope="module")
def uploads(tmp_path_factory):
    base = tmp_path_factory.mktemp("uploads")
    return [recorder_upload(base / "one", "2024-05-06 10:00:00"),
            recorder_upload(base / "two", "2024-06-06 10:00:00")]


def test_import_trend_and_exceptions(tmp_path, uploads):
    archive = lumera.Archive(tmp_path / "plant.db")
    seen = []
    first = archive.import_upload(uploads[0], progress=lambda done, total, name: seen.append((done, total)))
    assert first["outcome"] == "imported" and first["measurements"] == 26
    assert seen[-1][0] == seen[-1][1] == len(seen)
    assert archive.import_upload(uploads[1])["outcome"] == "imported"
    again = archive.import_upload(uploads[0])
    assert again["outcome"] == "already imported" and again["measurements"] == 0

    points = {p["name"]: p for p in archive.points()}
    assert points["M01/P01H"]["measurements"] == 4 and points["M01/P01H"]["machine"] == "M01"

    dates, values = archive.trend("M01/P01H", "VEL")
    assert dates.dtype == np.dtype("datetime64[s]") and list(dates) == sorted(dates) and len(dates) == 2
    for k, folder in enumerate(uploads):
        spectrum = lumera.read(folder / "M01/P01H/M01 P01H ESP VEL - 001.DSF")
        assert values[k] == pytest.approx(np.sqrt(np.sum(spectrum.values.astype(np.float64) ** 2)), rel=1e-12)
        assert dates[k] == np.datetime64(spectrum.date.replace(tzinfo=None), "s")

    trend = archive.trend("M01/P01H", "VEL")
    archive.set_baseline("M01/P01H", trend.measurements[0])
    derived = archive.set_limit_from_baseline("M01/P01H", band="hz", low=0.0, high=1e6)
    assert derived["alert"] == pytest.approx(2.5 * values[0]) and derived["from_baseline"]
    with pytest.raises(ValueError, match="band is"):
        archive.set_limit("M01/P01H", "VEL", 1, 2, band="bark")
    archive.set_limit("M01/P01H", "VEL", alert=values[-1] / 4, danger=values[-1] / 2)
    archive.set_limit("M02/P01H", "VEL", alert=0.0, danger=1e9)
    listed = archive.exceptions()
    assert [e["point"] for e in listed] == ["M01/P01H", "M02/P01H"]
    assert listed[0]["severity"] == "danger" and listed[0]["date"].tzinfo is not None


def test_trend_as_a_data_frame(tmp_path, uploads):
    pd = pytest.importorskip("pandas")
    archive = lumera.Archive(tmp_path / "plant.db")
    for folder in uploads:
        archive.import_upload(folder)
    frame = archive.trend("M01/P01H", "VEL").to_frame()
    assert isinstance(frame.index, pd.DatetimeIndex) and str(frame.index.tz) == "UTC"
    assert len(frame) == 2 and frame.index.is_monotonic_increasing


def test_refusals_errors_and_an_aborted_import(tmp_path, uploads):
    archive = lumera.Archive(tmp_path / "plant.db")
    (tmp_path / "empty").mkdir()
    refused = archive.import_upload(tmp_path / "empty")
    assert refused["outcome"] == "refused" and "no upload manifest" in refused["reason"]
    with pytest.raises(lumera.ArchiveError, match="cannot open it"):
        lumera.Archive(tmp_path / "no-folder" / "plant.db")

    def stop(done, total, name):
        if done == 2:
            raise KeyboardInterrupt
    with pytest.raises(KeyboardInterrupt):
        archive.import_upload(uploads[0], progress=stop)
    assert archive.points() == [], "an import stopped midway leaves nothing"
    assert archive.import_upload(uploads[0])["outcome"] == "imported"
