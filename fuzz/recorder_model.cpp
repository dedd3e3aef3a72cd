#include "recorder_model.h"

#include <cmath>
#include <cstdio>

namespace Corvane::Lumera::Fuzz {
namespace {

uint16_t Sum16(const void* record, std::size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 2 < size; ++i) sum += bytes[i];
    return static_cast<uint16_t>(sum & 0xFFFF);
}

template <class Record>
bool Sealed(const Record& r) {
    return Sum16(&r, sizeof r) == r.checksum;
}

constexpr uint64_t kDsfFileHeader = 14;
constexpr uint64_t kBlockHeader = 8;
constexpr uint64_t kPointBlock = kBlockHeader + 53;
constexpr uint64_t kDateBlock = kBlockHeader + 12;

bool Recorded(float level) { return level > 0.0f; }

struct AnalysisNaming {
    const char* kind = nullptr;
    const char* quantity = nullptr;
    char letter = 0;  // 0: no direction letter
};

// How the writer names an analysis it writes; nothing for one it refuses: an unknown kind or
// quantity, or more values than the sample buffer holds.
std::optional<AnalysisNaming> WrittenAs(const strAnlSdHdr& h) {
    AnalysisNaming n;
    switch (h.kind) {
        case 'E': n.kind = "ESP"; break;
        case 'F': n.kind = "FDO"; break;
        case 'O': n.kind = "ORB"; break;
        default: return std::nullopt;
    }
    static const char* const kQuantities[] = {"ACL", "VEL", "DES", "ENV", "COR"};
    if (h.quantity < 0 || h.quantity > 4) return std::nullopt;
    n.quantity = kQuantities[h.quantity];
    const uint32_t capacity = h.kind == 'O' ? 49'152 / 9 : 49'152 / 3;
    if (h.count > capacity) return std::nullopt;
    if (h.kind != 'O' && h.direction >= 0 && h.direction <= 2) n.letter = "HVA"[h.direction];
    return n;
}

std::string PointFolderName(const strAnlSdHdr& h, const AnalysisNaming& n) {
    char text[32];
    if (n.letter != 0) {
        std::snprintf(text, sizeof text, "M%02d/P%02d%c", h.machine, h.point, n.letter);
    } else {
        std::snprintf(text, sizeof text, "M%02d/P%02d", h.machine, h.point);
    }
    return text;
}

// Trigger records of an orbit: marks whose low 16 bits are not zero.
uint64_t TriggerRecords(const RecorderBuffers& rec) {
    const strAnlSdHdr& h = rec.m_AnlHdr;
    if (h.hasTrigger == 0) return 0;
    uint64_t t = 0;
    for (uint32_t i = 0; i < h.count; ++i) {
        const strU24& mark = rec.m_AnlBuffer[3 * i + 2];
        if (mark.b[1] != 0 || mark.b[2] != 0) ++t;
    }
    return t;
}

}  // namespace

bool ModelAnlIdxCheck(const RecorderBuffers& rec) {
    const strAnlSdIdx& i = rec.m_AnlIdx;
    return i.signature == 10 && Sealed(i) && i.count >= 1 && i.count <= 512 && i.packetCount != 0;
}

bool ModelRegCheck(const RecorderBuffers& rec) {
    const strRegSaveHdr& h = rec.m_RegHdr;
    const strRegSaveSts& s = rec.m_RegSts;
    const uint16_t ms = h.intervalMs;
    const bool knownInterval = ms == 100 || ms == 200 || ms == 500 || ms == 1000 || ms == 2000 ||
                               ms == 5000 || ms == 10000;
    return h.signature == 10 && Sealed(h) && (h.channelCount == 1 || h.channelCount == 2) &&
           h.channelCode[0] <= 2 && h.channelCode[1] <= 2 && s.count >= 1 && s.count <= 36'000 &&
           Sealed(s) && knownInterval;
}

bool ModelOdsCheck(const RecorderBuffers& rec, int32_t idx) {
    if (idx < 0 || idx > 9) return false;
    const strOdsEnyHeader& h = rec.m_OdsHdr[idx];
    const float speed = h.speed;
    const bool speedOk = std::isnan(speed) || (speed >= 60.0f && speed <= 72000.0f);
    return h.signature == 10 && Sealed(h) && h.count >= 1 && h.count <= 3'025 && speedOk;
}

WriterOutcome ModelAnalysis(const RecorderBuffers& rec, int32_t idx) {
    const strAnlSdHdr& h = rec.m_AnlHdr;
    const auto n = WrittenAs(h);
    if (!n) return WriterOutcome{false, false, std::nullopt};
    char name[96];
    if (n->letter != 0) {
        std::snprintf(name, sizeof name, "/M%02d P%02d%c %s %s - %03d.DSF", h.machine, h.point,
                      n->letter, n->kind, n->quantity, idx);
    } else {
        std::snprintf(name, sizeof name, "/M%02d P%02d %s %s - %03d.DSF", h.machine, h.point,
                      n->kind, n->quantity, idx);
    }
    ExpectedFile file;
    file.name = PointFolderName(h, *n) + name;
    const uint64_t count = h.count;
    if (h.kind == 'O') {
        const uint64_t values = 2 * count + TriggerRecords(rec);
        file.length = kDsfFileHeader + kBlockHeader + 83 + 4 * values + kBlockHeader + 214 + kDateBlock;
    } else {
        file.length = kDsfFileHeader + kBlockHeader + 77 + 4 * count + kPointBlock + kDateBlock;
    }
    return WriterOutcome{true, false, file};
}

std::optional<std::string> AnalysisPointFolder(const RecorderBuffers& rec) {
    const auto n = WrittenAs(rec.m_AnlHdr);
    if (!n) return std::nullopt;
    return PointFolderName(rec.m_AnlHdr, *n);
}

std::optional<std::string> AnalysisMachineFolder(const RecorderBuffers& rec) {
    auto point = AnalysisPointFolder(rec);
    if (!point) return std::nullopt;
    return point->substr(0, point->find('/'));
}

WriterOutcome ModelTrend(const RecorderBuffers& rec) {
    const strRegSaveHdr& h = rec.m_RegHdr;
    const strRegSaveSts& s = rec.m_RegSts;
    uint64_t points = 0, curves = 0;
    const int channels = h.channelCount < 2 ? h.channelCount : 2;
    for (int c = 0; c < channels; ++c) {
        uint64_t quantities = 0;
        for (int q = 0; q < 5; ++q) quantities += Recorded(s.qtyLevel[c][q]) ? 1 : 0;
        const bool vector = Recorded(s.vectorLevel[c]);
        curves += quantities + (vector ? 2 : 0);
        if (vector || quantities > 0) ++points;
    }
    if (Recorded(s.triggerLevel)) {
        ++curves;
        ++points;
    }
    if (curves == 0) return WriterOutcome{true, false, std::nullopt};
    if (s.count > kRegMaxRecords) return WriterOutcome{false, true, std::nullopt};
    const uint64_t curveBlock = kBlockHeader + 71 + 4 * uint64_t{s.count};
    const uint64_t length = kDsfFileHeader + kBlockHeader + 4 + points * kPointBlock +
                            curves * curveBlock + kDateBlock;
    return WriterOutcome{true, true, ExpectedFile{"Trend.DSF", length}};
}

WriterOutcome ModelVector(const RecorderBuffers& rec, int32_t chn) {
    const float level = rec.m_RegSts.vectorLevel[chn];
    // Only a level of 0.0 or less means no vector: one that is not a number gets a file.
    if (!(level > 0.0f) && !std::isnan(level)) return WriterOutcome{true, false, std::nullopt};
    const uint16_t count = rec.m_RegSts.count;
    if (count > kRegMaxRecords) return WriterOutcome{false, true, std::nullopt};
    const std::string name = chn == 0 ? "Bode1.DSF" : "Bode2.DSF";
    return WriterOutcome{true, true, ExpectedFile{name, 174 + 13 * uint64_t{count}}};
}

WriterOutcome ModelOds(const RecorderBuffers& rec, int32_t idx) {
    const uint16_t count = rec.m_OdsHdr[idx].count;
    if (count > 3'025) return WriterOutcome{false, false, std::nullopt};
    const std::string name = "Ensayo#" + std::to_string(idx + 1) + ".ODM";
    return WriterOutcome{true, false, ExpectedFile{name, 84 + 13 * uint64_t{count}}};
}

}  // namespace Corvane::Lumera::Fuzz
