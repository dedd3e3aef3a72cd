"""No instrument: a device that cannot be opened raises DeviceError at once with the reason
lmr gives, one nobody answers on raises ConnectionError after the timeout, and a failed
opening leaves nothing behind: the next one tells the same."""

import os
import subprocess
import sys

import pytest

import lumera
from conftest import lmr_output

# Opens an Instrument on argv[1] with a timeout of argv[2] seconds and prints what it raised.
_OPEN = """
import sys, lumera
try:
    lumera.Instrument(sys.argv[1], timeout=float(sys.argv[2]))
except lumera.DeviceError as e:
    print("DeviceError", e.reason, e, sep="|")
except ConnectionError as e:
    print("ConnectionError", e, sep="|")
"""


def opened(device, timeout):
    done = subprocess.run([sys.executable, "-c", _OPEN, str(device), str(timeout)],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip().split("|")


@pytest.mark.parametrize("make, reason, says", [
    (lambda d: d / "no-such-device", "NotPresent", "is not present"),
    (lambda d: d, "NotATerminal", "is a folder, not a serial device"),
    (lambda d: (d / "plain").write_text("x") and d / "plain", "NotATerminal", "is not a terminal"),
])
def test_a_device_that_cannot_be_opened_is_told_at_once(tmp_path, make, reason, says):
    device = make(tmp_path)
    # A timeout far beyond the test's own: the reason comes before it, not after.
    kind, got_reason, text = opened(device, 3600)
    assert (kind, got_reason) == ("DeviceError", reason)
    assert says in text and str(device) in text
    # The same sentence as lmr's.
    assert f"lmr: cannot open the instrument's device: {text}" in lmr_output("--device", device, "status")


def test_a_device_nobody_answers_on_times_out():
    master, slave = os.openpty()
    try:
        kind, text = opened(os.ttyname(slave), 0.5)
    finally:
        os.close(slave)
        os.close(master)
    assert kind == "ConnectionError"
    assert "no instrument answered on" in text


def test_a_failed_opening_can_be_tried_again(tmp_path):
    for _ in range(2):
        with pytest.raises(lumera.DeviceError) as error:
            lumera.Instrument(tmp_path / "no-such-device", timeout=0.5)
        assert error.value.reason == "NotPresent"
