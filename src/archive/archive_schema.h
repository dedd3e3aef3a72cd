// The archive's schema and its migrations: version 1 is the whole schema; each later version is
// one step from the one before, run in the transaction that records the new version. An archive
// of a newer version than this library knows is refused.
#pragma once

#include "database.h"

namespace Corvane::Lumera::ArchiveDb {

// Creates or updates the schema in `db`; the version it is at afterwards. Throws DbError, also
// for a database that holds other tables and no archive, or one of a newer version.
int PrepareSchema(Database& db, int latest);

}  // namespace Corvane::Lumera::ArchiveDb
