// How instrument codes and times become DSF codes and dates.
#pragma once

#include <cstdint>

#include "formats/dsf_records.h"

namespace Corvane::Lumera {

// Quantity code 0 to 4 (ACL, VEL, DES, ENV, COR) to DSF variable code 1, 2, 3, 4, 6; any other
// code gives 0.
int8_t LmrVarToDsfVar(int8_t var);
// Direction code 0, 1, 2 to the letter 'H', 'V', 'A'; any other code gives 0.
int8_t LmrDirToDsfDir(int8_t dir);
// The UTC calendar fields of an instrument time (seconds since 2000-01-01 00:00:00 UTC).
void LmrFechaToDsfFecha(strDsfFecha* dst, uint32_t src);

}  // namespace Corvane::Lumera
