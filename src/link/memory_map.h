// Every instrument address the host uses, in one place.
#pragma once

#include <cstdint>

namespace Corvane::Lumera::Address {

// Small addresses: objects always read or written whole.
inline constexpr uint32_t Identity = 1;        // SlaveID, 34 bytes
inline constexpr uint32_t Clock = 10;          // uint32 instrument time
inline constexpr uint32_t RouteHeader = 20;    // strHeader, 40 bytes
inline constexpr uint32_t StartMark = 30;      // one zero byte, written
inline constexpr uint32_t Battery = 40;        // strBatSts, 4 bytes
inline constexpr uint32_t EndMark = 100;       // one zero byte, written
inline constexpr uint32_t BitRate = 150;       // uint32, written
inline constexpr uint32_t RecorderFormat = 170;    // uint16
inline constexpr uint32_t RecorderContents = 180;  // uint16

inline constexpr uint32_t kSize_Identity = 34;
inline constexpr uint32_t kSize_Clock = 4;
inline constexpr uint32_t kSize_RouteHeader = 40;
inline constexpr uint32_t kSize_Battery = 4;
inline constexpr uint32_t kSize_BitRate = 4;
inline constexpr uint32_t kSize_Mark = 1;
inline constexpr uint32_t kSize_Word = 2;

// Recorder areas.
inline constexpr uint32_t RegHeader = 0x01000000;   // strRegSaveHdr, 14 bytes
inline constexpr uint32_t RegStatus = 0x01000200;   // strRegSaveSts, 64 bytes
inline constexpr uint32_t RegRecords = 0x01000400;  // strDynVariables[count]
inline constexpr uint32_t OdsHeaders = 0x01800000;  // strOdsEnyHeader[10]
inline constexpr uint32_t OdsSlots = 0x01800200;    // slot k at + k * OdsSlotSize
inline constexpr uint32_t OdsSlotSize = 0x8200;
inline constexpr uint32_t AnlIndex = 0x02000000;    // strAnlSdIdx, 10 bytes
inline constexpr uint32_t AnlSlots = 0x02000200;    // header of slot k at + k * AnlSlotSize
inline constexpr uint32_t AnlSlotSize = 0xC800;
inline constexpr uint32_t AnlDataOffset = 0x200;    // a slot's data, after its header room

// The blocks the recorder's records lie in, which a read may run on into (ReadShort): each
// descriptive record (register header and status, the ODS headers, the analysis index, an
// analysis header) opens a 512-byte block of its own; the register records have the room of
// the most records (36,000 of 94 bytes); an ODS slot and an analysis slot's data room are theirs.
inline constexpr uint32_t kRecordBlock = 0x200;
inline constexpr uint32_t kRegRecordsRoom = 36'000u * 94u;
inline constexpr uint32_t kAnlDataRoom = AnlSlotSize - AnlDataOffset;
// The bytes of a block of `block` bytes after a run of `length` from its start.
inline constexpr uint32_t RoomAfter(uint32_t block, uint32_t length) {
    return length < block ? block - length : 0;
}

inline constexpr uint32_t AnlHeaderAt(uint32_t k) { return AnlSlots + k * AnlSlotSize; }
inline constexpr uint32_t AnlDataAt(uint32_t k) { return AnlHeaderAt(k) + AnlDataOffset; }
inline constexpr uint32_t OdsSlotAt(uint32_t k) { return OdsSlots + k * OdsSlotSize; }

// Route areas: the top byte selects the area, the low 24 bits are the byte offset.
inline constexpr uint32_t RouteTable = 0x80000000;
inline constexpr uint32_t MachineTable = 0x81000000;
inline constexpr uint32_t PointTable = 0x82000000;
inline constexpr uint32_t AnalysisTable = 0x83000000;
inline constexpr uint32_t MeasurementData = 0x84000000;

}  // namespace Corvane::Lumera::Address
