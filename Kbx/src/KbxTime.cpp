#include "KbxTime.h"

#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace {

int const day_ms = 86400000;

// Milliseconds of the day now, with the clock broken down by toTm
// (localtime_r or gmtime_r); 0 when that fails.
int msOfDayNow(struct tm* (*toTm)(time_t const*, struct tm*)) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t secs = tv.tv_sec;
    struct tm t;
    if (!toTm(&secs, &t)) return 0;
    KbxTime k;
    return k.setHMS(t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(tv.tv_usec / 1000));
}

}  // namespace

int KbxTime::setHMS(int h, int m, int s, int ms) {
    // Summed as unsigned so that values beyond the int range wrap around
    // instead of overflowing.
    ms_ = static_cast<int>(static_cast<unsigned>(h) * 3600000u + static_cast<unsigned>(m) * 60000u +
                           static_cast<unsigned>(s) * 1000u + static_cast<unsigned>(ms));
    return ms_;
}

int KbxTime::localTime() { return msOfDayNow(localtime_r); }

int KbxTime::UTCTime() { return msOfDayNow(gmtime_r); }

double KbxTime::epoch() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1000000.0;
}

void KbxTime::dateAfter(int& day, int& month, int& year, int days) {
    // Noon: no leap second or offset moves it across a day.
    struct tm t {};
    t.tm_mday = day + days;
    t.tm_mon = month - 1;
    t.tm_year = year - 1900;
    t.tm_hour = 12;
    time_t const secs = timegm(&t);
    struct tm out {};
    if (!gmtime_r(&secs, &out)) return;
    day = out.tm_mday;
    month = out.tm_mon + 1;
    year = out.tm_year + 1900;
}

int KbxTime::interval(int from, int to) {
    long long d = static_cast<long long>(to) - from;
    if (d < 0) d += day_ms;
    return static_cast<int>(d);
}

int KbxTime::restart() {
    int now = localTime();
    int d = interval(ms_, now);
    ms_ = now;
    return d;
}

int KbxTime::elapsed() const { return interval(ms_, localTime()); }

std::string KbxTime::toString() const {
    unsigned ms = static_cast<unsigned>(ms_);
    char buf[48];
    snprintf(buf, sizeof buf, "%02u:%02u:%02u:%03u", ms / 3600000u, (ms % 3600000u) / 60000u,
             (ms / 1000u) % 60u, ms % 1000u);
    return buf;
}
