// The instrument's own memory map: what it serves at each address, as its firmware lays out
// its memory. The host's copy of the same addresses lives in the library; the simulator keeps
// this one so that it stands as an instrument of its own, and a test compares the two.
//
// Small addresses are objects the instrument keeps whole: a request must name one exactly, for
// its whole size and in a direction it allows. Large addresses are bytes of its memory areas:
// the recorder (register, ODS and analysis areas) and the route areas, each reached by runs of
// at most the identity's maxData bytes.
#pragma once

#include <cstdint>

namespace Corvane::Lumera::Sim::Address {

// ---- Objects ----

inline constexpr uint32_t Identity = 1;            // the identity record it reports
inline constexpr uint32_t Clock = 10;              // its clock, seconds since 2000-01-01
inline constexpr uint32_t RouteHeader = 20;        // the header of the route it holds
inline constexpr uint32_t StartMark = 30;          // a host writes 0 here as a download begins
inline constexpr uint32_t Battery = 40;            // its battery record
inline constexpr uint32_t EndMark = 100;           // ... and here once the download is whole
inline constexpr uint32_t BitRate = 150;           // a host writes the rate it switches the line to
inline constexpr uint32_t RecorderFormat = 170;    // which recorder layout it keeps (10 or 11)
inline constexpr uint32_t RecorderContents = 180;  // 0 when its recorder is empty; erased by writing 0

inline constexpr uint32_t kSize_Identity = 34;
inline constexpr uint32_t kSize_Clock = 4;
inline constexpr uint32_t kSize_RouteHeader = 40;
inline constexpr uint32_t kSize_Battery = 4;
inline constexpr uint32_t kSize_BitRate = 4;
inline constexpr uint32_t kSize_Mark = 1;
inline constexpr uint32_t kSize_Word = 2;

// Who may do what with each object.
enum class Access { Read, Write, ReadWrite };

struct Object {
    uint32_t address;
    uint32_t size;
    Access access;
};

inline constexpr Object kObjects[] = {
    {Identity, kSize_Identity, Access::Read},
    {Clock, kSize_Clock, Access::ReadWrite},
    {RouteHeader, kSize_RouteHeader, Access::Read},
    {StartMark, kSize_Mark, Access::Write},
    {Battery, kSize_Battery, Access::Read},
    {EndMark, kSize_Mark, Access::Write},
    {BitRate, kSize_BitRate, Access::Write},
    {RecorderFormat, kSize_Word, Access::Read},
    {RecorderContents, kSize_Word, Access::ReadWrite},
};

// ---- The recorder's areas ----

inline constexpr uint32_t RegHeader = 0x01000000;   // the register recording's header
inline constexpr uint32_t RegStatus = 0x01000200;   // its status record (the record count)
inline constexpr uint32_t RegRecords = 0x01000400;  // its records, one after the other
inline constexpr uint32_t OdsHeaders = 0x01800000;  // the ten ODS test headers
inline constexpr uint32_t OdsSlots = 0x01800200;    // ODS test k's measurements at + k * OdsSlotSize
inline constexpr uint32_t OdsSlotSize = 0x8200;
inline constexpr uint32_t AnlIndex = 0x02000000;    // the analysis index
inline constexpr uint32_t AnlSlots = 0x02000200;    // analysis k's slot at + k * AnlSlotSize
inline constexpr uint32_t AnlSlotSize = 0xC800;
inline constexpr uint32_t AnlDataOffset = 0x200;    // in a slot: the header, then its data

inline constexpr uint32_t AnlHeaderAt(uint32_t k) { return AnlSlots + k * AnlSlotSize; }
inline constexpr uint32_t AnlDataAt(uint32_t k) { return AnlHeaderAt(k) + AnlDataOffset; }
inline constexpr uint32_t OdsSlotAt(uint32_t k) { return OdsSlots + k * OdsSlotSize; }

// ---- The route's areas: the top byte names the area, the low 24 bits the byte ----

inline constexpr uint32_t RouteTable = 0x80000000;
inline constexpr uint32_t MachineTable = 0x81000000;
inline constexpr uint32_t PointTable = 0x82000000;
inline constexpr uint32_t AnalysisTable = 0x83000000;
inline constexpr uint32_t MeasurementData = 0x84000000;

}  // namespace Corvane::Lumera::Sim::Address
