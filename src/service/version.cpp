// The library's version, as the build gave it (LUMERA_LIBRARY_VERSION, src/service/CMakeLists.txt).
#include "lumera/Version.h"

namespace Corvane::Lumera {

const char* LibraryVersion() { return LUMERA_LIBRARY_VERSION; }

}  // namespace Corvane::Lumera
