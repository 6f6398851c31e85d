#include "KbxMutex.h"

#include <sched.h>
#include <time.h>

KbxMutex::KbxMutex(int type) {
    pthread_mutexattr_init(&attr_);
    pthread_mutexattr_settype(&attr_, type == RECURSIVE ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL);
    pthread_mutex_init(&mutex_, &attr_);
}

KbxMutex::~KbxMutex() {
    pthread_mutex_destroy(&mutex_);
    pthread_mutexattr_destroy(&attr_);
}

bool KbxMutex::lock() {
    waiting_.fetch_add(1, std::memory_order_acq_rel);
    bool const ok = pthread_mutex_lock(&mutex_) == 0;
    waiting_.fetch_sub(1, std::memory_order_acq_rel);
    return ok;
}

bool KbxMutex::lockBehind() {
    for (;;) {
        for (int spins = 0; waiting() > 0; ++spins) {
            if (spins < 16) {
                sched_yield();
            } else {
                timespec const pause{0, 50000};
                nanosleep(&pause, nullptr);
            }
        }
        if (pthread_mutex_lock(&mutex_) != 0) return false;
        if (waiting() == 0) return true;
        pthread_mutex_unlock(&mutex_);
    }
}

bool KbxMutex::unlock() { return pthread_mutex_unlock(&mutex_) == 0; }

bool KbxMutex::tryLock() { return pthread_mutex_trylock(&mutex_) == 0; }
