// The date-time value: ticks since 0001-01-01 in the proleptic Gregorian calendar.
#include <gtest/gtest.h>

#include <climits>

#include "lumera/DateTime.h"

namespace Corvane::Lumera {
namespace {

// Checks FromCalendar and the tick constructor against independently known values. A table of
// calendar fields, each with its expected second count and text, runs through one parameterized
// test, covering carries and clamping. A day-by-day walk from year 1 to 9999 then keeps its own
// running tick total, so an error in the leap rule shows at the first wrong day. The last tests
// build values straight from tick counts, where no clamping applies, and compare values for
// equality.
constexpr int64_t kTicksPerDay = 86'400 * DateTime::TicksPerSecond;

// The expected columns describe the normalized result, not the input: 1900-02-29 has the seconds
// and text of 1900-03-01, since 1900 is no leap year.
struct DateCase {
    int year, month, day, hour, minute, second;  // as given to FromCalendar
    // Whole seconds, which the test scales to ticks. For 1970-01-01 it is 719,162 days * 86,400 =
    // 62,135,596,800.
    int64_t seconds;                             // since 0001-01-01 00:00:00
    const char* text;                            // ToString of the result
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DateCase; a failing case is then named by its fields.
void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
        << c.second;
}

class FromCalendarCases : public ::testing::TestWithParam<DateCase> {};

TEST_P(FromCalendarCases, GivesTheTicksAndReadsBack) {
    const DateCase& c = GetParam();
    const DateTime t = DateTime::FromCalendar(c.year, c.month, c.day, c.hour, c.minute, c.second);
    // Ticks and text are checked separately, so an error in the forward conversion can't be hidden
    // by a matching error in reading back.
    EXPECT_EQ(t.Ticks(), c.seconds * DateTime::TicksPerSecond);
    EXPECT_EQ(t.ToString(), c.text);
}

// Months and days carry from any starting point: month -11 of 2001 is twelve months before January
// 2001, so January 2000, and day 61 of January 2000 passes 31 + 29 days to reach March 1. The
// INT_MAX and INT_MIN rows need intermediate sums that don't overflow before the clamp.
INSTANTIATE_TEST_SUITE_P(
    Table, FromCalendarCases,
    ::testing::Values(
        DateCase{1, 1, 1, 0, 0, 0, 0, "0001-01-01 00:00:00"},
        DateCase{1970, 1, 1, 0, 0, 0, 62'135'596'800, "1970-01-01 00:00:00"},
        DateCase{2000, 1, 1, 0, 0, 0, 63'082'281'600, "2000-01-01 00:00:00"},
        DateCase{2000, 1, 2, 0, 0, 0, 63'082'368'000, "2000-01-02 00:00:00"},
        DateCase{2136, 2, 7, 6, 28, 15, 63'082'281'600 + 4'294'967'295, "2136-02-07 06:28:15"},
        DateCase{9999, 12, 31, 23, 59, 59, 315'537'897'599, "9999-12-31 23:59:59"},
        // Leap years: every fourth, but not centuries, except every fourth century.
        DateCase{2000, 2, 29, 12, 0, 0, 63'087'422'400, "2000-02-29 12:00:00"},
        DateCase{2000, 3, 1, 0, 0, 0, 63'087'465'600, "2000-03-01 00:00:00"},
        DateCase{2024, 2, 29, 0, 0, 0, 63'844'761'600, "2024-02-29 00:00:00"},
        DateCase{1900, 2, 29, 0, 0, 0, 59'931'705'600, "1900-03-01 00:00:00"},
        DateCase{2100, 2, 29, 0, 0, 0, 66'243'139'200, "2100-03-01 00:00:00"},
        DateCase{2004, 12, 31, 23, 59, 59, 63'240'134'399, "2004-12-31 23:59:59"},
        // Fields out of range carry, either way.
        DateCase{1999, 13, 1, 0, 0, 0, 63'082'281'600, "2000-01-01 00:00:00"},
        DateCase{2000, 0, 1, 0, 0, 0, 63'079'603'200, "1999-12-01 00:00:00"},
        DateCase{2000, 3, 0, 0, 0, 0, 63'087'379'200, "2000-02-29 00:00:00"},
        DateCase{1999, 12, 31, 23, 59, 60, 63'082'281'600, "2000-01-01 00:00:00"},
        DateCase{2000, 1, 1, -1, 0, 0, 63'082'278'000, "1999-12-31 23:00:00"},
        DateCase{2000, 1, 1, 0, 0, 86'400, 63'082'368'000, "2000-01-02 00:00:00"},
        DateCase{2000, 1, 31 + 29 + 1, 0, 0, 0, 63'087'465'600, "2000-03-01 00:00:00"},
        DateCase{2000, 1, 1, 0, -1, 0, 63'082'281'540, "1999-12-31 23:59:00"},
        DateCase{2001, -11, 1, 0, 0, 0, 63'082'281'600, "2000-01-01 00:00:00"},
        // Outside 0001..9999: the nearer end.
        DateCase{0, 12, 31, 23, 59, 59, 0, "0001-01-01 00:00:00"},
        DateCase{1, 1, 1, 0, 0, -1, 0, "0001-01-01 00:00:00"},
        DateCase{10000, 1, 1, 0, 0, 0, 315'537'897'599, "9999-12-31 23:59:59"},
        DateCase{INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 315'537'897'599,
                 "9999-12-31 23:59:59"},
        DateCase{INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, 0, "0001-01-01 00:00:00"}));

TEST(DateTime, EveryDayFromYear1ToYear9999FollowsTheDayBeforeAndReadsBack) {
    // Ticks at midnight of the day being checked, summed from the month lengths alone and so
    // independent of the code under test.
    int64_t expected = 0;
    for (int year = 1; year <= 9999; ++year) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int lengths[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= lengths[month - 1]; ++day) {
                // Plain comparisons in the loop: three and a half million days. The calendar
                // repeats every 400 years, so reading the fields back in two whole cycles and at
                // both ends is enough.
                const DateTime t = DateTime::FromCalendar(year, month, day, 23, 59, 58);
                const bool readBack = year <= 401 || (year >= 1600 && year <= 2401) || year >= 9600;
                // 23:59:58 is two seconds before the next midnight. On the last day of 9999 that
                // is still one second below MaxTicks, so the upper clamp can't hide an error.
                const bool right =
                    t.Ticks() == expected + kTicksPerDay - 2 * DateTime::TicksPerSecond &&
                    (!readBack || (t.Year() == year && t.Month() == month && t.Day() == day &&
                                   t.Hour() == 23 && t.Minute() == 59 && t.Second() == 58));
                ASSERT_TRUE(right) << year << "-" << month << "-" << day << " gave "
                                   << t.ToString() << " at " << t.Ticks();
                expected += kTicksPerDay;
            }
        }
    }
    // After the last day the total is midnight of 10000-01-01; MaxTicks is one second less, the
    // start of 9999-12-31 23:59:59.
    EXPECT_EQ(expected, DateTime::MaxTicks + DateTime::TicksPerSecond);
}

TEST(DateTime, ReadsAnyTickCount) {
    EXPECT_EQ(DateTime().ToString(), "0001-01-01 00:00:00");
    // Fractions of a second are not shown.
    EXPECT_EQ(DateTime(DateTime::TicksPerSecond * 63'082'281'600 + 9'999'999).ToString(),
              "2000-01-01 00:00:00");
    // Before year 1: year 0 is a leap year of the proleptic calendar, then -1.
    EXPECT_EQ(DateTime(-1).ToString(), "0000-12-31 23:59:59");
    // Year 0 has 366 days, so this is its first midnight; one day more falls in year -1. Division
    // has to round down here, not toward zero.
    EXPECT_EQ(DateTime(-366 * kTicksPerDay).ToString(), "0000-01-01 00:00:00");
    EXPECT_EQ(DateTime(-367 * kTicksPerDay).ToString(), "-0001-12-31 00:00:00");
    // The extremes of the tick count do not overflow.
    EXPECT_EQ(DateTime(INT64_MAX).Year(), 29'228);
    // INT64_MIN has no positive counterpart, so a breakdown that negates the count would overflow
    // here.
    EXPECT_EQ(DateTime(INT64_MIN).Year(), -29'227);
    EXPECT_FALSE(DateTime(INT64_MIN).ToString().empty());
}

TEST(DateTime, ComparesByTicks) {
    // Hour 24 of January 1 carries to midnight of January 2, so differently written fields compare
    // equal.
    EXPECT_EQ(DateTime::FromCalendar(2000, 1, 2), DateTime::FromCalendar(2000, 1, 1, 24));
    EXPECT_FALSE(DateTime::FromCalendar(2000, 1, 2) == DateTime::FromCalendar(2000, 1, 1));
}

}  // namespace
}  // namespace Corvane::Lumera
