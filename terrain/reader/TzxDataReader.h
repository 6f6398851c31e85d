#pragma once
// The request lists of one terrain's background reading, between the main
// thread and the reader thread. What is read, and from where, is the
// business of the requests and of the terrain's reader derived from this.
//
//   main thread:   addRequest -> pending_ --syncInputQueues (try-lock)-->
//   reader thread: typed input queue --processQueues (nearest first)--> finished_
//   main thread:   <--getFinishedData (try-lock)-- finished_
//
// A request is in exactly one list at a time, or in none while it is being
// processed. Neither side waits for the other in its per-frame calls.

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

#include "AmxPoint.h"
#include "KbxMutex.h"
#include "KbxObject.h"
#include "KbxRef.h"
#include "TzxDataRequest.h"

class TzxDataReaderThread;

class TzxDataReader : public KbxObject {
public:
    using RequestList = std::list<KbxRef<TzxDataRequest>>;
    // Where a request was found when it was taken out early.
    enum Where { NOWHERE = 0, PENDING, QUEUED, FINISHED, PROCESSING };
    using Match = std::function<bool(TzxDataRequest const&)>;

    TzxDataReader();
    ~TzxDataReader() override;
    TzxDataReader(TzxDataReader const&) = delete;
    TzxDataReader& operator=(TzxDataReader const&) = delete;

    // Main thread: a new request waits in pending_ until the next hand-over.
    void addRequest(KbxRef<TzxDataRequest> const& request);
    // Main thread, once a frame: moves pending_ into the typed queues and sets
    // the camera position by which they are served. Does nothing (pending_
    // waits for the next frame) when the reader thread holds the input lock:
    // false then. A caller that must see its requests served hands over
    // until this is true.
    bool syncInputQueues(long frame, AmxPoint3d const& pos);
    // Main thread: the oldest finished request; empty when none or busy.
    // Requests dropped while they were processed are released on the way.
    KbxRef<TzxDataRequest> getFinishedData();

    // Main thread: takes out the first request of this type that matches,
    // searching pending_, then its input queue, then finished_. A request
    // being processed at that moment is in no list and is not returned; with
    // drop_processing it is marked so that it is never handed back (where:
    // PROCESSING), for a caller about to let go of what it points at.
    KbxRef<TzxDataRequest> removeRequest(int type, Match const& match, Where* where = nullptr,
                                         bool drop_processing = false);
    // Main thread: removeRequest, then processes the request on the calling
    // thread when the reader has not yet done so. Empty when none was found.
    KbxRef<TzxDataRequest> forceRequest(int type, Match const& match);

    // While held, no reader pass runs but for requests that stand alone
    // (textures), so the caller may read the files the other requests read
    // and process requests itself. Nothing when no thread serves the reader.
    void lockReaderThread();
    void unlockReaderThread();
    // lockReaderThread when no pass runs now; false, nothing held, when one does.
    bool tryLockReaderThread();

    // Blocking counts; pending_ is not counted.
    int getInputQueueSize() const;
    int getOutputQueueSize() const;
    // Main thread, blocking: no request waits to be handed over, is queued,
    // is being processed or waits to be taken back.
    bool isIdle() const;

    // Reader thread: one pass, at most one request of each queue, nearest
    // first by the position of the last hand-over. False when it found
    // nothing to do. With the thread whose pass lock the caller holds, a
    // request that stands alone is processed with that lock let go.
    bool processQueues(TzxDataReaderThread* pass = nullptr);

    // Main thread, before the owner lets go of what the requests point at:
    // waits for a running pass to end, leaves the thread, and drops every
    // request.
    void detach();

    TzxDataReaderThread* getThread() const { return thread_; }

private:
    friend class TzxDataReaderThread;

    // One input queue: a binary heap nearest first (ties in hand-over
    // order) for the position its keys were taken from, and after it the
    // requests handed over since, not yet keyed. Keys are taken on the
    // reader's side: a new position costs one pass over the distances, a
    // pick a heap step, never a sort.
    class Queue {
    public:
        struct Entry {
            double key;
            std::uint64_t seq;
            KbxRef<TzxDataRequest> request;
        };
        void push(KbxRef<TzxDataRequest> request) { entries_.push_back({0.0, next_seq_++, std::move(request)}); }
        // The nearest request from pos, taken out; empty when none.
        KbxRef<TzxDataRequest> popNearest(AmxPoint3d const& pos, bool moved);
        // The first handed over that matches, taken out.
        KbxRef<TzxDataRequest> take(int type, Match const& match);
        std::size_t size() const { return entries_.size(); }
        bool empty() const { return entries_.empty(); }
        void clear();

    private:
        // Heap order: the nearest on top, of equal keys the one handed over first.
        static bool after(Entry const& a, Entry const& b) { return a.key > b.key || (a.key == b.key && a.seq > b.seq); }
        std::vector<Entry> entries_;
        std::size_t heap_size_ = 0;  // entries_[0, heap_size_) form the heap
        std::uint64_t next_seq_ = 0;
    };

    Queue* queueFor(int type);
    unsigned queueBit(Queue const& queue) const;
    void clear();

    TzxDataReaderThread* thread_ = nullptr;  // set by the thread when it takes the reader
    // A request that stands alone is being processed with the thread's pass
    // lock let go; under that lock.
    bool reading_alone_ = false;

    mutable KbxMutex in_mutex_;   // the four input queues, frame_, ref_pos_
    mutable KbxMutex out_mutex_;  // finished_
    RequestList pending_;         // main thread only
    Queue tile_queue_;
    Queue tex_queue_;
    Queue tree_queue_;
    Queue tree_elev_queue_;
    RequestList finished_;
    // The request taken out for processing, until it is in finished_; under in_mutex_.
    KbxRef<TzxDataRequest> processing_;
    long frame_ = -1;
    AmxPoint3d ref_pos_{0.0, 0.0, 0.0};
    // One bit per input queue: its heap was keyed before ref_pos_ last moved.
    unsigned moved_ = 0;
};
