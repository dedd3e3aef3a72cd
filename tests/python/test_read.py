"""lumera.read against the C++ readers as lmr shows them: every file of the simulator's
recorder upload and of its route round trip, each number compared with lmr export's CSV (which
reads back to the same float) and the metadata with lmr inspect; damaged and foreign files."""

import datetime
import os
import pathlib

import numpy as np
import pytest

import lumera
from conftest import lmr_export, lmr_inspect, lmr_output, run_lmr


@pytest.fixture(scope="module")
def upload(tmp_path_factory):
    folder = tmp_path_factory.mktemp("upload")
    run_lmr("--sim", "recorder-upload", folder)
    return folder


@pytest.fixture(scope="module")
def route(tmp_path_factory):
    folder = tmp_path_factory.mktemp("route")
    run_lmr("--sim", "route-roundtrip", folder)
    return folder


def column(rows, i, dtype=np.float32):
    return np.array([r[i] for r in rows if r[i] != ""], dtype=dtype)


def test_every_kind_of_the_upload_is_read(upload, route):
    # upload.json is lmr's manifest of the upload, not a file of the instrument's.
    kinds = {lumera.read(p).kind for p in upload.rglob("*") if p.is_file() and p.name != "upload.json"}
    kinds |= {lumera.read(p).kind for p in route.iterdir()}
    assert kinds == {"ESP", "FDO", "ORB", "TRD", "VCT", "ODM", "LRF", "LRM"}


def dsf_files(upload, kind):
    return sorted(p for p in upload.rglob("*.DSF") if f" {kind} " in p.name)


@pytest.mark.parametrize("kind", ["ESP", "FDO"])
def test_spectra_and_waveforms_are_the_readers_values(upload, kind):
    paths = dsf_files(upload, kind)
    assert paths
    for path in paths:
        f = lumera.read(path)
        header, rows = lmr_export(path)
        summary = lmr_inspect(path)
        assert f.kind == kind and f.kind == summary["kind"]
        assert f.values.dtype == np.float32 and f.x.shape == f.values.shape
        np.testing.assert_array_equal(f.x, column(rows, 0))
        np.testing.assert_array_equal(f.values, column(rows, 1))
        assert f.index == summary["analysis"]
        assert f.variable == summary["quantity"]
        assert f.direction == summary["direction"]
        assert f.speed == summary["speed_rpm"]
        assert f.date == datetime.datetime.fromisoformat(summary["date"]).replace(
            tzinfo=datetime.timezone.utc)


def test_orbits_are_a_pair_of_channels_with_their_triggers(upload):
    (path,) = dsf_files(upload, "ORB")
    f = lumera.read(path)
    _, rows = lmr_export(path)
    one, two = f.channels
    np.testing.assert_array_equal(f.x, column(rows, 0))
    np.testing.assert_array_equal(one, column(rows, 1))
    np.testing.assert_array_equal(two, column(rows, 2))
    np.testing.assert_array_equal(f.trigger_times, column(rows, 3))
    assert len(f.trigger_times) > 0


def test_the_trend_is_its_curves(upload):
    path = upload / "Trend.DSF"
    f = lumera.read(path)
    header, rows = lmr_export(path)
    assert len(f.curves) == len(header) - 1 > 0
    for i, curve in enumerate(f.curves, start=1):
        np.testing.assert_array_equal(curve.values, column(rows, i))
        assert curve.name in header[i]
        assert f.points[curve.point].name in curve.name
    np.testing.assert_array_equal(f.curves[0].x, column(rows, 0)[: len(f.curves[0].x)])


@pytest.mark.parametrize("name", ["Bode1.DSF", "Bode2.DSF"])
def test_vectors_are_their_samples_and_validity(upload, name):
    f = lumera.read(upload / name)
    _, rows = lmr_export(upload / name)
    assert f.kind == "VCT" and f.values.shape == (len(rows), 3)
    np.testing.assert_array_equal(f.x, column(rows, 0))
    np.testing.assert_array_equal(f.valid, column(rows, 1, dtype=int) == 1)
    for i in range(3):
        np.testing.assert_array_equal(f.values[:, i], column(rows, 2 + i))


def test_ods_tests_are_their_measurements(upload):
    paths = sorted(upload.glob("*.ODM"))
    assert paths
    for path in paths:
        f = lumera.read(path)
        _, rows = lmr_export(path)
        summary = lmr_inspect(path)
        m = f.measurements
        np.testing.assert_array_equal(m["number"], column(rows, 0, dtype=np.int32))
        np.testing.assert_array_equal(m["code"], column(rows, 1, dtype=np.uint8))
        np.testing.assert_array_equal(m["value1"], column(rows, 2))
        np.testing.assert_array_equal(m["value2"], column(rows, 3))
        assert (f.title, f.speed, len(m)) == (summary["title"], summary["speed_rpm"],
                                              summary["measurements"])
        assert f.date.strftime("%Y-%m-%d %H:%M:%S") == summary["date"]


def test_route_files_are_their_records(route):
    lrf = lumera.read(route / "sample-route.lrf")
    summary = lmr_inspect(route / "sample-route.lrf")
    assert lrf.kind == "LRF"
    assert (len(lrf.routes), len(lrf.machines), len(lrf.points), len(lrf.analyses)) == (
        summary["routes"], summary["machines"], summary["points"], summary["analyses"])
    assert np.count_nonzero(lrf.analyses["kind"] == 0) == summary["analyses_esp"]
    assert np.count_nonzero(lrf.analyses["kind"] == 1) == summary["analyses_fdo"]
    assert lrf.points["raw"].shape == (len(lrf.points), 78)


def test_route_uploads_are_their_records_and_raw_values(route):
    path = route / "sample-route.lrm"
    lrm = lumera.read(path)
    summary = lmr_inspect(path)
    header, rows = lmr_export(path)
    assert lrm.kind == "LRM"
    assert np.count_nonzero(lrm.points["date"]) == summary["points_measured"]
    assert len(lrm.analyses) == len(lrm.values) == summary["analyses_uploaded"]
    assert [len(v) for v in lrm.values] == list(lrm.analyses["count"])
    raw = header.index("raw")
    np.testing.assert_array_equal(np.concatenate(lrm.values), column(rows, raw, dtype=np.int32))
    assert (lrm.esp_not_uploaded, lrm.fdo_not_uploaded, lrm.points_not_measured) == (
        summary["esp_not_uploaded"], summary["fdo_not_uploaded"], summary["points_not_measured"])


def damaged(tmp_path, source, cut):
    data = pathlib.Path(source).read_bytes()
    path = tmp_path / pathlib.Path(source).name
    path.write_bytes(data[:cut] if cut >= 0 else data[:cut] + bytes([data[cut] ^ 0xFF]))
    return path


@pytest.mark.parametrize("name, cut", [
    ("Trend.DSF", 100),       # cut short inside a block
    ("Bode1.DSF", 10),        # cut inside the file header
    ("Ensayo#1.ODM", -3),     # trailer altered
])
def test_a_damaged_file_raises_with_the_readers_offset(upload, tmp_path, name, cut):
    path = damaged(tmp_path, upload / name, cut)
    with pytest.raises(lumera.ReadError) as error:
        lumera.read(path)
    assert error.value.offset is not None and error.value.reason
    assert str(path) in str(error.value) and f"offset {error.value.offset}" in str(error.value)
    verify = lmr_output("verify", path)
    assert f"offset {error.value.offset}" in verify


def test_a_missing_or_foreign_file_raises(tmp_path):
    with pytest.raises(lumera.ReadError) as missing:
        lumera.read(tmp_path / "none.DSF")
    assert missing.value.offset is None
    foreign = tmp_path / "notes.txt"
    foreign.write_text("not a file of ours")
    with pytest.raises(lumera.ReadError):
        lumera.read(foreign)


def test_names_that_are_not_utf8_are_read_from_any_path_like(upload, tmp_path):
    folder = os.fsencode(tmp_path)
    named = folder + b"/Trend \xe9.DSF"
    with open(upload / "Trend.DSF", "rb") as source, open(named, "wb") as copy:
        copy.write(source.read())
    as_str = os.path.join(tmp_path, [n for n in os.listdir(tmp_path) if n.startswith("Trend ")][0])
    assert "\udce9" in as_str
    for path in (named, as_str, pathlib.Path(as_str)):
        assert lumera.read(path).kind == "TRD"
    # A damaged file named by bytes or by its str is a ReadError, its message decoded as the
    # name was (the byte as \udce9), its path as given.
    with open(named, "r+b") as cut:
        cut.truncate(100)
    for path in (named, as_str):
        with pytest.raises(lumera.ReadError) as error:
            lumera.read(path)
        assert error.value.path == path and error.value.offset is not None
        assert os.fsdecode(named) in str(error.value)


def test_the_version_is_the_librarys_as_lmr_shows_it():
    assert lumera.__version__ == run_lmr("--version").split()[1]
