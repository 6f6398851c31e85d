#include "KbxThread.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <sched.h>

#include "KbxClock.h"

std::atomic<int> KbxThread::s_yield_time_{1};
KbxMutex KbxThread::s_mutex_(KbxMutex::RECURSIVE);

namespace {

// Waits until the monotonic deadline; a signal does not cut the wait short.
void waitMicroseconds(unsigned long us) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec deadline = Kbx::addMicroseconds(now, us);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace

KbxThread::KbxThread() : thread_(), started_(false) {}

KbxThread::~KbxThread() = default;

void* KbxThread::entry(void* self) {
    static_cast<KbxThread*>(self)->run();
    return nullptr;
}

bool KbxThread::start() {
    if (started_ || pthread_create(&thread_, nullptr, &KbxThread::entry, this) != 0) {
        fputs("KbxThread::start() failed!\n", stderr);
        return false;
    }
    started_ = true;
    return true;
}

int KbxThread::join() {
    if (!started_) return ESRCH;
    int rc = pthread_join(thread_, nullptr);
    if (rc == 0) started_ = false;
    return rc;
}

void KbxThread::exit() { pthread_exit(nullptr); }

void KbxThread::sleep(unsigned long seconds) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec deadline = now;
    // A deadline past the clock's range stops at its end rather than wrapping
    // into the past, which would return at once.
    time_t const last = std::numeric_limits<time_t>::max();
    if (seconds > static_cast<unsigned long>(last - now.tv_sec))
        deadline.tv_sec = last;
    else
        deadline.tv_sec += static_cast<time_t>(seconds);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void KbxThread::usleep(unsigned long microseconds) { waitMicroseconds(microseconds); }

void KbxThread::yield() {
    if (getYieldTime() > 0) sched_yield();
}

void KbxThread::setYieldTime(int t) { s_yield_time_.store(t, std::memory_order_relaxed); }

int KbxThread::getYieldTime() { return s_yield_time_.load(std::memory_order_relaxed); }
