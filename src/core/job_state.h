// The values the three jobs share with the host: names, cancel flags, stored results, the
// replacement date and the upload counters. One per service, owned by it.
#pragma once

#include <atomic>
#include <cstdint>

namespace Corvane::Lumera {

inline constexpr int kNameCapacity = 261;  // 260 bytes of 8-bit text and the terminator

struct JobState {
    // Written only by the request that owns the job engine's idle token, read by the job thread
    // after the start signal. The DSF and ODM writers compose their file names in m_FileName.
    char m_FileName[kNameCapacity] = {};
    char m_Path[kNameCapacity] = {};
    // Set when the host's name did not fit and was cut: a cut name is never opened.
    bool m_FileNameCut = false;
    bool m_PathCut = false;

    std::atomic<bool> m_LmrDLCancel{false};
    std::atomic<bool> m_LmrULCancel{false};
    std::atomic<bool> m_LmrULFDRCancel{false};

    std::atomic<int32_t> m_LmrDLResultado{0};
    std::atomic<int32_t> m_LmrULResultado{0};
    std::atomic<int32_t> m_LmrULFdrResultado{0};

    std::atomic<uint32_t> m_UpLoadFecha{0};  // instrument seconds; never reset

    std::atomic<int32_t> m_PntCant{0}, m_PntNMed{0};
    std::atomic<int32_t> m_EspCant{0}, m_EspNMed{0};
    std::atomic<int32_t> m_FdoCant{0}, m_FdoNMed{0};

    std::atomic<int32_t> m_UpLoadCount{0};
    std::atomic<int32_t> m_UpLoadErrCount{0};
};

// Stores a host name as 8-bit text: at most 260 bytes and a NUL. Returns false when the name
// was cut.
bool StoreName(char (&dst)[kNameCapacity], const char* text, std::size_t size);

}  // namespace Corvane::Lumera
