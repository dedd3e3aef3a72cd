// What a job works on: its link, the job state, the recorder buffers with their lock, where its
// events go and where its writers report the files they finish. The service that owns these parts builds one context over them and hands it to
// every job body and writer; none of them reaches any state of its own.
#pragma once

#include "core/job_events.h"
#include "core/job_state.h"
#include "core/recorder_buffers.h"
#include "core/recorder_lock.h"
#include "core/written_files.h"
#include "link/link_state.h"

namespace Corvane::Lumera {

struct JobContext {
    LinkState& link;
    JobState& jobs;
    RecorderBuffers& recorder;
    RecorderLock& recorderLock;
    JobEvents events;
    WrittenFileHook written{};
};

}  // namespace Corvane::Lumera
