#pragma once
// Time of day in milliseconds since midnight, for measuring intervals of up
// to a day; plus the wall clock as seconds since 1970 and calendar days.

#include <string>

class KbxTime {
public:
    KbxTime() : ms_(0) {}
    explicit KbxTime(int ms) : ms_(ms) {}

    // ms_ = h*3600000 + m*60000 + s*1000 + ms (no range check; a sum beyond
    // the int range wraps around); returns it.
    int setHMS(int h, int m, int s, int ms);

    // Milliseconds since local / UTC midnight now.
    static int localTime();
    static int UTCTime();
    // Seconds since 1970-01-01 00:00:00 UTC, microsecond fraction.
    static double epoch();

    // Milliseconds since ms_; restart() also sets ms_ to now.
    int restart();
    int elapsed() const;
    // Milliseconds from one time of day to a later one, across midnight if
    // needed: always 0 .. 86399999.
    static int interval(int from, int to);

    // "hh:mm:ss:mmm"
    std::string toString() const;

    // The calendar date days after day.month.year (month 1-12, year with
    // its century), in place.
    static void dateAfter(int& day, int& month, int& year, int days);

    int ms_;
};
