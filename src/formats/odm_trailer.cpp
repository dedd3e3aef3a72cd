#include "formats/odm_trailer.h"

#include "formats/odm_records.h"

namespace Corvane::Lumera {

void OdmTrailerSum::Add(const uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (!m_HasPending) {
            m_Pending = bytes[i];
            m_HasPending = true;
            continue;
        }
        const uint64_t word = uint64_t{m_Pending} | (uint64_t{bytes[i]} << 8);
        ++m_Words;
        m_Sum += word * m_Words;
        m_HasPending = false;
    }
}

uint64_t OdmTrailerSum::Value() const {
    uint64_t sum = m_Sum;
    if (m_HasPending) sum += uint64_t{m_Pending} * (m_Words + 1);
    return sum ^ kOdmTrailerMask;
}

}  // namespace Corvane::Lumera
