// The simulator keeps its own memory map, written from the instrument's side; the host keeps
// another. They must agree on every address and size the host uses, or the simulator would
// stop being a test of the host.
#include <gtest/gtest.h>

#include "instrument_map.h"
#include "link/memory_map.h"

namespace Corvane::Lumera {
namespace {

namespace Host = Corvane::Lumera::Address;
namespace Instrument = Corvane::Lumera::Sim::Address;

TEST(MemoryMaps, TheInstrumentsAndTheHostsAgree) {
    const uint32_t pairs[][2] = {
        {Host::Identity, Instrument::Identity}, {Host::Clock, Instrument::Clock},
        {Host::RouteHeader, Instrument::RouteHeader}, {Host::StartMark, Instrument::StartMark},
        {Host::Battery, Instrument::Battery}, {Host::EndMark, Instrument::EndMark},
        {Host::BitRate, Instrument::BitRate}, {Host::RecorderFormat, Instrument::RecorderFormat},
        {Host::RecorderContents, Instrument::RecorderContents},
        {Host::kSize_Identity, Instrument::kSize_Identity}, {Host::kSize_Clock, Instrument::kSize_Clock},
        {Host::kSize_RouteHeader, Instrument::kSize_RouteHeader},
        {Host::kSize_Battery, Instrument::kSize_Battery}, {Host::kSize_BitRate, Instrument::kSize_BitRate},
        {Host::kSize_Mark, Instrument::kSize_Mark}, {Host::kSize_Word, Instrument::kSize_Word},
        {Host::RegHeader, Instrument::RegHeader}, {Host::RegStatus, Instrument::RegStatus},
        {Host::RegRecords, Instrument::RegRecords}, {Host::OdsHeaders, Instrument::OdsHeaders},
        {Host::OdsSlotAt(0), Instrument::OdsSlotAt(0)}, {Host::OdsSlotAt(9), Instrument::OdsSlotAt(9)},
        {Host::AnlIndex, Instrument::AnlIndex}, {Host::AnlHeaderAt(0), Instrument::AnlHeaderAt(0)},
        {Host::AnlHeaderAt(511), Instrument::AnlHeaderAt(511)},
        {Host::AnlDataAt(0), Instrument::AnlDataAt(0)}, {Host::AnlDataAt(511), Instrument::AnlDataAt(511)},
        {Host::RouteTable, Instrument::RouteTable}, {Host::MachineTable, Instrument::MachineTable},
        {Host::PointTable, Instrument::PointTable}, {Host::AnalysisTable, Instrument::AnalysisTable},
        {Host::MeasurementData, Instrument::MeasurementData},
    };
    for (const auto& [host, instrument] : pairs) EXPECT_EQ(host, instrument);
}

}  // namespace
}  // namespace Corvane::Lumera
