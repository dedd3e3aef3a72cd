"""The wheel the build packs, as a user takes it: pip installs it offline into a fresh
`python -m venv --system-site-packages`, whose Python imports lumera from the venv (its module
loading the libraries the wheel carries, not the build tree's), knows its version, reads a file
of the simulator's upload, and pip uninstalls it leaving nothing behind."""

import os
import pathlib
import subprocess
import sys

import pytest

from conftest import CHILD_ENV, run_lmr

WHEEL = os.environ.get("LUMERA_TEST_WHEEL", "")

CHECK = r"""
import importlib.metadata, pathlib, sys
import lumera
venv = pathlib.Path(sys.prefix).resolve()
assert pathlib.Path(lumera.__file__).resolve().is_relative_to(venv), lumera.__file__
assert importlib.metadata.version("lumera") == lumera.__version__
spectrum = lumera.read(sys.argv[1])
assert spectrum.kind == "ESP" and len(spectrum.values) == len(spectrum.x) > 0
libraries = {line.split()[-1] for line in open("/proc/self/maps") if "liblumera" in line}
assert libraries and all(pathlib.Path(l).resolve().is_relative_to(venv) for l in libraries), libraries
print(lumera.__version__, spectrum.variable)
"""


def run(*args, cwd):
    env = {k: v for k, v in CHILD_ENV.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    done = subprocess.run(list(map(str, args)), cwd=cwd, env=env, capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


@pytest.mark.skipif(not WHEEL, reason="the build packs no wheel (a sanitizer build)")
def test_the_wheel_installs_into_a_venv_and_reads_a_file(tmp_path):
    assert pathlib.Path(WHEEL).is_file(), WHEEL
    upload = tmp_path / "upload"
    run_lmr("--sim", "recorder-upload", upload)
    spectrum = next(upload.rglob("* ESP *.DSF"))
    venv = tmp_path / "venv"
    run(sys.executable, "-m", "venv", "--system-site-packages", venv, cwd=tmp_path)
    python = venv / "bin" / "python"
    run(python, "-m", "pip", "install", "--no-index", "--no-cache-dir", "--disable-pip-version-check",
        WHEEL, cwd=tmp_path)
    assert run(python, "-c", CHECK, spectrum, cwd=tmp_path).split()[0].count(".") == 2
    run(python, "-m", "pip", "uninstall", "-y", "--disable-pip-version-check", "lumera", cwd=tmp_path)
    site = next(venv.glob("lib/python*/site-packages"))
    assert sorted(p.name for p in site.glob("lumera*")) == []
