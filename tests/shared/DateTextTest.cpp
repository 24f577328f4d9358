/*
 * Checks the fixed date text in both directions: formatting a moment, parsing it back, and
 * refusing text that strays from the pattern. The text is in UTC with three digits of
 * milliseconds, and its alphabetical order must match time order, because stored dates are
 * compared as text.
 */
#include "shared/DateText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace grubble {
namespace {

using namespace std::chrono;

Moment at(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

TEST(DateTextTest, FormatsAndParsesBackTheSameMoment) {
    struct Case {
        Moment moment;
        const char* text;
    };
    // The 1969 row is one millisecond before the epoch, a negative count, so rounding towards zero
    // would show there.
    const Case cases[] = {
        {at(2024, 3, 5, 14, 7, 9, 123), "2024-03-05 14:07:09.123"},
        {at(1970, 1, 1, 0, 0, 0, 0), "1970-01-01 00:00:00.000"},
        {at(1969, 12, 31, 23, 59, 59, 999), "1969-12-31 23:59:59.999"},
        {at(2024, 2, 29, 23, 0, 0, 5), "2024-02-29 23:00:00.005"},
        {at(9999, 12, 31, 23, 59, 59, 999), "9999-12-31 23:59:59.999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDateText(c.moment), c.text);
        EXPECT_EQ(parseDateText(c.text), c.moment) << c.text;
    }
}

TEST(DateTextTest, IgnoresTheUsersTimeZoneAndLocale) {
    const char* oldTz = std::getenv("TZ");
    setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14: any local leak would change the day
    // The C library takes up the changed TZ at this call; 14:07 UTC is then 04:07 on 6 March in
    // local time.
    tzset();
    std::setlocale(LC_ALL, "C.UTF-8");
    const auto text = formatDateText(at(2024, 3, 5, 14, 7, 9, 123));
    if (oldTz) {
        setenv("TZ", oldTz, 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(text, "2024-03-05 14:07:09.123");
}

TEST(DateTextTest, TextOrderIsTimeOrder) {
    const Moment base = at(2024, 3, 5, 23, 59, 59, 999);
    // One millisecond carries through seconds, minutes and hours into the next day, so nearly all
    // the digits change.
    const auto a = formatDateText(base);
    const auto b = formatDateText(base + milliseconds{1});
    EXPECT_LT(a, b);
    EXPECT_EQ(b, "2024-03-06 00:00:00.000");
    // A stored date at exactly the window's edge counts as inside it (SQLite's text has no ms).
    EXPECT_GE(std::string("2024-03-05 14:07:09.000"), std::string("2024-03-05 14:07:09"));
}

TEST(DateTextTest, RejectsEverythingButThePattern) {
    // Some entries have the right shape but name no real date or hour, such as 30 February. The
    // last has the right length, 23 characters, but starts with a space.
    for (const char* text :
         {"", "2024-03-05T14:07:09Z", "2024-03-05 14:07:09", "2024-03-05 14:07:09.12",
          "2024-03-05 14:07:09.1234", "2024-02-30 00:00:00.000", "2024-13-01 00:00:00.000",
          "2024-03-05 24:00:00.000", "2024-03-05 14:60:00.000", "2024-03-05 14:07:09,123",
          "2024-03-0a 14:07:09.123", " 2024-03-05 14:07:09.12"}) {
        EXPECT_FALSE(parseDateText(text)) << text;
    }
}

}  // namespace
}  // namespace grubble
