/*
 * Checks date-times held as a number of days against their text stamps, in both directions. One
 * fixed moment in March 2024 runs through most cases, so digit stamps, compact stamps and parsed
 * texts can be compared with one another. Expected values come from a helper that fails the test
 * itself when its fields name no real moment.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/apputils.h"

namespace {

// The fields after the day default to midnight. r starts at 0 so that there is a defined value to
// return.
TDateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TDateTime r = 0;
  EXPECT_TRUE(TRYENCODEDATETIME(y, mo, d, h, mi, s, ms, r));
  return r;
}

// Month, hour and minute have one digit each, so a stamp that forgets its leading zeros shows up
// at once.
const TDateTime March15 = dt(2024, 3, 15, 9, 5, 30);

TEST(AppUtilsDates, DayCount) {
  // Day 0 is 30 December 1899. The whole part counts days and the fraction is the time, so noon
  // adds 0.5.
  EXPECT_DOUBLE_EQ(dt(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(dt(1900, 1, 1), 2.0);
  EXPECT_DOUBLE_EQ(dt(2024, 3, 15), 45366.0);
  EXPECT_DOUBLE_EQ(dt(2000, 1, 1, 12), 36526.5);
  int y, mo, d, h, mi, s, ms;
  // The last millisecond of a leap day: rounding up while decoding would give 1 March.
  DECODEDATETIME(dt(2024, 2, 29, 23, 59, 59, 999), y, mo, d, h, mi, s, ms);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}),
            (std::vector<int>{2024, 2, 29, 23, 59, 59, 999}));
  TDateTime r;
  EXPECT_FALSE(TRYENCODEDATETIME(2023, 2, 29, 0, 0, 0, 0, r));
  EXPECT_FALSE(TRYENCODEDATETIME(2024, 0, 1, 0, 0, 0, 0, r));
  EXPECT_FALSE(TRYENCODEDATETIME(2024, 1, 1, 24, 0, 0, 0, r));
  EXPECT_EQ(DATETIMETOUNIX(UNIXTODATETIME(1700000000)), 1700000000);
  // 25569 days lie between day 0 and 1 January 1970, the start of Unix time.
  EXPECT_DOUBLE_EQ(UNIXTODATETIME(0), 25569.0);
}

TEST(AppUtilsDates, Stamps) {
  EXPECT_EQ(YYYYMMDD("", March15), "20240315");
  EXPECT_EQ(YYYYMMDDHH("", March15), "2024031509");
  EXPECT_EQ(YYYYMMDDHHMM("", March15), "202403150905");
  EXPECT_EQ(YYYYMMDDHHMMSS("", March15), "20240315090530");
  EXPECT_EQ(HHMMSSMMM("", dt(2024, 3, 15, 9, 5, 30, 7)), "090530007");
  EXPECT_EQ(HHMMSSMMM(":", dt(2024, 3, 15, 9, 5, 30, 7)), "09:05:30:007");
  // The compact form writes a field as one character: 0-9, then A-Z for 10 to 35, then a-z from
  // 36. Day 15 is F, second 30 is U and 59 is x.
  EXPECT_EQ(YYYYAB("", March15), "20243F");
  EXPECT_EQ(YYYYABABC("", March15), "20243F95U");
  EXPECT_EQ(YYYYABABC("", dt(2024, 12, 31, 23, 59, 59)), "2024CVNxx");
  // With three separators the first goes inside the date, the second between date and time, the
  // third inside the time. A single one is used throughout.
  EXPECT_EQ(YYYYMMDDHHMM("-T:", March15), "2024-03-15T09:05");
  EXPECT_EQ(YYYYMMDDHHMM("-", March15), "2024-03-15-09-05");
  EXPECT_EQ(YYYYMMDDHHMMSS("-T:", March15), "2024-03-15T09:05:30");
  EXPECT_EQ(YYYYMMDD("/", March15), "2024/03/15");
  EXPECT_EQ(YYYYAB(".", March15), "2024.3.F");
}

TEST(AppUtilsDates, ZeroMeansNow) {
  const TDateTime before = NOW();
  const TDateTime back = YMD2DATETIME(YYYYMMDDHHMMSS("", 0), -1);
  const TDateTime after = NOW();
  // The stamp keeps whole seconds, so the lower bound is rounded down to the second. The 1e-9 day,
  // about 0.09 ms, absorbs floating-point error.
  EXPECT_GE(back, std::floor(before * 86400) / 86400 - 1e-9);
  EXPECT_LE(back, after + 1e-9);
  // Universal and local time lie less than a day apart.
  EXPECT_LT(std::fabs(NOWUTC() - NOW()), 1.0);
}

TEST(AppUtilsDates, CompactRoundTrip) {
  EXPECT_DOUBLE_EQ(YMD2DATETIME("20243F95U", -1), March15);
  EXPECT_DOUBLE_EQ(YMD2DATETIME(YYYYABABC("", March15), -1), March15);
  // The defaults differ, so two failed readings could not pass as equal.
  EXPECT_DOUBLE_EQ(YMD2DATETIME("20243F", -1), YMD2DATETIME("20240315", -2));
}

TEST(AppUtilsDates, Reading) {
  struct Case {
    const char* text;
    TDateTime expected;  // -1 = the default
  };
  const Case cases[] = {
      {"20240315", dt(2024, 3, 15)},
      {"2024031509", dt(2024, 3, 15, 9)},
      {"202403150905", dt(2024, 3, 15, 9, 5)},
      {"20240315090530", March15},
      {"20240315090530123", dt(2024, 3, 15, 9, 5, 30, 123)},
      {"2024031595U", March15},            // digit date, compact time
      {"D20240315", dt(2024, 3, 15)},      // one-letter prefix
      {"D20243F", dt(2024, 3, 15)},
      {"D20243F95U", March15},
      {"2024-03-15 09:05:30", March15},    // any separators
      {"2024", dt(2024, 1, 1)},            // month and day fall back to 1
      {"202", -1},                         // 3 characters
      {"abc", -1},
      {"00000315", -1},                    // year 0
      {"20241315", -1},                    // month 13
      {"20240230", -1},                    // 30 February
      {"20240332", -1},                    // day 32
      {"2024031525", -1},                  // hour 25
      {"20240015", -1},                    // month 0
      {"2024Dz", -1},                      // compact month 13
      {"20243FxUU", -1},                   // compact hour 59
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(YMD2DATETIME(c.text, -1), c.expected) << c.text;
}

TEST(AppUtilsDates, CompactToDigits) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // A one-letter prefix is kept and text from a late "=" on is cut off. In "2024?F" the month
  // becomes -1 and F becomes 15, hence "-115".
  const Case cases[] = {
      {"D20243F", "D20240315"},
      {"20243F95U", "20240315090530"},
      {"20240315", "20240315"},
      {"2024031595U", "20240315090530"},
      {"20243F=rest", "20240315"},
      {"ab=20243F", "ab=20240315"},  // "=" too early: the whole text
      {"2024?F", "2024-115"},        // outside the alphabet: -1
      {"2024", "2024"},
      {"D2", "D2"},
  };
  for (const Case& c : cases) EXPECT_EQ(TIMESTAMPABC2MMDD(c.text), c.expected) << c.text;
}

}  // namespace
