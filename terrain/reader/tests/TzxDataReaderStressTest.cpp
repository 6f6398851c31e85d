// Two readers on one running thread while the main thread adds, hands over,
// cancels, forces and takes back requests at random, frame after frame.
// Every request must end exactly once: taken back finished, forced, or
// cancelled; none is processed twice, lost, or left referenced.

#include <algorithm>
#include <atomic>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "ReaderTestJobs.h"
#include "TestSupport.h"
#include "TzxDataReader.h"
#include "TzxDataReaderThread.h"

using readertest::Job;

namespace {

enum Outcome { OPEN, FINISHED, FORCED, CANCELLED };

// The id of the request being processed, -1 between requests.
std::atomic<int> busy{-1};

class StressJob : public Job {
public:
    using Job::Job;
    void process(TzxDataReader* reader) override {
        busy.store(id_);
        Job::process(reader);
        busy.store(-1);
    }
};

struct Tracked {
    KbxRef<Job> job;
    int reader;
    Outcome outcome = OPEN;
};

TEST(TzxDataReaderStress, EveryRequestEndsFinishedForcedOrCancelledOnce) {
    int const total = 3000;
    std::mt19937 rng(vttest::fuzzSeed(36));
    Tzx::data_reader_sleep = 50;

    KbxRef<TzxDataReaderThread> thread(new TzxDataReaderThread);
    KbxRef<TzxDataReader> readers[2] = {KbxRef<TzxDataReader>(new TzxDataReader),
                                        KbxRef<TzxDataReader>(new TzxDataReader)};
    for (auto& r : readers) thread->addReader(r);

    std::vector<Tracked> all;
    all.reserve(total);
    auto settle = [&](KbxRef<TzxDataRequest> const& r, Outcome how) {
        if (!r) return;
        Tracked& t = all[static_cast<std::size_t>(static_cast<Job*>(r.get())->id_)];
        ASSERT_EQ(t.outcome, OPEN) << "request " << t.job->id_ << " came back twice";
        t.outcome = how;
    };
    // Half the time the one the reader is busy with, else one of the latest
    // (pending or queued).
    auto pick = [&](int reader) -> int {
        int const n = int(all.size());
        if (n == 0) return -1;
        int id = busy.load();
        if (id < 0 || std::uniform_int_distribution<int>(0, 1)(rng) == 0)
            id = std::uniform_int_distribution<int>(std::max(0, n - 48), n - 1)(rng);
        return all[id].reader == reader && all[id].outcome == OPEN ? id : -1;
    };
    auto byId = [](int id) { return [id](TzxDataRequest const& r) { return static_cast<Job const&>(r).id_ == id; }; };

    long frame = 0;
    int open = 0;
    for (int spins = 0; spins < 200000; ++spins) {
        ++frame;
        int const to_add = std::min(total - int(all.size()), std::uniform_int_distribution<int>(0, 12)(rng));
        for (int i = 0; i < to_add; ++i) {
            int const id = int(all.size());
            int const type = std::uniform_int_distribution<int>(1, 4)(rng);
            int const reader = std::uniform_int_distribution<int>(0, 1)(rng);
            double const dist = std::uniform_real_distribution<double>(0.0, 1000.0)(rng);
            all.push_back({KbxRef<Job>(new StressJob(type, id, dist)), reader});
            all.back().job->work_ = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40)(rng));
            readers[reader]->addRequest(all.back().job);
        }
        for (int k = 0; k < 2; ++k) {
            AmxPoint3d const cam(std::uniform_real_distribution<double>(-500, 500)(rng), 0, 0);
            readers[k]->syncInputQueues(frame, cam);

            int const dice = std::uniform_int_distribution<int>(0, 9)(rng);
            int const id = pick(k);
            if (id >= 0 && dice < 2) {
                // A tile dropping its texture lets go of one being read, too.
                TzxDataReader::Where where = TzxDataReader::NOWHERE;
                settle(readers[k]->removeRequest(all[id].job->type_, byId(id), &where, dice == 1), CANCELLED);
                if (where == TzxDataReader::PROCESSING) all[id].outcome = CANCELLED;
            } else if (id >= 0 && dice == 2) {
                settle(readers[k]->forceRequest(all[id].job->type_, byId(id)), FORCED);
            } else if (id >= 0 && dice == 3) {
                // A synchronous load: nothing runs on the reader thread meanwhile.
                readers[k]->lockReaderThread();
                settle(readers[k]->forceRequest(all[id].job->type_, byId(id)), FORCED);
                readers[k]->unlockReaderThread();
            }
            for (int n = 0; n < 2; ++n) settle(readers[k]->getFinishedData(), FINISHED);
        }
        if (::testing::Test::HasFatalFailure()) break;

        open = 0;
        for (Tracked const& t : all) open += t.outcome == OPEN;
        if (int(all.size()) == total && open == 0) break;
        if (int(all.size()) == total) KbxThread::usleep(100);  // let the reader catch up
    }
    // Dropped requests still waiting in the finished lists go on the way.
    for (auto& r : readers) settle(r->getFinishedData(), FINISHED);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(int(all.size()), total);

    int counts[4] = {0, 0, 0, 0};
    for (Tracked const& t : all) {
        ++counts[t.outcome];
        int const runs = t.job->runs_.load();
        if (t.outcome == CANCELLED) {
            EXPECT_LE(runs, 1) << t.job->id_;
            EXPECT_EQ(t.job->status_, runs == 1 ? TzxDataRequest::DONE : TzxDataRequest::PENDING) << t.job->id_;
        } else {
            EXPECT_EQ(runs, 1) << t.job->id_;
            EXPECT_EQ(t.job->status_, TzxDataRequest::DONE) << t.job->id_;
        }
    }
    // All three ends were really exercised.
    EXPECT_GT(counts[FINISHED], 0);
    EXPECT_GT(counts[FORCED], 0);
    EXPECT_GT(counts[CANCELLED], 0);
    for (auto& r : readers) {
        EXPECT_EQ(r->getInputQueueSize(), 0);
        EXPECT_EQ(r->getOutputQueueSize(), 0);
    }
    thread = nullptr;  // stops and joins
    for (Tracked const& t : all) EXPECT_EQ(t.job->numRef(), 1) << t.job->id_;
    Tzx::data_reader_sleep = 2000;
}

}  // namespace
