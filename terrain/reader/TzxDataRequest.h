#pragma once
// One piece of work for the terrain reader thread: made on the main thread,
// carried out on the reader thread, handed back to the main thread.

#include <atomic>

#include "AmxPoint.h"
#include "KbxObject.h"

class TzxDataReader;

class TzxDataRequest : public KbxObject {
public:
    // The type picks the reader's input queue.
    enum Type { TILE = 1, TEXTURE = 2, TREE = 3, TREE_ELEV = 4 };
    enum Status { DONE = 0, FAILED = 1, PENDING = 3 };

    explicit TzxDataRequest(int type) : type_(type), status_(PENDING) {}

    // Key of nearest-first service from the earth-centred camera position.
    virtual double distance(AmxPoint3d const& /*pos*/) const { return 0.0; }
    // Carries the request out and sets status_; runs without any reader lock.
    virtual void process(TzxDataReader* reader) = 0;
    // True for a request that reads only what is its own (a file named when
    // it was made, into its own members): the reader thread processes it
    // without holding its pass lock, so that a synchronous load of tile
    // data need not wait for it.
    virtual bool standsAlone() const { return false; }
    // Main thread, when the owner takes the finished request back: hands
    // what was read over to what it was read for. Tile and texture requests
    // are taken over by the terrain itself.
    virtual void finish() {}

    int type_;
    // Written by whoever processes the request; the reader's queue locks hand
    // it over to the main thread.
    int status_;
    // Cancelled while it was being processed: the reader drops it instead of
    // handing it back, since what it was for may be gone by then.
    std::atomic<bool> dropped_{false};
};
