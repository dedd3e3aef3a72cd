/// @file
/// The version of the library a host runs with.
#pragma once

#include "lumera/Export.h"

namespace Corvane::Lumera {

/// The version of the loaded liblumera, "MAJOR.MINOR.PATCH" (for instance "0.1.0"): static
/// text, any thread, also before Init. It is the shared library's own, so a host built against
/// one release and run with another sees the one it runs with.
LUMERA_API const char* LibraryVersion();

}  // namespace Corvane::Lumera
