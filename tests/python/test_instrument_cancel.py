"""Ctrl-C during a job: KeyboardInterrupt cancels the running recorder upload of a full
recorder, which ends at its next check, and is raised once it has."""

import _thread

import pytest

import lumera
from conftest import Simulator


def test_keyboard_interrupt_cancels_the_running_job(tmp_path):
    sim = Simulator("--recorder", "max")
    try:
        with lumera.Instrument(sim.device) as lmr:
            seen = []

            def progress(percent):
                if not seen:
                    _thread.interrupt_main()  # as Ctrl-C would
                seen.append(percent)

            with pytest.raises(KeyboardInterrupt):
                lmr.recorder_upload(tmp_path, progress=progress)
            assert lmr._native.last_result == "Cancel"
            assert seen[-1] < 100
            # The Instrument goes on: the next job runs.
            assert lmr.recorder_test() == "OK"
    finally:
        sim.stop()
