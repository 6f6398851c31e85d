#include "KbxLogOnce.h"

#include <cstdarg>
#include <cstdio>

KbxLogOnce::~KbxLogOnce() { report(); }

bool KbxLogOnce::log(char const* format, ...) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_++ > 0) return false;
    char buf[4096];
    va_list args;
    va_start(args, format);
    int const n = vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    first_ = n < 0 ? "" : buf;
    reported_ = 1;
    Kbx::log.logPuts(level_, first_.c_str());
    return true;
}

long KbxLogOnce::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

void KbxLogOnce::reportLocked() {
    if (count_ <= reported_) return;
    long const n = count_ - reported_;
    Kbx::log.logPrintf(level_, "%s (repeated %ld more time%s)", first_.c_str(), n, n == 1 ? "" : "s");
    reported_ = count_;
}

void KbxLogOnce::report() {
    std::lock_guard<std::mutex> lock(mutex_);
    reportLocked();
}

void KbxLogOnce::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    reportLocked();
    count_ = 0;
    reported_ = 0;
    first_.clear();
}
