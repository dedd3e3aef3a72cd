// Recorder contents to load into the simulator: a built-in recorder worth looking at, and the
// scenarios tests and benchmarks load. Every value is generated deterministically.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "recorder_content.h"

namespace Corvane::Lumera::Sim {

enum class RecorderScenario {
    Empty,    // erased: index, register header, ODS headers and contents word all zero
    BuiltIn,  // spectra, waveforms and an orbit of two machines, a run-up register recording
              // of both channels, three ODS tests
    Invalid,  // every descriptive record present but failing its check; contents word 1
    Maximum,  // 512 analyses filling the host's analysis buffer, 36,000 register records, ten
              // full ODS tests
};

// "empty", "builtin", "invalid", "max".
std::optional<RecorderScenario> RecorderScenarioNamed(std::string_view name);

// Lays the scenario into memory in the given recorder format (10 or 11); the index's
// packetCount matches the identity's maxData at the time of loading.
void LoadRecorderScenario(Memory& memory, RecorderScenario scenario, uint16_t format = 11);

// The building blocks, for tests that compose their own recorder.
RecorderImage BuiltInRecorder();
// `analyses` analyses of the largest size the host takes (spectra, waveforms, orbits in turn),
// `registerRecords` register records, `odsTests` ODS tests of `odsMeasurements` each.
RecorderImage SizedRecorder(int analyses, int registerRecords, int odsTests, int odsMeasurements);

// Spectrum ('E'), waveform ('F') or orbit ('O') of `count` values (records for an orbit) for
// the machine running at `rpm`, with harmonics of the running speed and a little noise.
RecordedAnalysis MakeAnalysis(char kind, int8_t machine, int8_t point, int8_t direction,
                              int8_t quantity, uint16_t rpm, uint16_t count, uint32_t date);
// A run-up from 600 to 3,000 rpm recorded on both channels: trends, vectors and the speed as
// trigger value; every record valid except a few.
RegisterRecording MakeRunUp(int records, uint16_t intervalMs, uint32_t date);
// An ODS test at `rpm`: `count` measurements over points and directions.
OdsTest MakeOdsTest(float rpm, int count, uint32_t date);

}  // namespace Corvane::Lumera::Sim
