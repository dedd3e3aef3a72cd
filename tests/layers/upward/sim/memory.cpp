// The simulator taking the host's memory map instead of keeping its own: refused.
#include "link/memory_map.h"
#include "memory.h"
