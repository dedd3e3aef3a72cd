// A build without libpq: a server archive is refused with the reason.
#include "database.h"

namespace Corvane::Lumera::ArchiveDb {

std::unique_ptr<Database> OpenPostgres(const std::string&) {
    throw DbError{"this lumera was built without PostgreSQL (libpq); rebuild after scripts/setup libpq-dev"};
}

}  // namespace Corvane::Lumera::ArchiveDb
