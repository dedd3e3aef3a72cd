"""lumera.devices() lists the bridges as `lmr devices --json` does: against the system tree that
lmr-sim --bridge lays out, and an empty one."""

import json
import os
import subprocess
import sys

from conftest import CHILD_ENV, Simulator, program

_LIST = "import json, lumera; print(json.dumps(lumera.devices()))"


def listed(root):
    """What lumera.devices() and lmr devices --json give under the system root."""
    env = dict(os.environ, LUMERA_SYSTEM_ROOT=str(root))
    python = subprocess.run([sys.executable, "-c", _LIST], env=env, capture_output=True, text=True,
                            timeout=120)
    assert python.returncode == 0, python.stderr
    lmr = subprocess.run([program("LUMERA_TEST_LMR"), "devices", "--json"],
                         env=dict(CHILD_ENV, LUMERA_SYSTEM_ROOT=str(root)), capture_output=True,
                         text=True, timeout=120)
    assert lmr.returncode == 0, lmr.stderr
    return json.loads(python.stdout), json.loads(lmr.stdout)


def test_the_bridges_are_lmrs(tmp_path):
    sim = Simulator("--bridge", "ft232r")
    try:
        line = sim.process.stdout.readline().strip()  # its second line, printed with the first
        assert line.startswith("LUMERA_SYSTEM_ROOT="), line
        ours, lmrs = listed(line.split("=", 1)[1])
    finally:
        sim.stop()
    assert ours == lmrs
    assert len(ours) == 1 and ours[0]["product_id"] == "6001" and ours[0]["serial"] == "LMRSIM01"

    assert listed(tmp_path) == ([], [])
