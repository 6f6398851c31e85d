#pragma once
// POSIX mutex, recursive by default (every mutex of the simulator is).
// Usable with std::lock_guard / std::unique_lock.

#include <pthread.h>

#include <atomic>

class KbxMutex {
public:
    enum MutexType { NORMAL = 0, RECURSIVE = 1 };

    // 1 (RECURSIVE) makes a recursive mutex, any other value a normal one.
    explicit KbxMutex(int type = RECURSIVE);
    ~KbxMutex();
    KbxMutex(KbxMutex const&) = delete;
    KbxMutex& operator=(KbxMutex const&) = delete;

    bool lock();
    bool unlock();
    // Locks only if the mutex is free at once.
    bool tryLock();

    // For a thread that works in many short locked steps beside one that
    // must not wait (the frame): waits while another thread waits in
    // lock(), and lets go again at once when one began to wait meanwhile,
    // so such a thread never takes the mutex from under a waiting one.
    // Never call it while this thread already holds the mutex.
    bool lockBehind();
    // Threads waiting in lock() now.
    int waiting() const { return waiting_.load(std::memory_order_acquire); }

    // Scoped lockBehind(), as std::lock_guard is for lock().
    class Behind {
    public:
        explicit Behind(KbxMutex& m) : m_(m) { m_.lockBehind(); }
        ~Behind() { m_.unlock(); }
        Behind(Behind const&) = delete;
        Behind& operator=(Behind const&) = delete;

    private:
        KbxMutex& m_;
    };

private:
    pthread_mutexattr_t attr_;
    pthread_mutex_t mutex_;
    std::atomic<int> waiting_{0};
};
