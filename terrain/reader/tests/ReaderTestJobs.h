#pragma once
// Requests for the reader tests: a fixed distance, and a process that notes
// who ran it and in which order.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "TzxDataReader.h"
#include "TzxDataRequest.h"

namespace readertest {

// Order in which jobs were processed, shared by every job of a test.
struct Journal {
    std::mutex mutex;
    std::vector<int> order;

    void note(int id) {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(id);
    }
    std::vector<int> take() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(order);
    }
};

class Job : public TzxDataRequest {
public:
    Job(int type, int id, double dist, Journal* journal = nullptr)
        : TzxDataRequest(type), id_(id), dist_(dist), journal_(journal) {}

    double distance(AmxPoint3d const& pos) const override { return dist_ + 0.0 * pos.x; }
    void process(TzxDataReader*) override {
        runs_.fetch_add(1);
        // Something to do, so that the main thread meets requests in the middle of it.
        for (auto end = std::chrono::steady_clock::now() + work_; std::chrono::steady_clock::now() < end;) {
        }
        thread_ = std::this_thread::get_id();
        if (journal_) journal_->note(id_);
        status_ = DONE;
    }

    int id_;
    double dist_;
    Journal* journal_;
    std::chrono::microseconds work_{0};
    std::atomic<int> runs_{0};
    std::thread::id thread_;
};

// A one-way gate between two threads.
class Gate {
public:
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Holds whoever calls distance() (under the input lock) or process() (inside
// a pass) until released.
class BlockingJob : public Job {
public:
    BlockingJob(int type, int id, bool in_distance) : Job(type, id, 0.0), in_distance_(in_distance) {}

    double distance(AmxPoint3d const& pos) const override {
        if (in_distance_) hold();
        return Job::distance(pos);
    }
    void process(TzxDataReader* reader) override {
        if (!in_distance_) hold();
        Job::process(reader);
        finished_.store(true);
    }

    Gate entered_;
    Gate release_;
    std::atomic<bool> finished_{false};

private:
    void hold() const {
        auto* self = const_cast<BlockingJob*>(this);
        self->entered_.open();
        self->release_.wait();
    }
    bool in_distance_;
};

}  // namespace readertest
