// What the import takes from each file: its measurements, each with the point it belongs to.
//
// A DSF file in a folder of the upload belongs to the point named as that folder ("M03/P12V",
// machine "M03"); a file at the top of the upload (Trend.DSF, Bode1.DSF) to the points its PNT
// blocks name, under the file's stem ("Trend/CANAL 1", machine "Trend"). One measurement per
// spectrum and waveform, one per orbit channel, per trend curve and per value of a vector
// (Bode) file. A route upload's analyses are route points: each keyed by the analysis record's
// bytes that stay the same from one download of the route to the next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database.h"
#include "lumera/files/dsf_reader.h"
#include "lumera/files/route_file_reader.h"

namespace Corvane::Lumera::ArchiveImport {

struct PointRef {
    std::string name;
    std::string machine;
    int number = 0;
    std::string direction;
    std::string routeKey;  // route points only
};

struct PendingMeasurement {
    PointRef point;
    std::string kind;
    std::string quantity;
    int64_t date = 0;  // seconds since 1970, UTC
    double speed = 0;
    double axis = 0;
    int part = 0;
    ArchiveDb::FloatArray values;
    ArchiveDb::IntArray raw;
    bool hasFloatValue = false;
    double floatValue = 0;
    bool hasOverall = false;
    double overall = 0;
};

// `relativePath` is the file's path in its upload ('/' between names).
std::vector<PendingMeasurement> DsfMeasurements(const DsfData& dsf, const std::string& relativePath);
std::vector<PendingMeasurement> RouteMeasurements(const RouteUploadData& route);

// Seconds since 1970 of a DSF date (UTC); the fields are taken as they lie.
int64_t DsfUnixTime(const FileDate& date);
// Seconds since 1970 of instrument seconds (since 2000-01-01 00:00:00 UTC).
inline int64_t InstrumentUnixTime(uint32_t seconds) { return int64_t{seconds} + 946684800; }

// The stable bytes of an analysis record: all but count, date, floatValue and the data offset,
// which the instrument sets when it measures.
std::vector<uint8_t> StableAnalysisBytes(const AnalysisRecord& record);

// The overall value of a spectrum: the root of the sum of the squared lines.
double Overall(const std::vector<float>& lines);

}  // namespace Corvane::Lumera::ArchiveImport
