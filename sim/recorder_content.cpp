#include "recorder_content.h"

#include "instrument_map.h"

namespace Corvane::Lumera::Sim {

namespace {

// The extent of each recorder area in instrument memory.
constexpr uint32_t kRegisterExtent = Address::RegRecords - Address::RegHeader + kRegMaxRecords * sizeof(strDynVariables);
constexpr uint32_t kOdsExtent = Address::OdsSlots - Address::OdsHeaders + kOdsTests * Address::OdsSlotSize;
constexpr uint32_t kAnlExtent = Address::AnlSlots - Address::AnlIndex + kAnlMaxCount * Address::AnlSlotSize;

template <class T>
std::span<const uint8_t> BytesOf(const std::vector<T>& v) {
    return {reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(T)};
}

uint32_t DataLength(const strAnlSdHdr& h) {
    return uint32_t{h.count} * (h.kind == kAnlKindOrbit ? 9u : 3u);
}

}  // namespace

strU24 ToU24(int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    return strU24{{static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)}};
}

int32_t AnalysisPackets(const strAnlSdHdr& header, int32_t L) {
    const auto length = static_cast<int32_t>(DataLength(header));
    return 1 + (length + L - 1) / L;
}

void ClearRecorder(Memory& memory) {
    const auto guard = memory.Lock();
    memory.Clear(Address::RegHeader, kRegisterExtent);
    memory.Clear(Address::OdsHeaders, kOdsExtent);
    memory.Clear(Address::AnlIndex, kAnlExtent);
}

void LoadRecorder(Memory& memory, const RecorderImage& image) {
    const auto guard = memory.Lock();
    ClearRecorder(memory);
    bool anything = false;

    if (!image.analyses.empty()) {
        const int32_t L = memory.Identity().maxData;
        int32_t packets = 0;
        for (std::size_t k = 0; k < image.analyses.size(); ++k) {
            const RecordedAnalysis& a = image.analyses[k];
            const auto slot = static_cast<uint32_t>(k);
            memory.Put(Address::AnlHeaderAt(slot), a.header);
            memory.Write(Address::AnlDataAt(slot), BytesOf(a.values));
            if (L > 0) packets += AnalysisPackets(a.header, L);
        }
        auto idx = Zeroed<strAnlSdIdx>();
        idx.signature = kRecorderSignature;
        idx.count = static_cast<uint16_t>(image.analyses.size());
        idx.packetCount = image.packetCount.value_or(packets);
        Seal(idx);
        memory.Put(Address::AnlIndex, idx);
        anything = true;
    }

    if (image.registerRecording) {
        RegisterRecording reg = *image.registerRecording;
        reg.header.signature = kRecorderSignature;
        reg.status.count = static_cast<uint16_t>(reg.records.size());
        Seal(reg.header);
        Seal(reg.status);
        memory.Put(Address::RegHeader, reg.header);
        memory.Put(Address::RegStatus, reg.status);
        memory.Write(Address::RegRecords, BytesOf(reg.records));
        anything = true;
    }

    for (std::size_t k = 0; k < image.odsTests.size(); ++k) {
        if (!image.odsTests[k]) continue;
        OdsTest test = *image.odsTests[k];
        test.header.signature = kRecorderSignature;
        test.header.count = static_cast<uint16_t>(test.measurements.size());
        Seal(test.header);
        memory.Put(static_cast<uint32_t>(Address::OdsHeaders + k * sizeof(strOdsEnyHeader)), test.header);
        memory.Write(Address::OdsSlotAt(static_cast<uint32_t>(k)), BytesOf(test.measurements));
        anything = true;
    }

    memory.SetRecorderFormat(image.format);
    memory.SetRecorderContents(anything ? 1 : 0);
}

}  // namespace Corvane::Lumera::Sim
