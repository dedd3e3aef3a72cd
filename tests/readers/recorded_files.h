// The recorder buffers filled with known values and turned into files by the real writers, one
// of each kind the recorder upload makes, for the reader and lmr tests. Every value the files
// should carry can be computed back from the buffers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/recorder_buffers.h"
#include "files/writer_fixture.h"
#include "files/writers.h"
#include "service/default_service.h"

namespace Corvane::Lumera::Testing {

enum class Recorded { Spectrum, Waveform, Orbit, Trend, Vector, Ods };

inline const char* RecordedName(Recorded r) {
    switch (r) {
        case Recorded::Spectrum: return "Spectrum";
        case Recorded::Waveform: return "Waveform";
        case Recorded::Orbit: return "Orbit";
        case Recorded::Trend: return "Trend";
        case Recorded::Vector: return "Vector";
        case Recorded::Ods: return "Ods";
    }
    return "";
}

// Raw analysis values that reach both ends of the 24-bit range.
inline int32_t RawValue(uint32_t i) {
    static constexpr int32_t kEdges[] = {-8'388'608, 8'388'607, 0, -1, 1};
    if (i < 5) return kEdges[i];
    return static_cast<int32_t>(i * 7919 % 100'000) - 50'000;
}

inline constexpr int32_t kAnalysisNumber = 7;
inline constexpr uint16_t kAnalysisValues = 40;
inline constexpr uint16_t kOrbitRecords = 30;
inline constexpr uint16_t kRegisterRecords = 25;
inline constexpr uint16_t kOdsMeasurements = 3;
inline constexpr int kOdsSlot = 2;  // Ensayo#3.ODM

inline void FillAnalysis(char kind) {
    strAnlSdHdr& h = Recorder().m_AnlHdr;
    h.machine = 3;
    h.point = 12;
    h.direction = 1;
    h.kind = kind;
    h.quantity = 1;
    h.date = kLeapDay;
    h.speed = 1480;
    h.factorA = 0.0375f;
    h.factorB = 2.5f;
    h.factorC = 7.0f;
    h.sampleRate = 2560.0f;
    if (kind == kAnlKindOrbit) {
        h.count = kOrbitRecords;
        h.hasTrigger = 1;
        for (uint32_t i = 0; i < kOrbitRecords; ++i) {
            long2word(Recorder().m_AnlBuffer[3 * i], RawValue(i));
            long2word(Recorder().m_AnlBuffer[3 * i + 1], -RawValue(i + 3));
            // A trigger in every seventh record, 0 to 6 ticks before it.
            long2word(Recorder().m_AnlBuffer[3 * i + 2], i % 7 == 1 ? static_cast<int32_t>(1 + i % 6) : 0);
        }
    } else {
        h.count = kAnalysisValues;
        for (uint32_t i = 0; i < kAnalysisValues; ++i) long2word(Recorder().m_AnlBuffer[i], RawValue(i));
    }
}

// Two channels with some quantities, channel 2's vector and the trigger; some entries invalid.
inline void FillRegister() {
    RecorderBuffers& rec = Recorder();
    rec.m_RegHdr.channelCount = 2;
    rec.m_RegHdr.intervalMs = 100;
    rec.m_RegHdr.date = kLeapDay;
    rec.m_RegSts.count = kRegisterRecords;
    rec.m_RegSts.qtyLevel[0][0] = 1.0f;
    rec.m_RegSts.qtyLevel[0][2] = 1.0f;
    rec.m_RegSts.qtyLevel[1][4] = 1.0f;
    rec.m_RegSts.vectorLevel[0] = 1.0f;
    rec.m_RegSts.vectorLevel[1] = 1.0f;
    rec.m_RegSts.triggerLevel = 1.0f;
    for (uint32_t r = 0; r < kRegisterRecords; ++r) {
        strDynVariables& v = rec.m_RegBuffer[r];
        for (int c = 0; c < 2; ++c) {
            for (int q = 0; q < 5; ++q) {
                v.qty[c][q].status = (r + static_cast<uint32_t>(q)) % 6 == 5 ? 1 : 0;
                v.qty[c][q].value = static_cast<float>(100 * c + 10 * q) + static_cast<float>(r) / 3.0f;
            }
            v.vector[c].status = r % 4 == 3 ? 1 : 0;
            v.vector[c].value1 = static_cast<float>(r) * 0.1f + static_cast<float>(c);
            v.vector[c].value2 = -static_cast<float>(r) / 7.0f;
            v.vector[c].value3 = static_cast<float>(r * r) * 1e-3f;
        }
        v.trigger.status = r % 5 == 4 ? 1 : 0;
        v.trigger.value = static_cast<float>(r) * 0.125f;
    }
}

inline void FillOds() {
    strOdsEnyHeader& h = Recorder().m_OdsHdr[kOdsSlot];
    h.signature = kRecorderSignature;
    h.speed = 1480.9f;
    h.date = kLeapDay;
    h.count = kOdsMeasurements;
    for (uint32_t i = 0; i < kOdsMeasurements; ++i) {
        strOdsEnyMedicion& m = Recorder().m_OdsBuffer[i];
        m.number = static_cast<uint16_t>(100 + i);
        m.code = static_cast<uint8_t>(i);
        m.value1 = static_cast<float>(i) + 0.1f;
        m.value2 = -static_cast<float>(i) * 1.7f;
    }
}

// Every regular file under `folder`, sorted.
inline std::vector<std::string> FilesUnder(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Fills the buffers for `what`, runs its writer into the target folder (m_Path) and returns the
// path of the file it made.
inline std::string WriteRecorded(Recorded what) {
    const auto before = FilesUnder(Jobs().m_Path);
    bool ok = false;
    switch (what) {
    case Recorded::Spectrum:
        FillAnalysis('E');
        ok = LmrWriteAnalisis(DefaultJobContext(), kAnalysisNumber);
        break;
    case Recorded::Waveform:
        FillAnalysis('F');
        ok = LmrWriteAnalisis(DefaultJobContext(), kAnalysisNumber);
        break;
    case Recorded::Orbit:
        FillAnalysis(kAnlKindOrbit);
        ok = LmrWriteAnalisis(DefaultJobContext(), kAnalysisNumber);
        break;
    case Recorded::Trend:
        FillRegister();
        ok = LmrWriteTendencia(DefaultJobContext());
        break;
    case Recorded::Vector:
        FillRegister();
        ok = LmrWriteVector(DefaultJobContext(), 1);
        break;
    case Recorded::Ods:
        FillOds();
        ok = LmrWriteOds(DefaultJobContext(), kOdsSlot);
        break;
    }
    EXPECT_TRUE(ok) << RecordedName(what);
    for (const std::string& f : FilesUnder(Jobs().m_Path)) {
        if (std::find(before.begin(), before.end(), f) == before.end()) return f;
    }
    ADD_FAILURE() << RecordedName(what) << ": the writer made no new file";
    return {};
}

}  // namespace Corvane::Lumera::Testing
