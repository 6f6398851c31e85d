#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "../src/KbxClock.h"
#include "KbxMutex.h"
#include "KbxSemaphore.h"
#include "KbxThread.h"

namespace {

bool tryLockElsewhere(KbxMutex& m) {
    return std::async(std::launch::async, [&m] {
               bool ok = m.tryLock();
               if (ok) m.unlock();
               return ok;
           })
        .get();
}

TEST(KbxMutexTest, RecursiveNeedsAsManyUnlocks) {
    KbxMutex m(KbxMutex::RECURSIVE);
    ASSERT_TRUE(m.lock());
    ASSERT_TRUE(m.tryLock());  // the owner may lock again
    EXPECT_FALSE(tryLockElsewhere(m));
    ASSERT_TRUE(m.unlock());
    EXPECT_FALSE(tryLockElsewhere(m));
    ASSERT_TRUE(m.unlock());
    EXPECT_TRUE(tryLockElsewhere(m));
}

TEST(KbxMutexTest, NormalMutexIsNotReentrant) {
    KbxMutex m(0);
    ASSERT_TRUE(m.lock());
    EXPECT_FALSE(m.tryLock());
    EXPECT_FALSE(tryLockElsewhere(m));
    ASSERT_TRUE(m.unlock());
    EXPECT_TRUE(m.tryLock());
    EXPECT_TRUE(m.unlock());
}

TEST(KbxMutexTest, GuardsSharedCounter) {
    KbxMutex m;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                m.lock();
                ++counter;
                m.unlock();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
}

// A stepping thread that asked first still lets a thread waiting in lock()
// go first, whether it asked before or after that thread began to wait.
TEST(KbxMutexTest, StepsBehindLetAWaitingLockerFirst) {
    for (int round = 0; round < 40; ++round) {
        KbxMutex m;
        std::string order;
        std::mutex order_lock;
        auto mark = [&](char c) {
            std::lock_guard<std::mutex> g(order_lock);
            order += c;
        };
        m.lock();
        std::thread stepper([&] {
            KbxMutex::Behind step(m);
            mark('B');
        });
        // Half the rounds the stepper is already blocked on the mutex when
        // the other one comes.
        if (round % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::thread frame([&] {
            m.lock();
            mark('F');
            m.unlock();
        });
        while (m.waiting() < 1) std::this_thread::yield();
        m.unlock();
        stepper.join();
        frame.join();
        EXPECT_EQ(order, "FB") << "round " << round;
    }
}

// Without anyone waiting a stepping thread simply locks, and the guard
// lets go at its end.
TEST(KbxMutexTest, StepBehindAloneLocksAndUnlocks) {
    KbxMutex m(0);
    {
        KbxMutex::Behind step(m);
        EXPECT_FALSE(tryLockElsewhere(m));
        EXPECT_EQ(m.waiting(), 0);
    }
    EXPECT_TRUE(tryLockElsewhere(m));
}

struct Worker : KbxThread {
    std::atomic<int> steps{0};
    bool exitEarly = false;
    void run() override {
        ++steps;
        if (exitEarly) exit();
        ++steps;
    }
};

TEST(KbxThreadTest, RunsAndJoins) {
    Worker w;
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.join(), 0);
    EXPECT_EQ(w.steps, 2);
    // A joined thread object can run again.
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.join(), 0);
    EXPECT_EQ(w.steps, 4);
}

TEST(KbxThreadTest, ExitEndsTheThreadAtOnce) {
    Worker w;
    w.exitEarly = true;
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.join(), 0);
    EXPECT_EQ(w.steps, 1);
}

struct Blocker : KbxThread {
    KbxSemaphore go{0};
    void run() override { go.wait(); }
};

TEST(KbxThreadTest, SecondStartWhileRunningFails) {
    Blocker b;
    ASSERT_TRUE(b.start());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(b.start());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KbxThread::start() failed!\n");
    b.go.post();
    EXPECT_EQ(b.join(), 0);
}

// With too little address space for a thread stack the start fails; once the
// limit is lifted the same object starts normally. Runs in a child process.
[[noreturn]] void startWithoutAddressSpace() {
    Worker w;
    rlimit old;
    getrlimit(RLIMIT_AS, &old);
    long pages = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld", &pages) != 1) pages = 0;
        fclose(f);
    }
    // A stack size no cached stack of earlier threads can serve.
    pthread_attr_t def;
    pthread_attr_t big;
    pthread_getattr_default_np(&def);
    pthread_attr_init(&big);
    pthread_attr_setstacksize(&big, 256u << 20);
    pthread_setattr_default_np(&big);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (1 << 20);
    setrlimit(RLIMIT_AS, &tight);
    bool first = w.start();
    setrlimit(RLIMIT_AS, &old);
    pthread_setattr_default_np(&def);
    bool second = w.start();
    bool joined = second && w.join() == 0 && w.steps == 2;
    std::_Exit(!first && joined ? 0 : 1);
}

TEST(KbxThreadTest, FailedStartLeavesObjectUsable) {
    EXPECT_EXIT(startWithoutAddressSpace(), testing::ExitedWithCode(0), "KbxThread::start\\(\\) failed!");
}

TEST(KbxThreadTest, SleepsAtLeastTheGivenTime) {
    auto t0 = std::chrono::steady_clock::now();
    KbxThread::usleep(30000);
    auto t1 = std::chrono::steady_clock::now();
    EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count(), 30000);
    KbxThread::sleep(0);
}

TEST(KbxThreadTest, SleepsBeyondTheClockRangeDoNotReturnAtOnce) {
    // A deadline past the end of the clock's range must not wrap into the
    // past: such a sleep waits. A child process sleeps and is killed after.
    for (unsigned long seconds : {static_cast<unsigned long>(LONG_MAX), ULONG_MAX}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            KbxThread::sleep(seconds);
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << seconds << ": the sleep returned at once";
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
}

TEST(KbxThreadTest, DeadlineCarriesIntoSeconds) {
    struct Case {
        long sec, nsec;
        unsigned long us;
        long wantSec, wantNsec;
    } cases[] = {
        {100, 900000000, 1500000, 102, 400000000},
        {100, 0, 999999, 100, 999999000},
        {100, 999999999, 1, 101, 999},
        {100, 500, 0, 100, 500},
        {7, 0, 3000000, 10, 0},
    };
    for (Case const& c : cases) {
        timespec t{c.sec, c.nsec};
        timespec d = Kbx::addMicroseconds(t, c.us);
        EXPECT_EQ(d.tv_sec, c.wantSec) << c.us;
        EXPECT_EQ(d.tv_nsec, c.wantNsec) << c.us;
    }
}

TEST(KbxThreadTest, YieldTimeIsSettable) {
    int old = KbxThread::getYieldTime();
    EXPECT_EQ(old, 1);
    for (int v : {0, -3, 5}) {
        KbxThread::setYieldTime(v);
        EXPECT_EQ(KbxThread::getYieldTime(), v);
        KbxThread::yield();
    }
    KbxThread::setYieldTime(old);
}

TEST(KbxSemaphoreTest, EveryPostReleasesOneWait) {
    KbxSemaphore sem(2);
    sem.wait();
    sem.wait();  // the initial count does not block
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            for (int k = 0; k < 50; ++k) {
                sem.wait();
                ++passed;
            }
        });
    for (int i = 0; i < 200; ++i) sem.post();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(passed, 200);
}

}  // namespace
