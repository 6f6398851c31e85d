/*
 * Moves requests from the main thread to the reader thread and back, serving each input queue
 * nearest first. in_mutex_ covers the queues and processing_, out_mutex_ covers finished_, and
 * pending_ has no lock because it stays on the main thread. The two locks are taken one after the
 * other, not nested, so they cannot deadlock against each other. A request travels from pending_
 * through a queue and processing_ to finished_, and the searches look in that same direction, so
 * one that moves on meanwhile can still be met further along.
 */
#include "TzxDataReader.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "KbxThread.h"
#include "TzxDataReaderThread.h"

TzxDataReader::TzxDataReader() = default;

TzxDataReader::~TzxDataReader() { clear(); }

// Null is refused here, so the later steps can dereference the entries of pending_ unchecked.
void TzxDataReader::addRequest(KbxRef<TzxDataRequest> const& request) {
    if (request) pending_.push_back(request);
}

// An unknown type yields null: syncInputQueues then lets the request go when it clears pending_,
// and removeRequest skips the queue search.
TzxDataReader::Queue* TzxDataReader::queueFor(int type) {
    switch (type) {
    case TzxDataRequest::TILE:
        return &tile_queue_;
    case TzxDataRequest::TEXTURE:
        return &tex_queue_;
    case TzxDataRequest::TREE:
        return &tree_queue_;
    case TzxDataRequest::TREE_ELEV:
        return &tree_elev_queue_;
    default:
        return nullptr;
    }
}

bool TzxDataReader::syncInputQueues(long frame, AmxPoint3d const& pos) {
    if (!in_mutex_.tryLock()) return false;
    frame_ = frame;
    // Sets the bits of all four queues, 1 + 2 + 4 + 8, so that each is keyed afresh at its next
    // pick. An unchanged position leaves the bits as they are: a queue not served since an earlier
    // move still has to be keyed.
    if (pos.x != ref_pos_.x || pos.y != ref_pos_.y || pos.z != ref_pos_.z) moved_ = 15u;
    ref_pos_ = pos;
    // Keyed by the reader when it picks: a distance may take its time.
    for (KbxRef<TzxDataRequest>& r : pending_)
        if (Queue* queue = queueFor(r->type_)) queue->push(std::move(r));
    pending_.clear();
    in_mutex_.unlock();
    return true;
}

KbxRef<TzxDataRequest> TzxDataReader::getFinishedData() {
    if (!out_mutex_.tryLock()) return {};
    KbxRef<TzxDataRequest> r;
    while (!r && !finished_.empty()) {
        r = std::move(finished_.front());
        finished_.pop_front();
        // A null r keeps the loop going: with two dropped requests ahead of a live one, a single
        // call releases two and returns the third.
        if (r->dropped_.load()) r = nullptr;
    }
    out_mutex_.unlock();
    return r;
}

namespace {

KbxRef<TzxDataRequest> takeFirst(TzxDataReader::RequestList& list, int type, TzxDataReader::Match const& match) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->type_ == type && match(**it)) {
            KbxRef<TzxDataRequest> r = std::move(*it);
            list.erase(it);
            return r;
        }
    return {};
}

}  // namespace

KbxRef<TzxDataRequest> TzxDataReader::removeRequest(int type, Match const& match, Where* where, bool drop_processing) {
    if (where) *where = NOWHERE;
    KbxRef<TzxDataRequest> r = takeFirst(pending_, type, match);
    if (r) {
        if (where) *where = PENDING;
        return r;
    }
    KbxRef<TzxDataRequest> busy;
    if (Queue* queue = queueFor(type)) {
        std::lock_guard<KbxMutex> lock(in_mutex_);
        r = queue->take(type, match);
        if (!r && drop_processing && processing_ && processing_->type_ == type && !processing_->dropped_.load() &&
            match(*processing_)) {
            // processing_ stays set for a moment after its request enters finished_, so the one
            // marked here may already be there.
            busy = processing_;
            // Marked before finished_ is searched: a pass that ends meanwhile
            // either lands it there, where it is found, or it is dropped later.
            busy->dropped_.store(true);
        }
    }
    if (r) {
        if (where) *where = QUEUED;
        return r;
    }
    {
        std::lock_guard<KbxMutex> lock(out_mutex_);
        r = takeFirst(finished_, type, match);
    }
    if (r) {
        // The caller takes this request over, so a mark set on it above must come off.
        r->dropped_.store(false);
        if (where) *where = FINISHED;
    } else if (busy && where) {
        *where = PROCESSING;
    }
    return r;
}

KbxRef<TzxDataRequest> TzxDataReader::forceRequest(int type, Match const& match) {
    KbxRef<TzxDataRequest> r = removeRequest(type, match);
    // DONE or FAILED means the reader got there first, and that result is returned as it is. A
    // request still in the middle of processing is not waited for.
    if (r && r->status_ == TzxDataRequest::PENDING) r->process(this);
    return r;
}

void TzxDataReader::lockReaderThread() {
    if (thread_) thread_->lock();
}

void TzxDataReader::unlockReaderThread() {
    if (thread_) thread_->unlock();
}

// Without a thread this is true with nothing locked, and the matching unlockReaderThread does
// nothing either.
bool TzxDataReader::tryLockReaderThread() { return !thread_ || thread_->tryLock(); }

int TzxDataReader::getInputQueueSize() const {
    std::lock_guard<KbxMutex> lock(in_mutex_);
    return static_cast<int>(tile_queue_.size() + tex_queue_.size() + tree_queue_.size() + tree_elev_queue_.size());
}

int TzxDataReader::getOutputQueueSize() const {
    std::lock_guard<KbxMutex> lock(out_mutex_);
    return static_cast<int>(finished_.size());
}

// The input side is looked at first: processing_ is cleared only after its request is in
// finished_, so a request moving on between the two looks is still seen. In the other order it
// could slip past both.
bool TzxDataReader::isIdle() const {
    {
        std::lock_guard<KbxMutex> lock(in_mutex_);
        if (!pending_.empty() || !tile_queue_.empty() || !tex_queue_.empty() || !tree_queue_.empty() ||
            !tree_elev_queue_.empty() || processing_)
            return false;
    }
    std::lock_guard<KbxMutex> lock(out_mutex_);
    return finished_.empty();
}

unsigned TzxDataReader::queueBit(Queue const& queue) const {
    if (&queue == &tile_queue_) return 1u;
    if (&queue == &tex_queue_) return 2u;
    if (&queue == &tree_queue_) return 4u;
    return 8u;
}

namespace {

double keyOf(TzxDataRequest const& r, AmxPoint3d const& pos) {
    // NaN compares false with every key, which would leave the heap without a consistent order.
    double const d = r.distance(pos);
    // A distance that is not a number comes last.
    return d == d ? d : std::numeric_limits<double>::infinity();
}

}  // namespace

KbxRef<TzxDataRequest> TzxDataReader::Queue::popNearest(AmxPoint3d const& pos, bool moved) {
    if (entries_.empty()) return {};
    if (moved) {
        for (Entry& e : entries_) e.key = keyOf(*e.request, pos);
        std::make_heap(entries_.begin(), entries_.end(), after);
    } else {
        // Only the entries behind the heap lack a key. With 5 entries and heap_size_ 3, entries 3
        // and 4 are keyed and pushed; the pop below then leaves a heap of 4.
        for (; heap_size_ < entries_.size(); ++heap_size_) {
            entries_[heap_size_].key = keyOf(*entries_[heap_size_].request, pos);
            std::push_heap(entries_.begin(), entries_.begin() + std::ptrdiff_t(heap_size_ + 1), after);
        }
    }
    std::pop_heap(entries_.begin(), entries_.end(), after);
    KbxRef<TzxDataRequest> r = std::move(entries_.back().request);
    entries_.pop_back();
    heap_size_ = entries_.size();
    return r;
}

// Heap order is not hand-over order, so the whole vector is scanned for the lowest seq. If seqs 4,
// 1, 3 all match, 1 replaces 4, and 3 is passed over without calling match.
KbxRef<TzxDataRequest> TzxDataReader::Queue::take(int type, Match const& match) {
    auto found = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if ((found == entries_.end() || it->seq < found->seq) && it->request->type_ == type && match(*it->request))
            found = it;
    if (found == entries_.end()) return {};
    KbxRef<TzxDataRequest> r = std::move(found->request);
    // The keys stand; only the heap's shape is made again.
    if (std::size_t(found - entries_.begin()) < heap_size_) --heap_size_;
    // Erasing shifts the later entries down but keeps the keyed ones in front. With heap_size_ 3
    // of 5, taking index 1 leaves 2 keyed and 2 unkeyed; taking index 4 leaves 3 and 1.
    entries_.erase(found);
    std::make_heap(entries_.begin(), entries_.begin() + std::ptrdiff_t(heap_size_), after);
    return r;
}

void TzxDataReader::Queue::clear() {
    entries_.clear();
    // Left standing, this would make popNearest take new entries for keyed ones.
    heap_size_ = 0;
}

bool TzxDataReader::processQueues(TzxDataReaderThread* pass) {
    bool busy = false;
    for (Queue* queue : {&tile_queue_, &tex_queue_, &tree_queue_, &tree_elev_queue_}) {
        // Busy too when the main thread holds the lock: there may be work.
        if (!in_mutex_.tryLock()) {
            busy = true;
            continue;
        }
        unsigned const bit = queueBit(*queue);
        KbxRef<TzxDataRequest> r = queue->popNearest(ref_pos_, (moved_ & bit) != 0);
        moved_ &= ~bit;
        if (!r) {
            in_mutex_.unlock();
            continue;
        }
        busy = true;
        // Set under the same lock as the pop, so that removeRequest and isIdle cannot look while
        // the request is in neither place.
        processing_ = r;
        in_mutex_.unlock();

        bool const alone = pass && r->standsAlone();
        if (alone) {
            // Under the pass lock, where removeReader looks: it waits for this read.
            reading_alone_ = true;
            pass->unlock();
        }
        r->process(this);
        if (alone) {
            pass->lock();
            // Reset only once the pass lock is held again, because removeReader reads it under
            // that lock and may drop the reader as soon as it is false.
            reading_alone_ = false;
        }

        out_mutex_.lock();
        // This comes before processing_ is cleared; the other way round, isIdle could report idle
        // with a result still on its way.
        finished_.push_back(r);
        out_mutex_.unlock();
        // Held only for a list step by the main thread: a short wait at most.
        in_mutex_.lock();
        processing_ = nullptr;
        in_mutex_.unlock();
    }
    return busy;
}

void TzxDataReader::detach() {
    // The thread may hold the last reference but one; keep this alive to the end.
    KbxRef<TzxDataReader> self(this);
    // removeReader clears thread_ under the thread's lock, where a pass reads it.
    if (thread_ && !thread_->removeReader(this)) thread_ = nullptr;
    // The thread has let go of this reader by now, so no pass can add to finished_ after it is
    // emptied.
    clear();
}

void TzxDataReader::clear() {
    pending_.clear();
    {
        std::lock_guard<KbxMutex> lock(in_mutex_);
        tile_queue_.clear();
        tex_queue_.clear();
        tree_queue_.clear();
        tree_elev_queue_.clear();
        processing_ = nullptr;
    }
    {
        std::lock_guard<KbxMutex> lock(out_mutex_);
        finished_.clear();
    }
}
