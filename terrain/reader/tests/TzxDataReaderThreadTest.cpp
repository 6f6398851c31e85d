#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "HandOver.h"
#include "ReaderTestJobs.h"
#include "TestSupport.h"
#include "TzxDataReader.h"
#include "TzxDataReaderThread.h"

using readertest::BlockingJob;
using readertest::handOver;
using readertest::Job;

namespace {

constexpr int kTile = TzxDataRequest::TILE;

// Waits (bounded) until the reader has handed back n requests.
bool waitForFinished(TzxDataReader& reader, int n) {
    for (int i = 0; i < 20000; ++i) {
        if (reader.getOutputQueueSize() >= n) return true;
        KbxThread::usleep(500);
    }
    return false;
}

class TzxDataReaderThreadTest : public ::testing::Test {
protected:
    void SetUp() override { Tzx::data_reader_sleep = 200; }
    void TearDown() override { Tzx::data_reader_sleep = 2000; }
};

TEST_F(TzxDataReaderThreadTest, AttachedReadersAreServedByTheRunningThread) {
    KbxRef<TzxDataReaderThread> thread(new TzxDataReaderThread);
    KbxRef<TzxDataReader> a(new TzxDataReader), b(new TzxDataReader);
    thread->addReader(a);
    thread->addReader(b);  // started once only
    EXPECT_EQ(a->getThread(), thread.get());
    KbxRef<Job> ja(new Job(kTile, 1, 0.0)), jb(new Job(kTile, 2, 0.0));
    a->addRequest(ja);
    b->addRequest(jb);
    ASSERT_TRUE(handOver(*a, 1, AmxPoint3d(0, 0, 0)));
    ASSERT_TRUE(handOver(*b, 1, AmxPoint3d(0, 0, 0)));
    ASSERT_TRUE(waitForFinished(*a, 1));
    ASSERT_TRUE(waitForFinished(*b, 1));
    EXPECT_NE(ja->thread_, std::this_thread::get_id());
    EXPECT_EQ(ja->status_, TzxDataRequest::DONE);
    EXPECT_TRUE(thread->isRunning());
}

TEST_F(TzxDataReaderThreadTest, ABusyReaderPausesOnlyWhenItRunsOutOfWork) {
    // Handed over before the thread starts, so that its first pass finds
    // them; the farthest tile job holds the last pass until the check.
    KbxRef<TzxDataReader> reader(new TzxDataReader);
    std::vector<KbxRef<Job>> jobs;
    for (int i = 0; i < 40; ++i) {
        jobs.emplace_back(new Job(i % 2 ? kTile : TzxDataRequest::TEXTURE, i, double(i)));
        reader->addRequest(jobs.back());
    }
    KbxRef<BlockingJob> last(new BlockingJob(kTile, 99, false));
    last->dist_ = 1e9;
    reader->addRequest(last);
    ASSERT_TRUE(reader->syncInputQueues(1, AmxPoint3d(0, 0, 0)));
    KbxRef<TzxDataReaderThread> thread(new TzxDataReaderThread);
    thread->addReader(reader);
    last->entered_.wait();
    EXPECT_EQ(thread->pauses(), 0);
    for (auto const& j : jobs) EXPECT_EQ(j->runs_.load(), 1);
    last->release_.open();
    ASSERT_TRUE(waitForFinished(*reader, 41));
}

TEST_F(TzxDataReaderThreadTest, ALockerGetsInBetweenThePassesOfABusyReader) {
    // More work than the test lasts: the thread never pauses meanwhile.
    KbxRef<TzxDataReader> reader(new TzxDataReader);
    KbxRef<TzxDataReaderThread> thread(new TzxDataReaderThread);
    for (int i = 0; i < 2000; ++i) {
        KbxRef<Job> j(new Job(kTile, i, 0.0));
        j->work_ = std::chrono::microseconds(200);
        reader->addRequest(j);
    }
    ASSERT_TRUE(reader->syncInputQueues(1, AmxPoint3d(0, 0, 0)));
    thread->addReader(reader);
    ASSERT_TRUE(waitForFinished(*reader, 1));
    // Each lock is had before the reader's next pass but one: the pass under
    // way ends, and one more may have begun before the lock was asked for.
    for (int k = 0; k < 20; ++k) {
        int const before = reader->getOutputQueueSize();
        reader->lockReaderThread();
        int const inside = reader->getOutputQueueSize();
        KbxThread::usleep(300);
        EXPECT_EQ(reader->getOutputQueueSize(), inside);
        reader->unlockReaderThread();
        EXPECT_LE(inside - before, 2);
    }
    reader->detach();
}

TEST_F(TzxDataReaderThreadTest, NoPassRunsWhileASynchronousLoadHoldsTheLock) {
    // Each job processed by the reader thread checks that the main thread is
    // not inside its locked stretch.
    static std::atomic<bool> locked{false};
    static std::thread::id main_thread;
    main_thread = std::this_thread::get_id();
    static std::atomic<int> overlaps{0};
    class Checked : public Job {
    public:
        using Job::Job;
        void process(TzxDataReader* r) override {
            if (locked.load() && std::this_thread::get_id() != main_thread) overlaps.fetch_add(1);
            Job::process(r);
        }
    };
    KbxRef<TzxDataReaderThread> thread(new TzxDataReaderThread);
    KbxRef<TzxDataReader> reader(new TzxDataReader);
    thread->addReader(reader);
    for (int round = 0; round < 20; ++round) {
        reader->lockReaderThread();
        locked = true;
        for (int i = 0; i < 4; ++i) reader->addRequest(KbxRef<Job>(new Checked(kTile, i, 0.0)));
        // No pass runs, so nothing holds the input lock.
        ASSERT_TRUE(reader->syncInputQueues(round, AmxPoint3d(0, 0, 0)));
        // What a synchronous prefetch does in here: take requests out and
        // process them on this thread.
        reader->forceRequest(kTile, [](TzxDataRequest const&) { return true; });
        KbxThread::usleep(300);
        locked = false;
        reader->unlockReaderThread();
        ASSERT_TRUE(waitForFinished(*reader, 3));
        while (reader->getFinishedData()) {
        }
    }
    EXPECT_EQ(overlaps.load(), 0);
}

// A texture-like job: it reads only what is its own.
class AloneJob : public BlockingJob {
public:
    AloneJob(int id) : BlockingJob(TzxDataRequest::TEXTURE, id, false) {}
    bool standsAlone() const override { return true; }
};

TEST_F(TzxDataReaderThreadTest, ASynchronousLoadDoesNotWaitForARequestThatStandsAlone) {
    KbxRef<TzxDataReaderThread> thread(new TzxDataReaderThread);
    KbxRef<TzxDataReader> reader(new TzxDataReader);
    KbxRef<AloneJob> texture(new AloneJob(1));
    reader->addRequest(texture);
    ASSERT_TRUE(reader->syncInputQueues(1, AmxPoint3d(0, 0, 0)));
    thread->addReader(reader);
    texture->entered_.wait();
    // The texture is being read: the lock is had all the same.
    std::atomic<bool> had{false};
    std::thread load([&] {
        reader->lockReaderThread();
        had = true;
        reader->unlockReaderThread();
    });
    for (int i = 0; i < 20000 && !had.load(); ++i) KbxThread::usleep(500);
    EXPECT_TRUE(had.load());
    texture->release_.open();
    load.join();
    ASSERT_TRUE(waitForFinished(*reader, 1));
    EXPECT_EQ(reader->getFinishedData().get(), texture.get());
}

TEST_F(TzxDataReaderThreadTest, DetachWaitsForATextureReadWithoutTheLockAndOthersGoOn) {
    KbxRef<TzxDataReaderThread> thread(new TzxDataReaderThread);
    KbxRef<TzxDataReader> leaving(new TzxDataReader), staying(new TzxDataReader);
    KbxRef<AloneJob> texture(new AloneJob(1));
    KbxRef<Job> tree(new Job(TzxDataRequest::TREE, 2, 0.0)), other(new Job(kTile, 3, 0.0));
    leaving->addRequest(texture);
    leaving->addRequest(tree);
    staying->addRequest(other);
    ASSERT_TRUE(leaving->syncInputQueues(1, AmxPoint3d(0, 0, 0)));
    ASSERT_TRUE(staying->syncInputQueues(1, AmxPoint3d(0, 0, 0)));
    thread->addReader(leaving);
    thread->addReader(staying);
    texture->entered_.wait();
    // Going while its texture is read: detach waits for the read and the
    // rest of that pass (the tree job may run in it), and drops what is left.
    std::atomic<bool> gone{false};
    std::thread owner([&] {
        leaving->detach();
        gone = true;
    });
    KbxThread::usleep(20000);
    EXPECT_FALSE(gone.load());
    texture->release_.open();
    owner.join();
    EXPECT_TRUE(texture->finished_.load());
    EXPECT_EQ(leaving->getThread(), nullptr);
    EXPECT_EQ(leaving->getInputQueueSize() + leaving->getOutputQueueSize(), 0);
    EXPECT_EQ(leaving->numRef(), 1);
    int const tree_runs = tree->runs_.load();
    ASSERT_TRUE(waitForFinished(*staying, 1));
    EXPECT_EQ(other->runs_.load(), 1);
    thread = nullptr;  // joined: no pass left
    EXPECT_EQ(tree->runs_.load(), tree_runs);
}

TEST_F(TzxDataReaderThreadTest, DestructionWaitsForThePassAndJoinsTheThread) {
    KbxRef<TzxDataReader> reader(new TzxDataReader);
    KbxRef<BlockingJob> slow(new BlockingJob(kTile, 1, false));
    std::string text;
    {
        KbxRef<TzxDataReaderThread> thread(new TzxDataReaderThread);
        thread->addReader(reader);
        reader->addRequest(slow);
        ASSERT_TRUE(handOver(*reader, 1, AmxPoint3d(0, 0, 0)));
        slow->entered_.wait();  // a pass is inside the request

        vttest::StderrCapture err;
        std::thread releaser([&] {
            KbxThread::usleep(20000);
            slow->release_.open();
        });
        thread = nullptr;  // the last reference
        // Gone only after the pass ended and handed the request back.
        EXPECT_TRUE(slow->finished_.load());
        releaser.join();
        text = err.text();
    }
    EXPECT_EQ(reader->getOutputQueueSize(), 1);
    EXPECT_EQ(reader->getThread(), nullptr);
    EXPECT_EQ(reader->numRef(), 1);  // the thread let go of it
    auto const wait = text.find("Waiting for reader thread to exit...\n");
    auto const ok = text.find(" - ok\n");
    auto const kill = text.find(" - killing TzxDataReaderThread\n");
    ASSERT_NE(wait, std::string::npos) << text;
    ASSERT_NE(ok, std::string::npos) << text;
    ASSERT_NE(kill, std::string::npos) << text;
    EXPECT_LT(wait, ok);
    EXPECT_LT(ok, kill);
    EXPECT_NE(text.find(" - data reader exit"), std::string::npos) << text;
}

TEST_F(TzxDataReaderThreadTest, AThreadDestroyedRightAfterItsStartStillEnds) {
    // The loop may not have set its running flag yet: it must not begin a
    // pass on a destroyed object.
    for (int i = 0; i < 50; ++i) {
        KbxRef<TzxDataReader> reader(new TzxDataReader);
        reader->addRequest(KbxRef<Job>(new Job(kTile, i, 0.0)));
        reader->syncInputQueues(1, AmxPoint3d(0, 0, 0));
        vttest::StderrCapture quiet;
        KbxRef<TzxDataReaderThread> thread(new TzxDataReaderThread);
        thread->addReader(reader);
        thread = nullptr;
        EXPECT_LE(reader->getOutputQueueSize(), 1);
    }
}

TEST_F(TzxDataReaderThreadTest, DetachWaitsForThePassAndDropsWhatTheReaderHeld) {
    // Two terrains share a thread; one goes away while its request is being read.
    KbxRef<TzxDataReaderThread> thread(new TzxDataReaderThread);
    KbxRef<TzxDataReader> leaving(new TzxDataReader), staying(new TzxDataReader);
    thread->addReader(leaving);
    thread->addReader(staying);
    KbxRef<BlockingJob> slow(new BlockingJob(kTile, 1, false));
    KbxRef<Job> queued(new Job(TzxDataRequest::TEXTURE, 2, 0.0)), pending(new Job(kTile, 3, 0.0));
    leaving->lockReaderThread();  // both land in the queues before a pass
    leaving->addRequest(slow);
    leaving->addRequest(queued);
    ASSERT_TRUE(leaving->syncInputQueues(1, AmxPoint3d(0, 0, 0)));
    leaving->unlockReaderThread();
    slow->entered_.wait();
    leaving->addRequest(pending);

    std::thread releaser([&] {
        KbxThread::usleep(20000);
        slow->release_.open();
    });
    leaving->detach();
    EXPECT_TRUE(slow->finished_.load());
    releaser.join();
    EXPECT_EQ(leaving->getThread(), nullptr);
    EXPECT_EQ(leaving->getInputQueueSize() + leaving->getOutputQueueSize(), 0);
    // Only the test holds the requests now: nothing will read for them again.
    EXPECT_EQ(slow->numRef(), 1);
    EXPECT_EQ(queued->numRef(), 1);
    EXPECT_EQ(pending->numRef(), 1);
    EXPECT_FALSE(thread->removeReader(leaving));

    KbxRef<Job> other(new Job(kTile, 4, 0.0));
    staying->addRequest(other);
    ASSERT_TRUE(handOver(*staying, 1, AmxPoint3d(0, 0, 0)));
    EXPECT_TRUE(waitForFinished(*staying, 1));
    EXPECT_EQ(leaving->numRef(), 1);
}

}  // namespace
