/// @file
/// Route files built in memory: the sample route of lmr, and the routes of the tests and the
/// benchmarks. (The download streams its file and uses none of this; files/route_file_reader.h
/// reads both route files back.)
#pragma once

#include <cstdint>
#include <vector>

#include "lumera/Export.h"
#include "lumera/files/route_file_reader.h"

namespace Corvane::Lumera {

/// The bytes of a route file holding these tables, as they stand (cleared bytes included): each
/// record's raw bytes with its fields written over them (an analysis's dataOffset as 24 bits);
/// the trailing byte count is ignored.
LUMERA_API std::vector<uint8_t> RouteFileBytes(const RouteFileData& route);

/// A complete route for trying the system: one route, `machines` machines of `pointsPerMachine`
/// points each, every point with `analysesPerPoint` analyses alternating Esp (400 values) and
/// Fdo (1024 values), nothing measured yet. The opaque bytes read as text in a hex dump:
/// "ROUTE 1", "MACHINE 02", "POINT 0003", "H VEL", "AN" and "ANL00007", padded with '.'.
LUMERA_API RouteFileData SampleRoute(int machines, int pointsPerMachine, int analysesPerPoint);

}  // namespace Corvane::Lumera
