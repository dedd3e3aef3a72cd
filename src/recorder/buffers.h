// Placeholder: the recorder's host buffers are defined here.
#pragma once
namespace Corvane::Lumera {
struct RecorderBuffers {};
RecorderBuffers& Recorder();
}  // namespace Corvane::Lumera
