// The route upload's analysis validity test.
#pragma once

#include <cstdint>

#include "formats/route_records.h"

namespace Corvane::Lumera {

// True when the analysis's values are present and can be uploaded: it has a date, it is an Esp
// or Fdo analysis, it has values, they lie within the first MaxSize bytes of the measurement
// data area, and its floatValue is finite.
bool LmrSrvAnlDescargar(const strRegistroAnalisis* ra, uint32_t MaxSize);

}  // namespace Corvane::Lumera
