"""The interpreter exits while a job runs in another thread: when the main thread ends with a
daemon thread still uploading, and on Ctrl-C while the main thread waits in join(). Either way
the job is cancelled and waited for, the process exits as Python would without it (no abort),
and every file left in the folder is whole."""

import signal
import subprocess
import sys

import pytest

from conftest import Simulator, run_lmr

# Starts a recorder upload of argv[2] in a thread (a daemon one when argv[3] is "daemon"),
# says so once it is under way, then ends the main thread, or waits in join() for Ctrl-C.
_SCRIPT = """
import sys, threading, lumera
device, folder, mode = sys.argv[1:4]
lmr = lumera.Instrument(device)
started = threading.Event()
def upload():
    try:
        lmr.recorder_upload(folder, progress=lambda percent: started.set())
    except lumera.JobError as e:
        print("job:", e.result, flush=True)
thread = threading.Thread(target=upload, daemon=mode == "daemon")
thread.start()
started.wait(60)
print("under way", flush=True)
if mode == "join":
    thread.join()
"""


@pytest.fixture
def sim():
    s = Simulator("--recorder", "max")
    yield s
    s.stop()


@pytest.mark.parametrize("mode", ["daemon", "join"])
def test_exit_during_a_job_cancels_it_and_exits_cleanly(sim, tmp_path, mode):
    folder = tmp_path / "upload"
    # The child is this Python, with what it was given to preload.
    child = subprocess.Popen([sys.executable, "-c", _SCRIPT, sim.device, str(folder), mode],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "under way"
        if mode == "join":
            child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert "terminate called" not in err and "FATAL" not in err, err
    if mode == "daemon":
        assert child.returncode == 0, err
    else:  # KeyboardInterrupt in join(), which Python ends with by SIGINT
        assert child.returncode == -signal.SIGINT, err
        assert "KeyboardInterrupt" in err, err
    if folder.exists():  # what the cancelled upload left is whole, file by file
        run_lmr("verify", "--no-manifest", folder)
