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

#include <functional>
#include <list>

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

    // While held, no reader pass runs, so the caller may read the files the
    // requests read and process requests itself. Nothing when no thread
    // serves the reader.
    void lockReaderThread();
    void unlockReaderThread();

    // Blocking counts; pending_ is not counted.
    int getInputQueueSize() const;
    int getOutputQueueSize() const;
    // Main thread, blocking: no request waits to be handed over, is queued,
    // is being processed or waits to be taken back.
    bool isIdle() const;

    // Reader thread: one pass, at most one request of each queue, nearest
    // first by the position of the last hand-over.
    void processQueues();

    // Main thread, before the owner lets go of what the requests point at:
    // waits for a running pass to end, leaves the thread, and drops every
    // request.
    void detach();

    TzxDataReaderThread* getThread() const { return thread_; }

private:
    friend class TzxDataReaderThread;

    RequestList* queueFor(int type);
    // The first request of the queue with the smallest distance from
    // ref_pos_; end() when empty. Call under in_mutex_. A queue is kept in
    // that order (stable, so ties stay in hand-over order) until requests
    // join it or ref_pos_ moves: a long queue costs one sort, not a scan
    // of every request for every pick.
    RequestList::iterator findNearestReq(RequestList& queue);
    unsigned queueBit(RequestList const& queue) const;
    void clear();

    TzxDataReaderThread* thread_ = nullptr;  // set by the thread when it takes the reader

    mutable KbxMutex in_mutex_;   // the four input queues, frame_, ref_pos_
    mutable KbxMutex out_mutex_;  // finished_
    RequestList pending_;         // main thread only
    RequestList tile_queue_;
    RequestList tex_queue_;
    RequestList tree_queue_;
    RequestList tree_elev_queue_;
    RequestList finished_;
    // The request taken out for processing, until it is in finished_; under in_mutex_.
    KbxRef<TzxDataRequest> processing_;
    long frame_ = -1;
    AmxPoint3d ref_pos_{0.0, 0.0, 0.0};
    // One bit per input queue: in nearest-first order for ref_pos_.
    unsigned sorted_ = 0;
};
