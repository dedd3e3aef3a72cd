#include "recorder_scenarios.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "instrument_map.h"

namespace Corvane::Lumera::Sim {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr uint32_t kRecordedOn = 768'297'600;  // 2024-05-06 08:00:00 UTC, instrument time
constexpr int32_t kFullScale = 8'388'607;      // largest strU24 value
constexpr double kTriggerTicksPerSecond = 24'000.0;

// Deterministic noise in [-1, 1]: a linear congruential generator.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed * 2'654'435'761u + 1u) {}
    double Next() {
        state_ = state_ * 1'664'525u + 1'013'904'223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
    }

private:
    uint32_t state_;
};

// Raw value of a physical value at a scale factor, held to 24 bits.
int32_t Raw(double value, float factor) {
    const double raw = std::round(value / static_cast<double>(factor));
    return static_cast<int32_t>(std::clamp(raw, -double{kFullScale}, double{kFullScale}));
}

// Harmonic amplitudes of the running speed: 1x dominant, 2x, 3x smaller, a bearing tone.
constexpr double kHarmonics[] = {4.0, 1.6, 0.7, 0.35, 0.2};

strAnlSdHdr Header(char kind, int8_t machine, int8_t point, int8_t direction, int8_t quantity,
                   uint16_t rpm, uint16_t count, uint32_t date) {
    auto h = Zeroed<strAnlSdHdr>();
    h.machine = machine;
    h.point = point;
    h.direction = direction;
    h.kind = kind;
    h.quantity = quantity;
    h.date = date;
    h.speed = rpm;
    h.count = count;
    return h;
}

// Spectrum: amplitude per line up to 10 x the running speed, peaks at the harmonics.
void FillSpectrum(RecordedAnalysis& a, Noise& noise) {
    strAnlSdHdr& h = a.header;
    const double f0 = h.speed / 60.0;
    const double fmax = 10.0 * f0;
    h.factorA = 1.0e-5f;
    h.factorB = static_cast<float>(fmax / h.count);  // Hz per line
    h.factorC = 1.5f;                                // window factor
    const double df = static_cast<double>(h.factorB);
    for (uint32_t i = 0; i < h.count; ++i) {
        const double f = i * df;
        double v = 0.02 + 0.01 * std::abs(noise.Next());
        for (std::size_t k = 0; k < std::size(kHarmonics); ++k) {
            const double x = (f - static_cast<double>(k + 1) * f0) / (1.5 * df);
            v += kHarmonics[k] * std::exp(-0.5 * x * x);
        }
        a.values.push_back(ToU24(Raw(v, h.factorA)));
    }
}

// Waveform: the harmonics with fixed phases and some noise, sampled at 2,560 samples a second.
void FillWaveform(RecordedAnalysis& a, Noise& noise) {
    strAnlSdHdr& h = a.header;
    const double f0 = h.speed / 60.0;
    h.factorA = 1.0e-5f;
    h.sampleRate = 2560.0f;
    for (uint32_t i = 0; i < h.count; ++i) {
        const double t = i / static_cast<double>(h.sampleRate);
        double v = 0.15 * noise.Next();
        for (std::size_t k = 0; k < std::size(kHarmonics); ++k) {
            const double n = static_cast<double>(k + 1);
            v += kHarmonics[k] * std::sin(kTwoPi * n * f0 * t + 0.7 * n);
        }
        a.values.push_back(ToU24(Raw(v, h.factorA)));
    }
}

// Orbit: two proximity probes 90 degrees apart seeing an ellipse with a 2x loop, and a
// once-per-revolution trigger. A mark t from 1 on puts the trigger t - 1 ticks of 1/24,000 s
// before its record.
void FillOrbit(RecordedAnalysis& a, Noise& noise) {
    strAnlSdHdr& h = a.header;
    const double f0 = h.speed / 60.0;
    h.factorA = 1.0e-4f;  // channel 2
    h.factorB = 1.0e-4f;  // channel 1
    h.sampleRate = 2048.0f;
    h.hasTrigger = 1;
    const double fs = static_cast<double>(h.sampleRate);
    for (uint32_t i = 0; i < h.count; ++i) {
        const double t = i / fs;
        const double w = kTwoPi * f0 * t;
        const double x = 60.0 * std::cos(w) + 15.0 * std::cos(2.0 * w + 0.5) + 0.5 * noise.Next();
        const double y = 40.0 * std::sin(w) + 12.0 * std::sin(2.0 * w + 0.9) + 0.5 * noise.Next();
        // The revolution that began in (t - 1/fs, t], if any.
        int32_t mark = 0;
        const double revolution = std::floor(t * f0);
        const double began = revolution / f0;
        if (i == 0 || began > t - 1.0 / fs) mark = 1 + static_cast<int32_t>(std::lround((t - began) * kTriggerTicksPerSecond));
        a.values.push_back(ToU24(Raw(x, h.factorB)));
        a.values.push_back(ToU24(Raw(y, h.factorA)));
        a.values.push_back(ToU24(mark));
    }
}

strDynEntry Entry(float value, bool valid = true) {
    auto e = Zeroed<strDynEntry>();
    e.status = valid ? 0 : 1;
    e.value = value;
    return e;
}

}  // namespace

std::optional<RecorderScenario> RecorderScenarioNamed(std::string_view name) {
    if (name == "empty") return RecorderScenario::Empty;
    if (name == "builtin") return RecorderScenario::BuiltIn;
    if (name == "invalid") return RecorderScenario::Invalid;
    if (name == "max") return RecorderScenario::Maximum;
    return std::nullopt;
}

RecordedAnalysis MakeAnalysis(char kind, int8_t machine, int8_t point, int8_t direction,
                              int8_t quantity, uint16_t rpm, uint16_t count, uint32_t date) {
    RecordedAnalysis a;
    a.header = Header(kind, machine, point, direction, quantity, rpm, count, date);
    Noise noise(static_cast<uint32_t>(machine * 1000 + point * 10 + direction) ^ static_cast<uint32_t>(kind));
    a.values.reserve(kind == kAnlKindOrbit ? 3u * count : count);
    if (kind == 'E') {
        FillSpectrum(a, noise);
    } else if (kind == 'F') {
        FillWaveform(a, noise);
    } else {
        FillOrbit(a, noise);
    }
    return a;
}

RegisterRecording MakeRunUp(int records, uint16_t intervalMs, uint32_t date) {
    RegisterRecording reg;
    reg.header.channelCount = 2;
    reg.header.channelCode[0] = 0;
    reg.header.channelCode[1] = 1;
    reg.header.intervalMs = intervalMs;
    reg.header.date = date;
    // Channel 1: acceleration, velocity, envelope; channel 2: velocity, displacement; both
    // vectors; the trigger value.
    reg.status.qtyLevel[0][0] = 1.0f;
    reg.status.qtyLevel[0][1] = 1.0f;
    reg.status.qtyLevel[0][3] = 1.0f;
    reg.status.qtyLevel[1][1] = 1.0f;
    reg.status.qtyLevel[1][2] = 1.0f;
    reg.status.vectorLevel[0] = 1.0f;
    reg.status.vectorLevel[1] = 1.0f;
    reg.status.triggerLevel = 1.0f;

    Noise noise(77);
    reg.records.reserve(static_cast<std::size_t>(records));
    const double last = std::max(records - 1, 1);
    for (int r = 0; r < records; ++r) {
        auto rec = Zeroed<strDynVariables>();
        const double rpm = 600.0 + 2400.0 * r / last;
        const double ratio = rpm / 1800.0;  // the first critical speed at 1,800 rpm
        const double damping = 0.08;
        const double gain = ratio * ratio /
                            std::sqrt((1 - ratio * ratio) * (1 - ratio * ratio) + (2 * damping * ratio) * (2 * damping * ratio));
        const double phase = std::atan2(2 * damping * ratio, 1 - ratio * ratio) * 180.0 / std::numbers::pi;
        const double load = rpm / 3000.0;
        const bool dropout = r % 97 == 50;  // now and then the instrument had no valid reading
        rec.qty[0][0] = Entry(static_cast<float>(0.3 + 1.2 * load * load + 0.05 * noise.Next()), !dropout);
        rec.qty[0][1] = Entry(static_cast<float>(1.0 + 3.0 * gain + 0.1 * noise.Next()));
        rec.qty[0][3] = Entry(static_cast<float>(0.1 + 0.05 * load + 0.01 * noise.Next()));
        rec.qty[1][1] = Entry(static_cast<float>(0.8 + 2.2 * gain + 0.1 * noise.Next()));
        rec.qty[1][2] = Entry(static_cast<float>(20.0 + 60.0 * gain + 2.0 * noise.Next()));
        for (int c = 0; c < kChannels; ++c) {
            strDynVector& v = rec.vector[c];
            v.status = dropout && c == 1 ? 1 : 0;
            v.value1 = static_cast<float>((c == 0 ? 30.0 : 22.0) * gain + 0.5 * noise.Next());
            v.value2 = static_cast<float>(phase + (c == 0 ? 0.0 : 90.0) + noise.Next());
            v.value3 = static_cast<float>(rpm);
        }
        rec.trigger = Entry(static_cast<float>(rpm));
        reg.records.push_back(rec);
    }
    return reg;
}

OdsTest MakeOdsTest(float rpm, int count, uint32_t date) {
    OdsTest test;
    test.header.speed = rpm;
    test.header.date = date;
    Noise noise(static_cast<uint32_t>(rpm));
    test.measurements.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto m = Zeroed<strOdsEnyMedicion>();
        m.number = static_cast<uint16_t>(1 + i / 3);  // point
        m.code = static_cast<uint8_t>(i % 3);          // direction
        // A first bending shape along the machine: largest in the middle.
        const double along = std::sin(std::numbers::pi * (0.5 + i / 3) / (1 + (count - 1) / 3));
        m.value1 = static_cast<float>(5.0 * along * (m.code == 2 ? 0.3 : 1.0) + 0.1 * noise.Next());
        m.value2 = static_cast<float>(m.code * 90 + 10.0 * noise.Next());
        test.measurements.push_back(m);
    }
    return test;
}

RecorderImage BuiltInRecorder() {
    RecorderImage image;
    const uint32_t t = kRecordedOn;
    // Machine 1, a fan at 1,480 rpm: points 1 and 2 in three directions; an orbit at point 3.
    image.analyses.push_back(MakeAnalysis('E', 1, 1, 0, 1, 1480, 800, t));
    image.analyses.push_back(MakeAnalysis('E', 1, 1, 1, 1, 1480, 800, t + 60));
    image.analyses.push_back(MakeAnalysis('F', 1, 1, 0, 0, 1480, 2048, t + 120));
    image.analyses.push_back(MakeAnalysis('E', 1, 2, 2, 0, 1480, 1600, t + 180));
    image.analyses.push_back(MakeAnalysis('F', 1, 2, 1, 1, 1480, 1024, t + 240));
    image.analyses.push_back(MakeAnalysis('O', 1, 3, 0, 2, 1480, 1024, t + 300));
    // Machine 2, a pump at 2,960 rpm.
    image.analyses.push_back(MakeAnalysis('E', 2, 1, 0, 1, 2960, 400, t + 3600));
    image.analyses.push_back(MakeAnalysis('F', 2, 1, 0, 3, 2960, 4096, t + 3660));
    image.analyses.push_back(MakeAnalysis('E', 2, 4, 1, 4, 2960, 3200, t + 3720));
    image.registerRecording = MakeRunUp(600, 1000, t + 7200);
    image.odsTests[0] = MakeOdsTest(1480.0f, 24, t + 10800);
    image.odsTests[1] = MakeOdsTest(2960.0f, 36, t + 11400);
    image.odsTests[3] = MakeOdsTest(740.0f, 18, t + 12000);  // slot 3 left free by an erased test
    return image;
}

RecorderImage SizedRecorder(int analyses, int registerRecords, int odsTests, int odsMeasurements) {
    RecorderImage image;
    const char kinds[] = {'E', 'F', 'O'};
    for (int k = 0; k < analyses; ++k) {
        const char kind = kinds[k % 3];
        const auto count = static_cast<uint16_t>(kind == kAnlKindOrbit ? kAnlMaxOrbRecords : kAnlMaxSamples);
        image.analyses.push_back(MakeAnalysis(kind, static_cast<int8_t>(1 + k / 64), static_cast<int8_t>(1 + k % 64 / 3),
                                              static_cast<int8_t>(k % 3), static_cast<int8_t>(k % 5), 1480, count,
                                              kRecordedOn + static_cast<uint32_t>(k)));
    }
    if (registerRecords > 0) image.registerRecording = MakeRunUp(registerRecords, 100, kRecordedOn);
    for (int k = 0; k < std::min(odsTests, kOdsTests); ++k) {
        image.odsTests[static_cast<std::size_t>(k)] =
            MakeOdsTest(600.0f + 300.0f * static_cast<float>(k), odsMeasurements, kRecordedOn + static_cast<uint32_t>(k));
    }
    return image;
}

void LoadRecorderScenario(Memory& memory, RecorderScenario scenario, uint16_t format) {
    switch (scenario) {
    case RecorderScenario::Empty: {
        RecorderImage empty;
        empty.format = format;
        LoadRecorder(memory, empty);
        return;
    }
    case RecorderScenario::BuiltIn: {
        RecorderImage image = BuiltInRecorder();
        image.format = format;
        LoadRecorder(memory, image);
        return;
    }
    case RecorderScenario::Maximum: {
        RecorderImage image = SizedRecorder(kAnlMaxCount, kRegMaxRecords, kOdsTests, kOdsMaxMeds);
        image.format = format;
        LoadRecorder(memory, image);
        return;
    }
    case RecorderScenario::Invalid: break;
    }
    // Every record present and failing its check in a different way.
    const auto guard = memory.Lock();
    RecorderImage image = BuiltInRecorder();
    image.format = format;
    LoadRecorder(memory, image);
    auto idx = memory.Get<strAnlSdIdx>(Address::AnlIndex);
    idx.checksum = static_cast<uint16_t>(idx.checksum + 1);  // wrong checksum
    memory.Put(Address::AnlIndex, idx);
    auto hdr = memory.Get<strRegSaveHdr>(Address::RegHeader);
    hdr.intervalMs = 300;  // not a register interval
    Seal(hdr);
    memory.Put(Address::RegHeader, hdr);
    for (uint32_t k = 0; k < kOdsTests; ++k) {
        const auto at = static_cast<uint32_t>(Address::OdsHeaders + k * sizeof(strOdsEnyHeader));
        auto ods = memory.Get<strOdsEnyHeader>(at);
        ods.signature = kRecorderSignature;
        ods.speed = 59.5f;  // below the slowest test speed
        ods.count = 10;
        Seal(ods);
        memory.Put(at, ods);
    }
}

}  // namespace Corvane::Lumera::Sim
