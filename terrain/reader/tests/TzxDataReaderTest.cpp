/*
 * Checks the data reader one step at a time, without its service thread, so the order of service
 * can be stated exactly. A request is added as pending, moved to the queue of its type by a
 * hand-over, served by a pass, and then fetched from the finished list. Jobs write their ids to a
 * shared journal as they run, and the tests compare that list with the expected order. Where a
 * pass has to be caught halfway, a blocking job holds it on a second thread until the test opens
 * its gate. Reference counts show who still holds a request at the end.
 */
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ReaderTestJobs.h"
#include "TzxDataReader.h"

using readertest::BlockingJob;
using readertest::Job;
using readertest::Journal;

namespace {

constexpr int kTile = TzxDataRequest::TILE;
constexpr int kTex = TzxDataRequest::TEXTURE;
constexpr int kTree = TzxDataRequest::TREE;
constexpr int kElev = TzxDataRequest::TREE_ELEV;

// The journal may be left out by tests that look at status, run counts or references instead of
// the order of service.
KbxRef<Job> job(int type, int id, double dist, Journal* journal = nullptr) {
    return KbxRef<Job>(new Job(type, id, dist, journal));
}

// Runs passes (no thread) until the queues are empty; the order of service.
std::vector<int> drain(TzxDataReader& reader, Journal& journal) {
    // A pass takes at most one request from each queue, so several are needed. The limit of 100
    // turns a queue that fails to shrink into a failed comparison instead of a hang.
    for (int i = 0; i < 100 && reader.getInputQueueSize() > 0; ++i) reader.processQueues();
    return journal.take();
}

// Hands the job over and starts a pass on another thread; returns once the
// pass is held inside the job.
std::thread passHeldBy(TzxDataReader& reader, KbxRef<BlockingJob> const& job) {
    // The hand-over comes before the thread starts, so the single pass is sure to find the job.
    // The caller has to open the job's release gate and then join the returned thread: without the
    // first the join blocks, and without the second the thread's destructor ends the program. The
    // reader is captured by reference and must outlive the pass.
    reader.addRequest(job);
    reader.syncInputQueues(1, AmxPoint3d(0, 0, 0));
    std::thread pass([&reader] { reader.processQueues(); });
    job->entered_.wait();
    return pass;
}

TEST(TzxDataReader, QueuesServeTheNearestFirstAndTiesInHandOverOrder) {
    struct Case {
        char const* what;
        std::vector<double> dist;  // in the order added
        std::vector<int> served;   // indices into dist
    };
    std::vector<Case> const cases = {
        {"nearest first", {300.0, 100.0, 200.0}, {1, 2, 0}},
        {"ties keep hand-over order", {50.0, 50.0, 50.0}, {0, 1, 2}},
        {"a later tie never overtakes", {70.0, 10.0, 70.0, 10.0}, {1, 3, 0, 2}},
        {"zero distance", {0.0, 5.0, 0.0}, {0, 2, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Journal journal;
        TzxDataReader reader;
        // The id is the index into dist, so the journal can be compared with served directly. In
        // the third case 70, 10, 70, 10 gives 1 and 3 for the two tens, then 0 and 2 for the two
        // seventies.
        for (std::size_t i = 0; i < c.dist.size(); ++i) reader.addRequest(job(kTex, int(i), c.dist[i], &journal));
        reader.syncInputQueues(1, AmxPoint3d(0, 0, 0));
        EXPECT_EQ(drain(reader, journal), c.served);
    }
}

TEST(TzxDataReader, RequestsHandedOverLaterTakeTheirPlaceByDistance) {
    Journal journal;
    TzxDataReader reader;
    std::vector<double> const first = {30.0, 10.0, 20.0};
    for (std::size_t i = 0; i < first.size(); ++i) reader.addRequest(job(kTex, int(i), first[i], &journal));
    reader.syncInputQueues(1, AmxPoint3d(0, 0, 0));
    // One pass takes just id 1, at distance 10. Ids 2 (20) and 0 (30) stay queued, so the
    // newcomers below have to be merged with older requests.
    reader.processQueues();
    EXPECT_EQ(journal.take(), (std::vector<int>{1}));
    // From the same place: the nearer newcomer goes first, the tie after the older one.
    reader.addRequest(job(kTex, 3, 5.0, &journal));
    reader.addRequest(job(kTex, 4, 20.0, &journal));
    reader.syncInputQueues(2, AmxPoint3d(0, 0, 0));
    // By distance this is 5, 20, 20, 30: id 3 overtakes everything, id 4 ties with id 2 and
    // follows it, and id 0 comes last although it was added first.
    EXPECT_EQ(drain(reader, journal), (std::vector<int>{3, 2, 4, 0}));
}

TEST(TzxDataReader, HandOverMovesPendingByTypeAndAPassServesOneOfEachQueue) {
    Journal journal;
    TzxDataReader reader;
    // Added out of queue order; a pass still goes tile, texture, tree, tree elevation.
    reader.addRequest(job(kElev, 40, 1.0, &journal));
    reader.addRequest(job(kTree, 30, 1.0, &journal));
    reader.addRequest(job(kTex, 20, 1.0, &journal));
    reader.addRequest(job(kTile, 10, 1.0, &journal));
    reader.addRequest(job(kTile, 11, 1.0, &journal));
    KbxRef<Job> stray = job(7, 70, 1.0, &journal);  // no queue of its own
    reader.addRequest(stray);

    EXPECT_EQ(reader.getInputQueueSize(), 0);  // pending is not counted
    reader.processQueues();
    EXPECT_TRUE(journal.take().empty());  // nothing handed over yet

    reader.syncInputQueues(1, AmxPoint3d(0, 0, 0));
    EXPECT_EQ(reader.getInputQueueSize(), 5);  // the stray one is dropped
    // The remaining reference is the local one, so the reader let go of the request when it found
    // no queue for its type.
    EXPECT_EQ(stray->numRef(), 1);

    // Each of the four queues gives up one request, which leaves tile 11 alone for the second
    // pass.
    reader.processQueues();
    EXPECT_EQ(journal.take(), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(reader.getOutputQueueSize(), 4);
    reader.processQueues();
    EXPECT_EQ(journal.take(), (std::vector<int>{11}));

    // Finished requests come back oldest first, one per call.
    std::vector<int> back;
    // An empty reference ends the loop. The order is that of finishing across both passes, not of
    // type, so tile 11 comes after the tree elevation job.
    while (KbxRef<TzxDataRequest> r = reader.getFinishedData()) {
        EXPECT_EQ(r->status_, TzxDataRequest::DONE);
        back.push_back(static_cast<Job*>(r.get())->id_);
    }
    EXPECT_EQ(back, (std::vector<int>{10, 20, 30, 40, 11}));
}

TEST(TzxDataReader, NearestIsJudgedFromTheLastHandedOverPosition) {
    // Distance from the camera along x: the job's own value is its place.
    class Placed : public Job {
    public:
        using Job::Job;
        double distance(AmxPoint3d const& pos) const override { return std::abs(dist_ - pos.x); }
    };
    Journal journal;
    TzxDataReader reader;
    for (int i = 0; i < 3; ++i) reader.addRequest(KbxRef<Job>(new Placed(kTile, i, 1000.0 * i, &journal)));
    reader.syncInputQueues(1, AmxPoint3d(2100, 0, 0));
    reader.processQueues();
    reader.syncInputQueues(2, AmxPoint3d(-50, 0, 0));
    // From 2100 the places 0, 1000 and 2000 are 2100, 1100 and 100 away, so the first pass takes
    // id 2. From -50 the two left are 50 and 1050 away, so id 0 goes before id 1. The journal was
    // not emptied in between, which is why id 2 is in the list too.
    EXPECT_EQ(drain(reader, journal), (std::vector<int>{2, 0, 1}));
}

TEST(TzxDataReader, PicksMatchAPlainScanThroughHandOversMovesAndRemovals) {
    // Requests placed along x (a few share a place, one has no distance),
    // against the rule the queue must keep: the smallest distance from the
    // last handed-over position, of equal ones the first handed over.
    class Placed : public Job {
    public:
        using Job::Job;
        double distance(AmxPoint3d const& pos) const override {
            return std::isnan(dist_) ? dist_ : std::abs(dist_ - pos.x);
        }
    };
    struct Model {
        int id;
        double x;
    };
    // A fixed seed repeats the same sequence of steps on each run, so a reported step can be
    // reached again.
    std::mt19937 rng(20261219u);
    Journal journal;
    TzxDataReader reader;
    std::vector<Model> queued;  // in hand-over order
    double cam = 0.0;
    int next_id = 0;
    // The model's sort key. A NaN fails d == d and becomes infinity, so a request without a
    // distance ranks behind those that have one, and several such requests tie with each other.
    auto key = [&](Model const& m) {
        double const d = std::isnan(m.x) ? m.x : std::abs(m.x - cam);
        return d == d ? d : std::numeric_limits<double>::infinity();
    };
    for (int step = 0; step < 400; ++step) {
        int const op = int(rng() % 10);
        if (op < 4) {
            // A frame hands over a few, now and then from elsewhere.
            for (int k = int(rng() % 4); k > 0; --k) {
                // Just 40 places, 25 apart, for many requests make shared places, and so ties,
                // frequent.
                double const x = rng() % 29 == 0 ? std::nan("") : double(rng() % 40) * 25.0;
                reader.addRequest(KbxRef<Job>(new Placed(kTile, next_id, x, &journal)));
                queued.push_back({next_id++, x});
            }
            // The model's camera changes only in a step that also hands over, so it stays equal to
            // the last position the reader was given.
            if (rng() % 3 == 0) cam = double(rng() % 1000);
            ASSERT_TRUE(reader.syncInputQueues(step, AmxPoint3d(cam, 0, 0)));
        } else if (op < 8) {
            // All jobs here are tiles, so one pass serves at most one request and the journal
            // holds one id or none.
            reader.processQueues();
            std::vector<int> const got = journal.take();
            if (queued.empty()) {
                EXPECT_TRUE(got.empty());
                continue;
            }
            // The strict comparison keeps the earliest of equal keys. With the camera at 150,
            // requests at 100 and 200 both have key 50 and the one handed over first wins. Erasing
            // from the vector keeps the order of the rest, which this scan relies on.
            auto best = queued.begin();
            for (auto it = queued.begin(); it != queued.end(); ++it)
                if (key(*it) < key(*best)) best = it;
            ASSERT_EQ(got, (std::vector<int>{best->id})) << "step " << step;
            queued.erase(best);
        } else if (!queued.empty()) {
            // One taken out from the middle.
            auto const victim = queued.begin() + std::ptrdiff_t(rng() % queued.size());
            int const id = victim->id;
            KbxRef<TzxDataRequest> r = reader.removeRequest(
                kTile, [id](TzxDataRequest const& q) { return static_cast<Job const&>(q).id_ == id; });
            ASSERT_TRUE(r);
            queued.erase(victim);
        }
        // Requests are handed over in the same step that adds them, so none is pending here and
        // the two sizes must agree.
        ASSERT_EQ(reader.getInputQueueSize(), int(queued.size()));
    }
}

TEST(TzxDataReader, RequestsAddedWhileTheReaderHoldsTheInputLockWaitForALaterFrame) {
    Journal journal;
    TzxDataReader reader;
    // A pass stops inside the distance, holding the input lock.
    KbxRef<BlockingJob> blocker(new BlockingJob(kTile, 0, true));
    std::thread pass = passHeldBy(reader, blocker);
    reader.addRequest(job(kTile, 1, 5.0, &journal));
    reader.addRequest(job(kTile, 2, 5.0, &journal));
    // This thread is also the one that opens the gate below, so a hand-over that waited for the
    // lock would hang the test.
    EXPECT_FALSE(reader.syncInputQueues(2, AmxPoint3d(0, 0, 0)));  // must not wait
    blocker->release_.open();
    pass.join();

    EXPECT_EQ(reader.getInputQueueSize(), 0);  // only the blocker had been handed over
    // The refused hand-over left both requests pending, and this one moves them together, still in
    // the order they were added.
    EXPECT_TRUE(reader.syncInputQueues(3, AmxPoint3d(0, 0, 0)));
    EXPECT_EQ(reader.getInputQueueSize(), 2);
    EXPECT_EQ(drain(reader, journal), (std::vector<int>{1, 2}));
}

TEST(TzxDataReader, RemoveFindsTheFirstMatchInPendingThenQueueThenFinished) {
    TzxDataReader reader;
    // Three jobs for "tile" 5 at each stage, and others that must be left.
    KbxRef<Job> done5 = job(kTile, 5, 1.0);
    reader.addRequest(done5);
    reader.addRequest(job(kTex, 5, 1.0));
    reader.syncInputQueues(1, AmxPoint3d(0, 0, 0));
    reader.processQueues();  // both finished
    KbxRef<Job> queued5 = job(kTile, 5, 1.0);
    reader.addRequest(queued5);
    reader.addRequest(job(kTile, 6, 1.0));
    reader.syncInputQueues(2, AmxPoint3d(0, 0, 0));
    KbxRef<Job> pending5a = job(kTile, 5, 1.0);
    KbxRef<Job> pending5b = job(kTile, 5, 1.0);
    reader.addRequest(pending5a);
    reader.addRequest(pending5b);

    auto tile5 = [](TzxDataRequest const& r) { return static_cast<Job const&>(r).id_ == 5; };
    struct Step {
        Job* expect;
        TzxDataReader::Where where;
    };
    std::vector<Step> const steps = {
        {pending5a.get(), TzxDataReader::PENDING}, {pending5b.get(), TzxDataReader::PENDING},
        {queued5.get(), TzxDataReader::QUEUED},    {done5.get(), TzxDataReader::FINISHED},
        {nullptr, TzxDataReader::NOWHERE},
    };
    for (Step const& s : steps) {
        // Starts with a value that differs from the one expected in the last step, so NOWHERE has
        // to be written by the call itself.
        TzxDataReader::Where where = TzxDataReader::FINISHED;
        KbxRef<TzxDataRequest> r = reader.removeRequest(kTile, tile5, &where);
        EXPECT_EQ(r.get(), s.expect);
        EXPECT_EQ(where, s.where);
    }
    // Taking a request out leaves its status alone: the finished one still reads DONE, the queued
    // one PENDING.
    EXPECT_EQ(done5->status_, TzxDataRequest::DONE);
    EXPECT_EQ(queued5->status_, TzxDataRequest::PENDING);
    EXPECT_EQ(queued5->runs_.load(), 0);
    // The texture job of tile 5 and tile 6 stay where they were.
    EXPECT_EQ(reader.getInputQueueSize(), 1);
    EXPECT_EQ(reader.getOutputQueueSize(), 1);
}

TEST(TzxDataReader, ARequestCancelledWhileItIsProcessedIsNeverHandedBack) {
    auto any = [](TzxDataRequest const&) { return true; };
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "kept");
        TzxDataReader reader;
        KbxRef<BlockingJob> busy(new BlockingJob(kTex, 1, false));
        std::thread pass = passHeldBy(reader, busy);

        TzxDataReader::Where where = TzxDataReader::QUEUED;
        // The call returns nothing in either case, since the pass is still using the request. With
        // drop set, where reports PROCESSING and the result is discarded when the pass ends.
        // Without it the request counts as not found and finishes normally.
        EXPECT_FALSE(reader.removeRequest(kTex, any, &where, drop));
        EXPECT_EQ(where, drop ? TzxDataReader::PROCESSING : TzxDataReader::NOWHERE);
        busy->release_.open();
        pass.join();

        KbxRef<TzxDataRequest> back = reader.getFinishedData();
        EXPECT_EQ(back.get(), drop ? nullptr : busy.get());
        EXPECT_EQ(reader.getOutputQueueSize(), 0);
        // When kept, both busy and back refer to the job, hence 2. When dropped, busy alone does,
        // so the reader has released it.
        EXPECT_EQ(busy->numRef(), drop ? 1 : 2);
    }
}

TEST(TzxDataReader, ForceProcessesOnTheCallingThreadOnlyWhatIsNotDoneYet) {
    TzxDataReader reader;
    auto any = [](TzxDataRequest const&) { return true; };
    EXPECT_FALSE(reader.forceRequest(kTex, any));  // nothing to force

    KbxRef<Job> queued = job(kTex, 1, 1.0);
    reader.addRequest(queued);
    reader.syncInputQueues(1, AmxPoint3d(0, 0, 0));
    KbxRef<TzxDataRequest> r = reader.forceRequest(kTex, any);
    EXPECT_EQ(r.get(), queued.get());
    EXPECT_EQ(queued->runs_.load(), 1);
    // No pass was started for this request: the force call itself ran it, on the test's thread.
    EXPECT_EQ(queued->thread_, std::this_thread::get_id());
    EXPECT_EQ(queued->status_, TzxDataRequest::DONE);
    EXPECT_EQ(reader.getInputQueueSize(), 0);

    KbxRef<Job> done = job(kTex, 2, 1.0);
    reader.addRequest(done);
    reader.syncInputQueues(2, AmxPoint3d(0, 0, 0));
    reader.processQueues();
    // This request is already in the finished list, so forcing takes it from there without
    // processing it again.
    EXPECT_EQ(reader.forceRequest(kTex, any).get(), done.get());
    EXPECT_EQ(done->runs_.load(), 1);  // not a second time
    EXPECT_EQ(reader.getOutputQueueSize(), 0);
}

TEST(TzxDataReader, DestroyingAReaderReleasesEveryRequest) {
    // One request is left at each stage. They are added in reverse, finished first and pending
    // last, because each later hand-over or pass would move an earlier request on.
    KbxRef<Job> pending = job(kTile, 1, 1.0), queued = job(kTex, 2, 1.0), finished = job(kTree, 3, 1.0);
    {
        KbxRef<TzxDataReader> reader(new TzxDataReader);
        reader->addRequest(finished);
        reader->syncInputQueues(1, AmxPoint3d(0, 0, 0));
        reader->processQueues();
        reader->addRequest(queued);
        reader->syncInputQueues(2, AmxPoint3d(0, 0, 0));
        reader->addRequest(pending);
    }
    // The inner block has dropped the last reference to the reader, so a count of 1 means that the
    // local variable is the sole holder.
    EXPECT_EQ(pending->numRef(), 1);
    EXPECT_EQ(queued->numRef(), 1);
    EXPECT_EQ(finished->numRef(), 1);
}

}  // namespace
