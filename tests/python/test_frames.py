"""to_frame() of each kind of file, on the simulator's recorder upload and route round trip: the
frame holds the file's arrays under the index its kind has (dates as UTC datetimes where the file
has dates), and without pandas it says what to install."""

import datetime
import sys

import numpy as np
import pytest

import lumera
from conftest import run_lmr

pd = pytest.importorskip("pandas", reason="to_frame needs pandas (Debian: python3-pandas)")


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    upload = tmp_path_factory.mktemp("upload")
    route = tmp_path_factory.mktemp("route")
    run_lmr("--sim", "recorder-upload", upload)
    run_lmr("--sim", "route-roundtrip", route)
    found = {}
    for path in sorted([*upload.rglob("*"), *route.iterdir()]):
        if path.is_file() and path.name != "upload.json":
            f = lumera.read(path)
            found.setdefault(f.kind, []).append(f)
    return found


@pytest.mark.parametrize("kind, index, column", [("ESP", "frequency", "value"), ("FDO", "time", "value")])
def test_spectra_and_waveforms_are_one_column_over_their_x(files, kind, index, column):
    for f in files[kind]:
        frame = f.to_frame()
        assert frame.index.name == index and list(frame.columns) == [column]
        np.testing.assert_array_equal(frame.index.to_numpy(), f.x)
        np.testing.assert_array_equal(frame[column].to_numpy(), f.values)
        assert frame.attrs["kind"] == kind and frame.attrs["point"] == f.point


def test_orbits_and_vectors_keep_every_channel(files):
    (orbit,) = files["ORB"]
    frame = orbit.to_frame()
    for i, channel in enumerate(orbit.channels, 1):
        np.testing.assert_array_equal(frame[f"channel{i}"].to_numpy()[:len(channel)], channel)
    np.testing.assert_array_equal(frame.attrs["trigger_times"], orbit.trigger_times)
    for vector in files["VCT"]:
        frame = vector.to_frame()
        np.testing.assert_array_equal(frame["valid"].to_numpy(), vector.valid)
        np.testing.assert_array_equal(frame[["value1", "value2", "value3"]].to_numpy(), vector.values)


def test_a_trend_is_a_column_per_curve_over_utc_dates(files):
    (trend,) = files["TRD"]
    assert trend.date is not None and trend.curves
    frame = trend.to_frame()
    assert frame.index.name == "date" and str(frame.index.tz) == "UTC"
    assert frame.index.is_monotonic_increasing
    assert list(frame.columns) == [c.name for c in trend.curves]
    assert frame.index[0] == pd.Timestamp(trend.date)
    for c in trend.curves:
        column = frame[c.name].dropna()
        np.testing.assert_array_equal(column.to_numpy(), c.values)
        expected = pd.Timestamp(trend.date) + pd.to_timedelta(c.x.astype(np.float64), unit="s")
        assert (column.index == expected).all()


def test_a_trend_without_a_calendar_date_is_indexed_by_time(files):
    (trend,) = files["TRD"]
    undated = type(trend)(**{**vars(trend), "date": None})
    frame = undated.to_frame()
    assert frame.index.name == "time" and frame.index[0] == pd.Timedelta(0)


def test_a_route_upload_is_a_row_per_analysis_at_its_date(files):
    (upload,) = files["LRM"]
    frame = upload.to_frame()
    assert len(frame) == len(upload.analyses) > 0
    assert frame.index.name == "date" and str(frame.index.tz) == "UTC"
    epoch = datetime.datetime(2000, 1, 1, tzinfo=datetime.timezone.utc)
    for (date, row), record, values in zip(frame.iterrows(), upload.analyses, upload.values):
        if record["date"]:
            assert date == epoch + datetime.timedelta(seconds=int(record["date"]))
        else:
            assert date is pd.NaT
        assert row["kind"] == {0: "ESP", 1: "FDO"}[int(record["kind"])]
        assert row["count"] == record["count"] and row["values"] is values


def test_an_ods_test_is_a_row_per_measurement(files):
    for test in files["ODM"]:
        frame = test.to_frame()
        m = test.measurements
        assert frame.index.name == "number" and list(frame.index) == list(m["number"])
        np.testing.assert_array_equal(frame["value1"].to_numpy(), m["value1"])
        np.testing.assert_array_equal(frame["code"].to_numpy(), m["code"])
        assert frame.attrs["date"] == test.date


def test_without_pandas_to_frame_says_what_to_install(files, monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)  # what an absent package gives import
    for kind in ("ESP", "FDO", "ORB", "TRD", "VCT", "ODM", "LRM"):
        with pytest.raises(ImportError, match="needs pandas.*python3-pandas"):
            files[kind][0].to_frame()
    assert not hasattr(files["LRF"][0], "to_frame")
