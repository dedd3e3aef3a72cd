// The instrument's route memory as the simulator models it.
//
// A download is what the host writes between the start mark (address 30) and the end mark
// (address 100). Meanwhile this follows the highest byte written in each of the four table
// areas; at the end mark it sets the route header at address 20 (the four table lengths, and
// the length of the measurement data it filled as dataAreaSize) and then, when measuring is on
// (the default), measures the route:
//  - every point gets a date, one minute apart, ending at the instrument's clock (or at the
//    time set with SetMeasureTime), except every
//    fifth point (index 4, 9, ...), which stays unmeasured with date 0;
//  - every Esp analysis gets 400 values (a spectrum: a noise floor and peaks at the running
//    speed and its harmonics) and every Fdo analysis 1024 values (a waveform: a sum of
//    harmonics), with a date, a finite floatValue (the overall level) and the offset of its
//    values in the measurement data area (0x84000000), except every sixth analysis (index 5,
//    11, ...), which stays unmeasured with date 0, and those for which the 16 MiB area has no
//    room left. Analyses of any other kind are left as they are.
// The values are deterministic: the same route gives the same measurements.
//
// A test can also put a complete route in memory with Load, or just a header with SetHeader.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "formats/route_records.h"
#include "memory.h"

namespace Corvane::Lumera::Sim {

// A route as it lies in the instrument.
struct RouteContents {
    std::vector<strRegistroRuta> routes;
    std::vector<strRegistroMaquina> machines;
    std::vector<strRegistroPunto> points;
    std::vector<strRegistroAnalisis> analyses;
    std::vector<uint8_t> data;                 // the measurement data area from offset 0
    std::optional<uint32_t> dataAreaSize;      // default: data.size()
};

class RouteMemory {
public:
    static constexpr uint32_t kEspValues = 400;
    static constexpr uint32_t kFdoValues = 1024;

    // Follows the host's writes to `memory` from now on.
    explicit RouteMemory(Memory& memory);
    ~RouteMemory();
    RouteMemory(const RouteMemory&) = delete;
    RouteMemory& operator=(const RouteMemory&) = delete;

    // Whether the end mark measures the route (on by default); off, it only sets the header.
    void SetMeasuring(bool on);
    // The instrument time (seconds since 2000, UTC) the route is measured at, in place of the
    // clock's reading at the end mark; nullopt (the default) goes back to the clock. With it
    // set, the same route always gives the same dates, and so the same upload.
    void SetMeasureTime(std::optional<uint32_t> instrumentSeconds);

    // Writes the four tables at the start of their areas, the data at the start of the
    // measurement data area, and a header with the tables' lengths, all at once.
    void Load(const RouteContents& route);
    void SetHeader(const strHeader& header);
    strHeader Header() const;

    // End marks that completed a download (a start mark, then the end mark).
    int DownloadsCompleted() const;

private:
    void OnWrite(uint32_t address, const std::vector<uint8_t>& data);
    void FinishDownload(const uint32_t (&tableLengths)[4]);
    uint32_t Measure(const strHeader& header, uint32_t now);  // measured as at `now`

    Memory& memory_;
    Memory::HookId hook_ = 0;

    mutable std::mutex mutex_;
    bool downloading_ = false;    // a start mark was written, no end mark yet
    uint32_t highest_[4] = {};    // per table area: one past the highest byte written
    bool measuring_ = true;
    std::optional<uint32_t> measureTime_;
    int completed_ = 0;
};

}  // namespace Corvane::Lumera::Sim
