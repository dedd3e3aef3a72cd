"""lumera.export and lumera.verify against lmr export and lmr verify, and the C interface's
lumera_export and lumera_verify (through ctypes) against both: the same bytes, the same
findings, on the files of the simulator's recorder upload."""

import ctypes
import os
import shutil

import pytest

import lumera
from conftest import lmr_output, program, run_lmr

FORMATS = ["csv", "uff", "uff58b", "wav", "wav16"]
C_FORMAT = {"csv": 0, "uff": 1, "uff58b": 2, "wav": 3, "wav16": 4}
VERIFY_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p)


@pytest.fixture(scope="module")
def upload(tmp_path_factory):
    folder = tmp_path_factory.mktemp("upload")
    run_lmr("--sim", "recorder-upload", folder)
    return folder


@pytest.fixture(scope="module")
def c_files():
    """liblumera-files as built beside lmr, with the signatures of lumera.h."""
    library = ctypes.CDLL(os.path.join(os.path.dirname(program("LUMERA_TEST_LMR")), "liblumera-files.so"))
    library.lumera_export.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
    library.lumera_export.restype = ctypes.c_int
    library.lumera_verify.argtypes = [ctypes.c_char_p, ctypes.c_int, VERIFY_CALLBACK, ctypes.c_void_p]
    library.lumera_verify.restype = ctypes.c_int
    return library


def c_export(library, path, format, out):
    error = ctypes.create_string_buffer(512)
    ok = library.lumera_export(os.fsencode(path), C_FORMAT[format], os.fsencode(out), error, len(error))
    return ok, error.value.decode()


@pytest.mark.parametrize("name", ["Trend.DSF", "Bode1.DSF", "Ensayo#1.ODM", "waveform"])
@pytest.mark.parametrize("format", FORMATS)
def test_python_and_c_export_the_bytes_of_lmr_export(upload, tmp_path, c_files, name, format):
    path = next(upload.rglob("* FDO *.DSF")) if name == "waveform" else upload / name
    by_lmr = lmr_output("export", path, "--format", format, "-o", tmp_path / "lmr")
    if not (tmp_path / "lmr").exists():  # a kind the format cannot hold: the same refusal
        assert "lmr export:" in by_lmr
        with pytest.raises(ValueError):
            lumera.export(path, format, tmp_path / "py")
        ok, why = c_export(c_files, path, format, tmp_path / "c")
        assert ok == 0 and why and not (tmp_path / "c").exists()
        return
    expected = (tmp_path / "lmr").read_bytes()
    assert lumera.export(path, format) == expected
    assert lumera.export(path, format, tmp_path / "py") is None
    assert (tmp_path / "py").read_bytes() == expected
    lumera.read(path).export(format, tmp_path / "method")
    assert (tmp_path / "method").read_bytes() == expected
    assert c_export(c_files, path, format, tmp_path / "c") == (1, "")
    assert (tmp_path / "c").read_bytes() == expected


def test_a_folder_exports_as_lmr_exports_it(upload, tmp_path, c_files):
    counts = lmr_output("export", upload, "--format", "uff", "-o", tmp_path / "lmr")
    done = lumera.export(upload, "uff", tmp_path / "py")
    assert f"{done['written']} written, {done['skipped']} skipped, {done['failed']} failed" in counts
    assert done["written"] > 0 and done["failed"] == 0
    assert c_export(c_files, upload, "uff", tmp_path / "c")[0] == 1
    for made in (tmp_path / "lmr").rglob("*.unv"):
        relative = made.relative_to(tmp_path / "lmr")
        assert (tmp_path / "py" / relative).read_bytes() == made.read_bytes()
        assert (tmp_path / "c" / relative).read_bytes() == made.read_bytes()


def test_export_failures_raise(upload, tmp_path):
    with pytest.raises(lumera.ReadError):
        lumera.export(tmp_path / "none.DSF", "csv")
    with pytest.raises(ValueError):
        lumera.export(upload / "Trend.DSF", "mp3")
    with pytest.raises(OSError):
        lumera.export(upload / "Trend.DSF", "csv", tmp_path / "no" / "such" / "folder.csv")
    os.symlink(tmp_path / "victim", tmp_path / "link.csv")
    with pytest.raises(OSError):
        lumera.export(upload / "Trend.DSF", "csv", tmp_path / "link.csv")
    assert not (tmp_path / "victim").exists()


def test_verify_finds_what_lmr_verify_finds(upload, tmp_path, c_files):
    copy = tmp_path / "copy"
    shutil.copytree(upload, copy)
    for folder, status in ((copy, 0), (None, 1)):
        if folder is None:  # a file cut short: BAD, and the upload incomplete
            trend = copy / "Trend.DSF"
            trend.write_bytes(trend.read_bytes()[:-1])
            folder = copy
        listed = run_lmr_lines("verify", folder)
        findings = lumera.verify(folder)
        assert [f.line for f in findings] == listed
        assert all(f.status == f.line.split()[0] for f in findings)
        assert any(f.status == "BAD" for f in findings) == (status == 1)
        seen = []
        bad = c_files.lumera_verify(os.fsencode(folder), 1,
                                    VERIFY_CALLBACK(lambda s, p, line, user: seen.append(line.decode())), None)
        assert seen == listed and bad == sum(f.status == "BAD" for f in findings)
    assert all(f.status != "BAD" for f in lumera.verify(copy / "Bode1.DSF", manifest=False))


def run_lmr_lines(*args):
    return [line for line in lmr_output(*args).splitlines() if not line.startswith("lmr verify:")]
