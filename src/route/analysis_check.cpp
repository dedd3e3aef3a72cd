#include "route/analysis_check.h"

#include <cmath>

namespace Corvane::Lumera {

bool LmrSrvAnlDescargar(const strRegistroAnalisis* ra, uint32_t MaxSize) {
    if (ra->date == 0) return false;
    if (ra->kind != kAnlKindEsp && ra->kind != kAnlKindFdo) return false;
    if (ra->count == 0) return false;
    // At most 0xFFFFFF + 3 x 65535: the sum cannot overflow.
    if (DataOffset(*ra) + kValueSize * ra->count > MaxSize) return false;
    return std::isfinite(static_cast<double>(ra->floatValue));
}

}  // namespace Corvane::Lumera
