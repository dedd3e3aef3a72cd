/*
 * Builds a finished, measured route out of what the host writes. A write hook passes memory writes
 * to OnWrite: the start mark resets four high-water marks, table writes raise them, and the end
 * mark turns them into table lengths. FinishDownload then fills the header, and Measure, when on,
 * edits the point and analysis tables in place and appends values to the data area. Load skips all
 * this and lays down a ready route. The download state and settings are guarded by mutex_, the
 * memory contents by the memory's own lock.
 */
#include "route_memory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "instrument_map.h"

namespace Corvane::Lumera::Sim {

namespace {

// The order is a contract: the index from TableArea selects the entry in highest_, and
// FinishDownload assigns those entries to the header fields by position.
constexpr uint32_t kTableAreas[4] = {Address::RouteTable, Address::MachineTable, Address::PointTable,
                                     Address::AnalysisTable};
constexpr uint32_t kPointSpacing = 60;      // seconds between two measured points
constexpr uint32_t kAnalysisSpacing = 10;   // seconds between two measured analyses
constexpr int kVariants = 8;                // measurements repeat after this many analyses

// The table area an address lies in (0 route ... 3 analysis), or -1.
int TableArea(uint32_t address) {
    for (int i = 0; i < 4; ++i) {
        // Unsigned subtraction makes one comparison test both ends: an address one below the base
        // wraps to 0xFFFFFFFF and fails.
        if (address - kTableAreas[i] < kRouteAreaSize) return i;
    }
    return -1;
}

// Appends the low 24 bits, high byte first, in two's complement: -2 becomes FF FF FE. The top byte
// is dropped, so the value must already fit in 24 bits.
void PutU24(std::vector<uint8_t>& out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

struct Measurement {
    std::vector<uint8_t> values;  // strU24 each
    float level = 0;              // root mean square, in thousands of counts
};

Measurement FromSamples(const std::vector<double>& samples) {
    Measurement m;
    double sumSquares = 0;
    for (const double s : samples) {
        // Clamping to the signed 24-bit range keeps PutU24 from losing bits. The level is summed
        // from the rounded value, so it agrees with the bytes stored.
        const auto v = static_cast<int32_t>(std::lround(std::clamp(s, -8'388'608.0, 8'388'607.0)));
        PutU24(m.values, v);
        sumSquares += static_cast<double>(v) * v;
    }
    m.level = static_cast<float>(std::sqrt(sumSquares / static_cast<double>(samples.size())) / 1000.0);
    return m;
}

// A spectrum of 400 lines: a low noise floor, and peaks at the running speed and three of its
// harmonics, each spread over its neighbouring lines.
Measurement Spectrum(int variant) {
    std::vector<double> lines(RouteMemory::kEspValues);
    for (std::size_t n = 0; n < lines.size(); ++n) lines[n] = 200 + static_cast<double>((n * 37) % 97);
    const int speedLine = 8 + 2 * variant;
    const double amplitude = 200'000 + 30'000 * variant;
    for (int h = 1; h <= 4; ++h) {
        const int at = speedLine * h;
        lines[static_cast<std::size_t>(at)] += amplitude / h;
        lines[static_cast<std::size_t>(at - 1)] += 0.4 * amplitude / h;
        lines[static_cast<std::size_t>(at + 1)] += 0.4 * amplitude / h;
    }
    return FromSamples(lines);
}

// A waveform of 1024 samples: the running speed and its second and third harmonics.
Measurement Waveform(int variant) {
    std::vector<double> samples(RouteMemory::kFdoValues);
    // A whole number of cycles, 4 to 11, lets the waveform join up end to start.
    const double cycles = 4 + variant;
    const double amplitude = 1'000'000 + 100'000 * variant;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double x = 2 * std::numbers::pi * cycles * static_cast<double>(n) / static_cast<double>(samples.size());
        samples[n] = amplitude * (std::sin(x) + std::sin(2 * x + 0.5) / 3 + std::sin(3 * x + 1.0) / 5);
    }
    return FromSamples(samples);
}

// The table is built once, on the first call, and the returned reference stays valid afterwards.
// Any kind but Esp yields a waveform, so the caller filters kinds first; variant must be 0 to 7.
const Measurement& MeasurementFor(int16_t kind, int variant) {
    static const auto table = [] {
        std::array<std::array<Measurement, kVariants>, 2> t;
        for (int v = 0; v < kVariants; ++v) {
            t[0][static_cast<std::size_t>(v)] = Spectrum(v);
            t[1][static_cast<std::size_t>(v)] = Waveform(v);
        }
        return t;
    }();
    return table[kind == kAnlKindEsp ? 0 : 1][static_cast<std::size_t>(variant)];
}

// `back` seconds before `now`, never 0 (0 means not measured).
uint32_t Before(uint32_t now, uint64_t back) { return now > back ? static_cast<uint32_t>(now - back) : 1; }

template <class Record>
void PutTable(Memory& memory, uint32_t area, const std::vector<Record>& records) {
    for (std::size_t i = 0; i < records.size(); ++i) memory.Put(area + static_cast<uint32_t>(i * sizeof(Record)), records[i]);
}

}  // namespace

RouteMemory::RouteMemory(Memory& memory) : memory_(memory) {
    // The hook captures this, so the object must stay at one address and the destructor must
    // remove the hook.
    hook_ = memory_.AddWriteHook([this](uint32_t address, const std::vector<uint8_t>& data) { OnWrite(address, data); });
}

RouteMemory::~RouteMemory() { memory_.RemoveHook(hook_); }

void RouteMemory::SetMeasuring(bool on) {
    std::lock_guard lock(mutex_);
    measuring_ = on;
}

void RouteMemory::SetMeasureTime(std::optional<uint32_t> instrumentSeconds) {
    std::lock_guard lock(mutex_);
    measureTime_ = instrumentSeconds;
}

int RouteMemory::DownloadsCompleted() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

void RouteMemory::SetHeader(const strHeader& header) { memory_.SetObject(Address::RouteHeader, header); }

strHeader RouteMemory::Header() const { return memory_.GetObject<strHeader>(Address::RouteHeader); }

void RouteMemory::Load(const RouteContents& route) {
    const Memory::Guard guard = memory_.Lock();
    // One clear spans everything from the route table to the end of the measurement data, so
    // nothing of a longer earlier route remains behind the new tables.
    memory_.Clear(Address::RouteTable, Address::MeasurementData + kRouteAreaSize - Address::RouteTable);
    PutTable(memory_, Address::RouteTable, route.routes);
    PutTable(memory_, Address::MachineTable, route.machines);
    PutTable(memory_, Address::PointTable, route.points);
    PutTable(memory_, Address::AnalysisTable, route.analyses);
    memory_.Write(Address::MeasurementData, route.data);

    strHeader h = Zeroed<strHeader>();
    // The copy length is the field's, so the literal must be at least that long.
    std::memcpy(h.opaque, "LMR-SIM LOADED ROUTE", sizeof h.opaque);
    h.routeTableSize = static_cast<uint32_t>(route.routes.size() * kRouteRecordSize);
    h.machineTableSize = static_cast<uint32_t>(route.machines.size() * kMachineRecordSize);
    h.pointTableSize = static_cast<uint32_t>(route.points.size() * kPointRecordSize);
    h.analysisTableSize = static_cast<uint32_t>(route.analyses.size() * kAnalysisRecordSize);
    h.dataAreaSize = route.dataAreaSize.value_or(static_cast<uint32_t>(route.data.size()));
    SetHeader(h);
}

void RouteMemory::OnWrite(uint32_t address, const std::vector<uint8_t>& data) {
    uint32_t lengths[4] = {};
    {
        std::lock_guard lock(mutex_);
        if (address == Address::StartMark) {
            downloading_ = true;
            // A second start mark before the end mark begins the download afresh.
            std::fill(std::begin(highest_), std::end(highest_), 0u);
            return;
        }
        if (!downloading_) return;
        if (address != Address::EndMark) {
            const int area = TableArea(address);
            if (area < 0) return;
            // The sum is 64-bit so it cannot wrap, and is then cut at the area size. 100 bytes at
            // offset 500 give 600; a later write at offset 0 does not lower that.
            const uint64_t end = uint64_t{address - kTableAreas[area]} + data.size();
            uint32_t& highest = highest_[area];
            highest = std::max(highest, static_cast<uint32_t>(std::min<uint64_t>(end, kRouteAreaSize)));
            return;
        }
        downloading_ = false;
        ++completed_;
        std::copy(std::begin(highest_), std::end(highest_), std::begin(lengths));
    }
    // Called with mutex_ released, because FinishDownload locks it again and it is not recursive.
    FinishDownload(lengths);
}

void RouteMemory::FinishDownload(const uint32_t (&tableLengths)[4]) {
    const Memory::Guard guard = memory_.Lock();
    strHeader h = Zeroed<strHeader>();
    std::memcpy(h.opaque, "LMR-SIM ROUTE HEADER", sizeof h.opaque);
    h.routeTableSize = tableLengths[0];
    h.machineTableSize = tableLengths[1];
    h.pointTableSize = tableLengths[2];
    h.analysisTableSize = tableLengths[3];
    bool measuring = false;
    std::optional<uint32_t> at;
    {
        std::lock_guard lock(mutex_);
        measuring = measuring_;
        at = measureTime_;
    }
    // Measure takes its record counts from h, so the table lengths must be set before this.
    h.dataAreaSize = measuring ? Measure(h, at.value_or(memory_.Clock())) : 0;
    SetHeader(h);
}

// Returns the length of the measurement data written.
uint32_t RouteMemory::Measure(const strHeader& header, uint32_t now) {
    // Integer division leaves out a partly written last record.
    const uint32_t np = header.pointTableSize / kPointRecordSize;
    std::vector<strRegistroPunto> points(np);
    memory_.Read(Address::PointTable, {reinterpret_cast<uint8_t*>(points.data()), np * kPointRecordSize});
    for (uint32_t i = 0; i < np; ++i) {
        // With six points, index 5 gets now, index 3 gets now - 120 and index 4 gets 0.
        points[i].date = i % 5 == 4 ? 0 : Before(now, uint64_t{np - 1 - i} * kPointSpacing);
    }
    memory_.Write(Address::PointTable, {reinterpret_cast<const uint8_t*>(points.data()), np * kPointRecordSize});

    const uint32_t na = header.analysisTableSize / kAnalysisRecordSize;
    std::vector<strRegistroAnalisis> analyses(na);
    memory_.Read(Address::AnalysisTable, {reinterpret_cast<uint8_t*>(analyses.data()), na * kAnalysisRecordSize});
    uint32_t used = 0;
    for (uint32_t i = 0; i < na; ++i) {
        strRegistroAnalisis& a = analyses[i];
        if (a.kind != kAnlKindEsp && a.kind != kAnlKindFdo) continue;
        const Measurement& m = MeasurementFor(a.kind, static_cast<int>(i % kVariants));
        const auto bytes = static_cast<uint32_t>(m.values.size());
        // used never exceeds the area size, so the subtraction cannot wrap. A skipped analysis
        // takes no space and loses only its date; a later, shorter one may still fit.
        if (i % 6 == 5 || bytes > kRouteAreaSize - used) {
            a.date = 0;
            continue;
        }
        a.count = static_cast<uint16_t>(bytes / kValueSize);
        a.date = Before(now, uint64_t{na - 1 - i} * kAnalysisSpacing);
        a.floatValue = m.level;
        // Offsets count from the start of the data area: a spectrum (1200 bytes) then a waveform
        // (3072) lie at 0 and 1200, and the next at 4272.
        SetDataOffset(a, used);
        memory_.Write(Address::MeasurementData + used, m.values);
        used += bytes;
    }
    memory_.Write(Address::AnalysisTable, {reinterpret_cast<const uint8_t*>(analyses.data()), na * kAnalysisRecordSize});
    return used;
}

}  // namespace Corvane::Lumera::Sim
