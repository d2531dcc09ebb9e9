/*
 * Checks the conversion of instants to local time under time zones set for the test, and the
 * reading and writing of environment variables. LocalTimeAt is compared with fixed dates, then
 * serves as the yardstick for LocalNow, whose result can't be known beforehand.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "platform/environment.h"
#include "testsupport/native.h"
#include "testsupport/temp_folder.h"

namespace pn::platform {
namespace {

// Central European time as a rule, so that no time zone database is needed.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

// The last two rows lie one second apart: 1238288399 is 00:59:59 UTC and still 01:59:59 in winter
// time, the next second is 03:00:00 in summer time. The offset must therefore come from the
// instant asked for, not from today's.
TEST(Clock, LocalTimeAtFollowsTheZoneRulesOfThatInstant) {
  struct Case {
    const char* name;
    const char* tz;
    std::int64_t unixSeconds;
    LocalDateTime local;
  };
  const Case cases[] = {
      {"the epoch in UTC", "UTC", 0, {1970, 1, 1, 0, 0, 0, 0}},
      {"a second before the epoch", "UTC", -1, {1969, 12, 31, 23, 59, 59, 0}},
      {"winter in Berlin is an hour ahead", kBerlin, 1232020800, {2009, 1, 15, 13, 0, 0, 0}},
      {"summer in Berlin is two hours ahead", kBerlin, 1244981109, {2009, 6, 14, 14, 5, 9, 0}},
      {"the last second before the clocks go forward",
       kBerlin,
       1238288399,
       {2009, 3, 29, 1, 59, 59, 0}},
      {"the first second after", kBerlin, 1238288400, {2009, 3, 29, 3, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    PN_IN_TIME_ZONE(c.tz, EXPECT_EQ(LocalTimeAt(c.unixSeconds), c.local) << c.name);
  }
}

// The largest 64-bit count of seconds lies some 292 billion years ahead, more than a 32-bit year
// can hold.
TEST(Clock, AnInstantNoCalendarYearHoldsGivesNothing) {
  PN_IN_TIME_ZONE("UTC",
                  EXPECT_EQ(LocalTimeAt(std::numeric_limits<std::int64_t>::max()), std::nullopt));
}

// The system clock's seconds since 1970, read the way LocalNow reads it.
std::int64_t UnixSecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The second may change while LocalNow runs, so its result may match the instant read before it or
// the one read after. The milliseconds are cleared first because LocalTimeAt works on whole
// seconds.
void ExpectLocalNowIsTheLocalTimeOfNow() {
  const std::int64_t before = UnixSecondsNow();
  const LocalDateTime now = LocalNow();
  const std::int64_t after = UnixSecondsNow();
  auto withoutMillis = now;
  withoutMillis.millisecond = 0;
  EXPECT_TRUE(withoutMillis == LocalTimeAt(before) || withoutMillis == LocalTimeAt(after));
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LT(now.millisecond, 1000);
}

// LocalNow keeps the conversion of a second: a zone set in between, even within that second,
// still counts.
TEST(Clock, LocalNowIsTheLocalTimeOfNow) {
  // Berlin comes twice so that the last round has to replace a conversion kept for Tokyo.
  for (const char* tz : {kBerlin, "UTC", "Asia/Tokyo", kBerlin}) {
    SCOPED_TRACE(tz);
    PN_IN_TIME_ZONE(tz, ExpectLocalNowIsTheLocalTimeOfNow());
  }
}

TEST(Environment, SetsReplacesAndRemovesAVariable) {
  const std::string name = "PN_ENVIRONMENT_TEST";
  test::ScopedEnvironment clean{{name.c_str(), nullptr}};
  EXPECT_EQ(EnvironmentValue(name), std::nullopt);
  ASSERT_EQ(SetEnvironmentValue(name, "Grüße = 1"), 0);
  EXPECT_EQ(EnvironmentValue(name), "Grüße = 1");
  // An empty value must stay distinct from a variable that is not set.
  ASSERT_EQ(SetEnvironmentValue(name, ""), 0);
  EXPECT_EQ(EnvironmentValue(name), "");
  ASSERT_EQ(SetEnvironmentValue(name, std::nullopt), 0);
  EXPECT_EQ(EnvironmentValue(name), std::nullopt);
  // "=" separates name and value in the environment, so a name can't contain it, nor can it be
  // empty.
  EXPECT_NE(SetEnvironmentValue("A=B", "x"), 0);
  EXPECT_NE(SetEnvironmentValue("", "x"), 0);
}

}  // namespace
}  // namespace pn::platform
