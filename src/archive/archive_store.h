// What an open Archive holds: its database, and helpers the members of Archive share.
#pragma once

#include <memory>
#include <string>

#include "database.h"
#include "lumera/archive/archive_types.h"

namespace Corvane::Lumera {

class ArchiveStore {
public:
    std::unique_ptr<ArchiveDb::Database> db;
    std::string location;  // as shown in messages
    int version = 0;
};

namespace ArchiveDetail {

// Runs `body`; a DbError becomes an ArchiveError with its message.
template <class Body>
auto Guarded(Body&& body) {
    try {
        return body();
    } catch (const ArchiveDb::DbError& e) {
        throw ArchiveError(e.message);
    }
}

// The point's id, by name or route key; throws ArchiveError when there is none.
int64_t PointId(ArchiveDb::Database& db, const std::string& point);

// The columns of a measurement row, in the order MeasurementFromRow reads them.
extern const char* const kMeasurementColumns;
StoredMeasurement MeasurementFromRow(const ArchiveDb::Row& row, bool withValues);

const char* BandUnitText(BandUnit unit);
BandUnit BandUnitFromText(const std::string& text);

}  // namespace ArchiveDetail
}  // namespace Corvane::Lumera
