// What a job works on: its link, the job state, the recorder buffers with their lock, and where
// its events go. The service that owns these parts builds one context over them and hands it to
// every job body and writer; none of them reaches any state of its own.
#pragma once

#include "core/job_events.h"
#include "core/job_state.h"
#include "core/recorder_buffers.h"
#include "core/recorder_lock.h"
#include "link/link_state.h"

namespace Corvane::Lumera {

struct JobContext {
    LinkState& link;
    JobState& jobs;
    RecorderBuffers& recorder;
    RecorderLock& recorderLock;
    JobEvents events;
};

}  // namespace Corvane::Lumera
