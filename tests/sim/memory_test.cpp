// The memory model by itself: small objects, the sparse paged areas and their limits.
#include <gtest/gtest.h>

#include "link/memory_map.h"
#include "memory.h"

namespace Corvane::Lumera::Sim {
namespace {

TEST(MemoryTest, AreaRunsStopAtTheTopOfTheAddressSpaceAndBelowTheAreas) {
    Memory m;
    const std::vector<uint8_t> two{1, 2};
    EXPECT_TRUE(m.Write(0xFFFFFFFE, two));
    EXPECT_EQ(m.Read(0xFFFFFFFE, 2), two);
    EXPECT_FALSE(m.Write(0xFFFFFFFF, two));
    EXPECT_TRUE(m.Read(0xFFFFFFFF, 2).empty());
    EXPECT_FALSE(m.Fill(0xFFFFFF00, 0x101, 7));
    EXPECT_FALSE(m.Write(Memory::kAreaBase - 1, two));
    EXPECT_EQ(m.Read(0xFFFFFFFE, 2), two);  // a refused run changed nothing
    EXPECT_EQ(m.PageCount(), 1u);
}

TEST(MemoryTest, PagesAreMadeOnWriteAndGivenBackWhenClearedWhole) {
    Memory m;
    const uint32_t base = Address::RegRecords;  // 0x01000400, not page aligned
    EXPECT_EQ(m.Read(base, 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(m.PageCount(), 0u);  // reading allocates nothing
    ASSERT_TRUE(m.Fill(base, 3 * Memory::kPageSize, 0xAB));
    EXPECT_EQ(m.PageCount(), 4u);
    EXPECT_EQ(m.Read(base - 1, 3), (std::vector<uint8_t>{0, 0xAB, 0xAB}));
    // Clear whole pages 1 and 2 and part of 0 and 3.
    ASSERT_TRUE(m.Clear(base + 0x100, 3 * Memory::kPageSize - 0x200));
    EXPECT_EQ(m.PageCount(), 2u);
    EXPECT_EQ(m.Read(base + 0xFF, 2), (std::vector<uint8_t>{0xAB, 0}));
    const uint32_t end = base + 3 * Memory::kPageSize;
    EXPECT_EQ(m.Read(end - 0x101, 2), (std::vector<uint8_t>{0, 0xAB}));
    m.ClearAreas();
    EXPECT_EQ(m.PageCount(), 0u);
}

TEST(MemoryTest, SmallObjectsAreSetWholeAndTypedRecordsRoundTrip) {
    Memory m;
    EXPECT_EQ(m.SmallSize(Address::Identity), 34u);
    EXPECT_FALSE(m.SmallSize(2));
    EXPECT_FALSE(m.SetSmall(Address::Battery, std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(m.SetSmall(2, std::vector<uint8_t>{1}));
    m.SetBattery(1, 2);
    EXPECT_EQ(m.GetSmall(Address::Battery), (std::vector<uint8_t>{1, 0, 2, 0}));
    EXPECT_TRUE(m.GetSmall(2).empty());
    m.SetRecorderContents(0x1234);
    EXPECT_EQ(m.RecorderContents(), 0x1234);

    m.DefineSmall(60, 3, Memory::Access::Read);
    EXPECT_TRUE(m.Accepts(0, 60, 3));
    EXPECT_FALSE(m.Accepts(1, 60, 3));

    strBatSts b = Zeroed<strBatSts>();
    b.carga = 7;
    ASSERT_TRUE(m.Put(Address::AnlIndex, b));
    EXPECT_EQ(int{m.Get<strBatSts>(Address::AnlIndex).carga}, 7);
}

TEST(MemoryTest, TheClockRunsFromItsSettingAndItsBytesSetIt) {
    Memory m;
    m.SetClock(5000);
    EXPECT_LE(m.Clock() - 5000u, 5u);
    ASSERT_TRUE(m.SetSmall(Address::Clock, std::vector<uint8_t>{0x10, 0x27, 0, 0}));  // 10000
    EXPECT_LE(m.Clock() - 10000u, 5u);
    m.SetClockOffset(0);
    EXPECT_GT(m.Clock(), 700'000'000u);  // after 2022
}

TEST(MemoryTest, AnAreaAccessIsLimitedToMaxData) {
    Memory m;
    EXPECT_TRUE(m.Accepts(0, Address::RouteTable, 502));
    SlaveID id = m.Identity();
    id.maxData = 64;
    m.SetIdentity(id);
    EXPECT_TRUE(m.Accepts(1, Address::RouteTable, 64));
    EXPECT_FALSE(m.Accepts(1, Address::RouteTable, 65));
    EXPECT_TRUE(m.Accepts(0, Address::RouteHeader, 40));  // a small object is always whole
    id.maxData = -1;
    m.SetIdentity(id);
    EXPECT_FALSE(m.Accepts(0, Address::RouteTable, 0));
}

}  // namespace
}  // namespace Corvane::Lumera::Sim
