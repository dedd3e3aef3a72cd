// The route file (read by the download) and the route upload file (written by the upload).
//
// Route file: the magic "ArchivoLRF", then four tables in the order routes, machines, points,
// analyses, each an int32 record count followed by its records. Bytes after the analyses are
// ignored.
// Route upload file: the magic "ArchivoLRM", the route, machine and point tables as in a route
// file, then the int32 number of uploaded analyses, each as its record, an int32 value count and
// the values; last the int32 counts of Esp analyses, Fdo analyses and points not measured.
// All integers little-endian; no offsets, no checksum.
#pragma once

#include <cstdint>

#include "formats/route_records.h"
#include "formats/wire_records.h"

namespace Corvane::Lumera {

static_assert(kValueSize == sizeof(strU24));

inline constexpr uint32_t kMagicSize = 10;
inline constexpr char kRouteFileMagic[] = "ArchivoLRF";
inline constexpr char kUploadFileMagic[] = "ArchivoLRM";
static_assert(sizeof kRouteFileMagic == kMagicSize + 1 && sizeof kUploadFileMagic == kMagicSize + 1);

inline constexpr uint32_t kCountSize = sizeof(int32_t);

// Route file offsets, from the four counts.
inline constexpr int64_t RouteTableAt() { return kMagicSize + kCountSize; }
inline constexpr int64_t MachineTableAt(int64_t nr) {
    return RouteTableAt() + nr * kRouteRecordSize + kCountSize;
}
inline constexpr int64_t PointTableAt(int64_t nr, int64_t nm) {
    return MachineTableAt(nr) + nm * kMachineRecordSize + kCountSize;
}
inline constexpr int64_t AnalysisTableAt(int64_t nr, int64_t nm, int64_t np) {
    return PointTableAt(nr, nm) + np * kPointRecordSize + kCountSize;
}
static_assert(RouteTableAt() == 14 && MachineTableAt(0) == 18 && PointTableAt(0, 0) == 22 &&
              AnalysisTableAt(0, 0, 0) == 26 && AnalysisTableAt(1, 2, 3) == 26 + 90 + 234);

// The largest record count a table can have: the records fill at most one route area.
inline constexpr int32_t MaxRecords(uint32_t recordSize) {
    return static_cast<int32_t>(kRouteAreaSize / recordSize);
}

}  // namespace Corvane::Lumera
