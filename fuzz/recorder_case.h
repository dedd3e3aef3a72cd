// One input of the recorder fuzzer: the recorder's descriptive records and data as the host
// buffers hold them after an upload has read them. Decoded from the fuzzer's bytes into
// Recorder(); the seed generator encodes with the same layout.
//
//   0        flags: bit 0 seals the analysis index, bit 1 the register header, bit 2 the
//            register status, bit 3 the ten ODS test headers (signature 10 where the record
//            has one, and the right checksum), so that inputs reach the paths behind the
//            checks; bits 6 and 7 both set keep the counts as they are, otherwise the register
//            count and the ODS test counts are cut to 0..63 and the analysis count to 0..255,
//            so that most files stay small
//   1-2      the analysis's number less one, little-endian, modulo 512
//   3-299    m_AnlIdx, m_RegHdr, m_RegSts, m_OdsHdr, m_AnlHdr, byte for byte
//   300      the target folder's name made longer: n from 2 on adds a sub-folder of n - 1
//            characters, so that the writers' names meet the 260-character limit
//   301-     data, repeated over all of m_AnlBuffer and m_OdsBuffer and over the register
//            records the count names; zero bytes when there is none
//
// Missing header bytes read as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/recorder_buffers.h"
#include "service/default_service.h"

namespace Corvane::Lumera::Fuzz {

namespace RecorderFlag {
inline constexpr uint8_t kSealIndex = 1 << 0;
inline constexpr uint8_t kSealRegHdr = 1 << 1;
inline constexpr uint8_t kSealRegSts = 1 << 2;
inline constexpr uint8_t kSealOds = 1 << 3;
inline constexpr uint8_t kFullSize = 3 << 6;
}  // namespace RecorderFlag

inline constexpr uint16_t kSmallRecordsMask = 63;
inline constexpr uint16_t kSmallAnalysisMask = 255;

// The records, in input order.
#pragma pack(push, 1)
struct RecorderRecords {
    strAnlSdIdx anlIdx;
    strRegSaveHdr regHdr;
    strRegSaveSts regSts;
    strOdsEnyHeader odsHdr[kOdsTests];
    strAnlSdHdr anlHdr;
};
#pragma pack(pop)
static_assert(sizeof(RecorderRecords) == 297);

inline constexpr std::size_t kRecorderHeader = 3 + sizeof(RecorderRecords) + 1;

// What the input says besides the buffers' contents.
struct RecorderRun {
    int32_t analysis = 1;       // the 1-based analysis number
    std::size_t subFolder = 0;  // characters of the extra sub-folder's name, 0 for none
};

template <class Record>
void Seal(Record& r) {
    r.checksum = CheckSum(&r, sizeof r);
}

// Copies `pattern` over `n` bytes at dst, again and again; zero bytes without a pattern.
inline void Repeat(void* dst, std::size_t n, const uint8_t* pattern, std::size_t size) {
    auto* out = static_cast<uint8_t*>(dst);
    if (size == 0) {
        std::memset(out, 0, n);
        return;
    }
    for (std::size_t done = 0; done < n;) {
        const std::size_t piece = n - done < size ? n - done : size;
        std::memcpy(out + done, pattern, piece);
        done += piece;
    }
}

// Fills Recorder() from the input.
inline RecorderRun LoadRecorderCase(const uint8_t* data, std::size_t size) {
    uint8_t head[kRecorderHeader] = {};
    std::memcpy(head, data, size < sizeof head ? size : sizeof head);
    const uint8_t flags = head[0];
    RecorderRun run;
    run.analysis = 1 + (head[1] | head[2] << 8) % kAnlMaxCount;
    const uint8_t longer = head[kRecorderHeader - 1];
    run.subFolder = longer >= 2 ? longer - 1u : 0u;
    RecorderRecords r;
    std::memcpy(&r, head + 3, sizeof r);

    if ((flags & RecorderFlag::kFullSize) != RecorderFlag::kFullSize) {
        r.regSts.count = static_cast<uint16_t>(r.regSts.count & kSmallRecordsMask);
        for (auto& ods : r.odsHdr) ods.count = static_cast<uint16_t>(ods.count & kSmallRecordsMask);
        r.anlHdr.count = static_cast<uint16_t>(r.anlHdr.count & kSmallAnalysisMask);
    }
    if (flags & RecorderFlag::kSealIndex) {
        r.anlIdx.signature = kRecorderSignature;
        Seal(r.anlIdx);
    }
    if (flags & RecorderFlag::kSealRegHdr) {
        r.regHdr.signature = kRecorderSignature;
        Seal(r.regHdr);
    }
    if (flags & RecorderFlag::kSealRegSts) Seal(r.regSts);
    if (flags & RecorderFlag::kSealOds) {
        for (auto& ods : r.odsHdr) {
            ods.signature = kRecorderSignature;
            Seal(ods);
        }
    }

    RecorderBuffers& rec = Recorder();
    rec.m_AnlIdx = r.anlIdx;
    rec.m_RegHdr = r.regHdr;
    rec.m_RegSts = r.regSts;
    std::memcpy(rec.m_OdsHdr, r.odsHdr, sizeof rec.m_OdsHdr);
    rec.m_AnlHdr = r.anlHdr;

    const uint8_t* pattern = size > kRecorderHeader ? data + kRecorderHeader : nullptr;
    const std::size_t patternSize = size > kRecorderHeader ? size - kRecorderHeader : 0;
    Repeat(rec.m_AnlBuffer, sizeof rec.m_AnlBuffer, pattern, patternSize);
    Repeat(rec.m_OdsBuffer, sizeof rec.m_OdsBuffer, pattern, patternSize);
    const std::size_t records = r.regSts.count < kRegMaxRecords ? r.regSts.count : kRegMaxRecords;
    Repeat(rec.m_RegBuffer, records * sizeof(strDynVariables), pattern, patternSize);
    return run;
}

// The input bytes of a case, for the seed generator.
struct RecorderInput {
    uint8_t flags = 0;
    uint16_t analysis = 1;  // 1-based
    RecorderRecords records;
    uint8_t longerFolder = 0;
    std::vector<uint8_t> data;

    RecorderInput() { std::memset(&records, 0, sizeof records); }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b;
        b.push_back(flags);
        const auto n = static_cast<uint16_t>(analysis - 1);
        b.push_back(static_cast<uint8_t>(n));
        b.push_back(static_cast<uint8_t>(n >> 8));
        const auto* rec = reinterpret_cast<const uint8_t*>(&records);
        b.insert(b.end(), rec, rec + sizeof records);
        b.push_back(longerFolder);
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }
};

}  // namespace Corvane::Lumera::Fuzz
