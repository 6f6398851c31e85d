#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "KbxThread.h"
#include "KbxTime.h"

namespace {

TEST(KbxTimeTest, ToString) {
    struct Case {
        int ms;
        char const* want;
    } cases[] = {
        {0, "00:00:00:000"},
        {86399999, "23:59:59:999"},
        {13 * 3600000 + 5 * 60000 + 9 * 1000 + 42, "13:05:09:042"},
        {90000000, "25:00:00:000"},  // no range check
    };
    for (Case const& c : cases) EXPECT_EQ(KbxTime(c.ms).toString(), c.want) << c.ms;
}

TEST(KbxTimeTest, SetHMS) {
    KbxTime t;
    EXPECT_EQ(t.setHMS(13, 5, 9, 42), 47109042);
    EXPECT_EQ(t.ms_, 47109042);
    EXPECT_EQ(t.setHMS(25, 61, 0, 1500), 25 * 3600000 + 61 * 60000 + 1500);
    // Negative parts subtract; sums beyond the int range wrap around.
    EXPECT_EQ(t.setHMS(0, -1, 0, 0), -60000);
    EXPECT_EQ(t.setHMS(1000, 0, 0, 0), static_cast<int>(1000u * 3600000u));
    EXPECT_EQ(t.setHMS(INT_MAX, INT_MAX, INT_MAX, INT_MAX),
              static_cast<int>(static_cast<unsigned>(INT_MAX) * (3600000u + 60000u + 1000u + 1u)));
}

TEST(KbxTimeTest, IntervalWrapsAtMidnight) {
    struct Case {
        int from, to, want;
    } cases[] = {
        {86399000, 1000, 2000},  // 23:59:59.000 to 00:00:01.000
        {1000, 1000, 0},
        {1000, 5000, 4000},
        {1000, 999, 86399999},
        {0, 86399999, 86399999},
    };
    for (Case const& c : cases) EXPECT_EQ(KbxTime::interval(c.from, c.to), c.want) << c.from << " " << c.to;
}

// Sets TZ for one scope and restores what was there before.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(char const* tz) {
        char const* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(ScopedTimeZone const&) = delete;
    ScopedTimeZone& operator=(ScopedTimeZone const&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

TEST(KbxTimeTest, LocalTimeIsTheZonesTimeInWinterAndSummer) {
    // POSIX zone rules need no time zone database. The summer zone keeps
    // daylight saving time all year (from a day before each year begins to a
    // day after it ends), so both offsets are checked on any date.
    struct Case {
        char const* tz;
        int offset_h;
    } const cases[] = {
        {"CET-1", 1},                     // central European winter time
        {"CET-1CEST,J1/-24,J365/48", 2},  // central European summer time
        {"EST5", -5},                     // behind UTC: the day wraps
    };
    long long const day = 86400000;
    for (Case const& c : cases) {
        ScopedTimeZone zone(c.tz);
        int const utc = KbxTime::UTCTime();
        int const local = KbxTime::localTime();
        long long const shift = ((static_cast<long long>(local) - utc) % day + day) % day;
        long long const want = (c.offset_h * 3600000LL + day) % day;
        // The two clocks are read a moment apart.
        EXPECT_NEAR(static_cast<double>(shift), static_cast<double>(want), 1000.0) << c.tz;
    }
}

TEST(KbxTimeTest, ClockReadings) {
    int local = KbxTime::localTime();
    EXPECT_GE(local, 0);
    EXPECT_LT(local, 86400000);
    // UTC time of day agrees with the epoch clock.
    double epoch = KbxTime::epoch();
    int utc = KbxTime::UTCTime();
    double fromEpoch = std::fmod(epoch, 86400.0) * 1000.0;
    double diff = std::fabs(fromEpoch - utc);
    EXPECT_TRUE(diff < 2000 || diff > 86400000 - 2000) << fromEpoch << " " << utc;

    KbxTime t;
    t.restart();
    int start = t.ms_;
    KbxThread::usleep(25000);
    EXPECT_GE(t.elapsed(), 20);
    EXPECT_EQ(t.ms_, start);  // elapsed() leaves the start alone
    EXPECT_GE(t.restart(), 20);
    EXPECT_NE(t.ms_, start);
}

}  // namespace
