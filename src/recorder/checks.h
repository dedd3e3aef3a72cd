// The recorder's integrity checks: which areas of the host's copy are taken as present. They
// read only the host buffers, cause no link traffic and change nothing. A failed check is not an
// error: the area (or the ODS test) is absent.
#pragma once

#include <cstdint>

#include "core/recorder_buffers.h"

namespace Corvane::Lumera {

// True when m_AnlIdx holds a valid analysis index.
bool LMRAnlIdxCheck(const RecorderBuffers& rec);
// True when m_RegHdr and m_RegSts together describe a valid register recording.
bool LMRRegCheck(const RecorderBuffers& rec);
// True when the idx-th header of m_OdsHdr (0 to 9) describes a valid ODS test; false for any
// other idx.
bool LMROdsCheck(const RecorderBuffers& rec, int32_t idx);

}  // namespace Corvane::Lumera
