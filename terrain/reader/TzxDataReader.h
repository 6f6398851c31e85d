#pragma once
// The background reader of one terrain: its open TIN file with the tile
// offsets of the index file, and the request lists between the main thread
// and the reader thread.
//
//   main thread:   addRequest -> pending_ --syncInputQueues (try-lock)-->
//   reader thread: typed input queue --processQueues (nearest first)--> finished_
//   main thread:   <--getFinishedData (try-lock)-- finished_
//
// A request is in exactly one list at a time, or in none while it is being
// processed. Neither side waits for the other in its per-frame calls.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "AmxPoint.h"
#include "KbxMutex.h"
#include "KbxObject.h"
#include "KbxRef.h"
#include "TzxDataRequest.h"
#include "TzxHeaderInfo.h"

class TzxDataReaderThread;
class TzxForestGen;
class TzxTerrain;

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

    // Opens <base>.idx (read whole, every offset checked against the TIN file)
    // and <base>.tin (kept open). False with a line on standard error when
    // either is missing, false with a log line when the index does not fit.
    bool openTinFile(TzxTerrain* terrain, Tzx::HeaderInfo const& header, std::string const& base);
    // The TIN file positioned at the record of tile (row, col); null when
    // there is no such tile or no open file. Use it only inside a reader
    // pass or while holding lockReaderThread.
    FILE* seekTileRecord(int row, int col);

    // Main thread: a new request waits in pending_ until the next hand-over.
    void addRequest(KbxRef<TzxDataRequest> const& request);
    // Main thread, once a frame: moves pending_ into the typed queues and sets
    // the camera position by which they are served. Does nothing (pending_
    // waits) when the reader thread holds the input lock.
    void syncInputQueues(long frame, AmxPoint3d const& pos);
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

    // While held, no reader pass runs, so the caller may read the TIN file
    // and process requests itself. Nothing when no thread serves the reader.
    void lockReaderThread();
    void unlockReaderThread();

    // Blocking counts; pending_ is not counted.
    int getInputQueueSize() const;
    int getOutputQueueSize() const;

    // Reader thread: one pass, at most one request of each queue, nearest
    // first by the position of the last hand-over.
    void processQueues();

    // Main thread, before the owner lets go of what the requests point at:
    // waits for a running pass to end, leaves the thread, and drops every
    // request and the TIN file.
    void detach();

    TzxTerrain* getTerrain() const { return terrain_; }
    TzxForestGen* getForestGen() const { return forest_gen_; }
    void setForestGen(TzxForestGen* gen) { forest_gen_ = gen; }
    TzxDataReaderThread* getThread() const { return thread_; }
    bool hasTinFile() const { return tin_file_ != nullptr; }

private:
    friend class TzxDataReaderThread;

    RequestList* queueFor(int type);
    // The first request of the queue with the smallest distance from
    // ref_pos_; end() when empty. Call under in_mutex_.
    RequestList::iterator findNearestReq(RequestList& queue);
    void clear();

    TzxTerrain* terrain_ = nullptr;
    TzxForestGen* forest_gen_ = nullptr;
    TzxDataReaderThread* thread_ = nullptr;  // set by the thread when it takes the reader

    std::vector<std::uint32_t> tile_offsets_;
    std::int32_t nlat_ = 0;
    std::int32_t nlon_ = 0;
    FILE* tin_file_ = nullptr;

    mutable KbxMutex in_mutex_;   // the four input queues, frame_, ref_pos_
    mutable KbxMutex out_mutex_;  // finished_
    RequestList pending_;  // main thread only
    RequestList tile_queue_;
    RequestList tex_queue_;
    RequestList tree_queue_;
    RequestList tree_elev_queue_;
    RequestList finished_;
    // The request taken out for processing, until it is in finished_; under in_mutex_.
    KbxRef<TzxDataRequest> processing_;
    long frame_ = -1;
    AmxPoint3d ref_pos_{0.0, 0.0, 0.0};
};
