// Time: UTC breakdown across the whole instrument range, and local time to UTC in fixed zones.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <ctime>
#include <filesystem>

#include "platform/clock.h"

namespace Corvane::Lumera {
namespace {

void ExpectFields(const CalendarTime& t, int year, int month, int day, int hour, int minute,
                  int second) {
    EXPECT_EQ(t.year, year);
    EXPECT_EQ(t.month, month);
    EXPECT_EQ(t.day, day);
    EXPECT_EQ(t.hour, hour);
    EXPECT_EQ(t.minute, minute);
    EXPECT_EQ(t.second, second);
}

TEST(UtcBreakdown, CoversTheWholeInstrumentClock) {
    ExpectFields(UtcBreakdown(kInstrumentEpoch), 2000, 1, 1, 0, 0, 0);
    ExpectFields(UtcBreakdown(kInstrumentEpoch + 86'400), 2000, 1, 2, 0, 0, 0);
    ExpectFields(UtcBreakdown(kInstrumentEpoch + 59 * 86'400), 2000, 2, 29, 0, 0, 0);
    ExpectFields(UtcBreakdown(kInstrumentEpoch + 4'294'967'295), 2136, 2, 7, 6, 28, 15);
    ExpectFields(UtcBreakdown(2'147'483'648), 2038, 1, 19, 3, 14, 8);  // past 32-bit time_t
    ExpectFields(UtcBreakdown(-1), 1969, 12, 31, 23, 59, 59);
}

TEST(UtcBreakdown, ATimeBeyondTheCalendarGivesTheDefaultFields) {
    ExpectFields(UtcBreakdown(INT64_MAX), 1970, 1, 1, 0, 0, 0);
}

TEST(InstrumentNow, IsTheHostsUtcClockSince2000) {
    const int64_t before = UtcNow();
    const uint32_t now = InstrumentNow();
    const int64_t after = UtcNow();
    EXPECT_GE(int64_t{now}, before - kInstrumentEpoch);
    EXPECT_LE(int64_t{now}, after - kInstrumentEpoch);
    EXPECT_GT(before, int64_t{1'700'000'000});  // the host clock is in this century
}

struct ZoneCase {
    const char* zone;
    CalendarTime local;
    int64_t utc;
};

void PrintTo(const ZoneCase& c, std::ostream* os) {
    *os << c.zone << " " << c.local.year << "-" << c.local.month << "-" << c.local.day << " "
        << c.local.hour << ":" << c.local.minute << ":" << c.local.second;
}

class LocalToUtcInZone : public ::testing::TestWithParam<ZoneCase> {};

// Each test runs in its own process, so setting TZ here touches no other test.
TEST_P(LocalToUtcInZone, ConvertsAsTheZonesRulesSay) {
    const ZoneCase& c = GetParam();
    const std::string zone = c.zone;
    if (zone[0] == ':' && !std::filesystem::exists("/usr/share/zoneinfo/" + zone.substr(1)))
        GTEST_SKIP() << "no time zone data for " << zone;
    ASSERT_EQ(::setenv("TZ", c.zone, 1), 0);
    ::tzset();
    EXPECT_EQ(LocalToUtc(c.local), c.utc);
}

constexpr const char* kMadridRules = "CET-1CEST,M3.5.0,M10.5.0/3";

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalToUtcInZone,
    ::testing::Values(
        ZoneCase{"UTC", {2000, 1, 1, 0, 0, 0}, 946'684'800},
        ZoneCase{"UTC", {2000, 1, 2, 0, 0, 0}, 946'771'200},
        ZoneCase{"UTC", {2136, 2, 7, 6, 28, 15}, 946'684'800 + 4'294'967'295},
        // Fields out of range carry: 1999-12-31 24:00:00 and 2000-01-01 00:00:86400.
        ZoneCase{"UTC", {1999, 12, 31, 24, 0, 0}, 946'684'800},
        ZoneCase{"UTC", {2000, 1, 1, 0, 0, 86'400}, 946'771'200},
        ZoneCase{"UTC", {1999, 13, 1, 0, 0, 0}, 946'684'800},
        ZoneCase{"UTC", {2000, 0, 1, 0, 0, 0}, 944'006'400},  // month 0: December 1999
        ZoneCase{"UTC", {1969, 12, 31, 23, 59, 59}, -1},      // -1 is a time, not a failure
        // A fixed zone one hour east of UTC, without daylight saving.
        ZoneCase{"CET-1", {2000, 1, 1, 1, 0, 0}, 946'684'800},
        ZoneCase{"CET-1", {2020, 7, 1, 12, 0, 0}, 1'593'601'200},
        // Central European rules: one hour in winter, two in summer.
        ZoneCase{kMadridRules, {2000, 1, 1, 1, 0, 0}, 946'684'800},
        ZoneCase{kMadridRules, {2020, 7, 1, 12, 0, 0}, 1'593'597'600},
        // The last second of winter time and the first of summer time, 2020-03-29.
        ZoneCase{kMadridRules, {2020, 3, 29, 1, 59, 59}, 1'585'443'599},
        ZoneCase{kMadridRules, {2020, 3, 29, 3, 0, 0}, 1'585'443'600},
        ZoneCase{":Europe/Madrid", {2020, 7, 1, 12, 0, 0}, 1'593'597'600},
        ZoneCase{":Europe/Madrid", {2020, 12, 1, 12, 0, 0}, 1'606'820'400}));

TEST(LocalToUtc, ADateBeyondTheTimeLibrarysRangeIsNoTime) {
    ASSERT_EQ(::setenv("TZ", "UTC", 1), 0);
    ::tzset();
    EXPECT_EQ(LocalToUtc({INT32_MIN, 1, 1, 0, 0, 0}), kNoTime);
    EXPECT_EQ(LocalToUtc({INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}),
              kNoTime);
}

}  // namespace
}  // namespace Corvane::Lumera
