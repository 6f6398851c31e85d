#include "TzxDataReaderThread.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "TzxDataReader.h"

namespace {

unsigned long long address(void const* p) {
    return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace

TzxDataReaderThread::TzxDataReaderThread() {
    std::fprintf(stderr, "new TzxDataReaderThread() this = 0x%llx\n", address(this));
}

TzxDataReaderThread::~TzxDataReaderThread() {
    std::fprintf(stderr, "~TzxDataReaderThread() this = 0x%llx\n", address(this));
    bool running;
    {
        std::lock_guard<KbxMutex> lock(mutex_);
        // Set even when the loop has not begun yet: a thread that is only
        // starting must end as soon as it looks.
        exit_ = true;
        running = running_;
    }
    if (running) {
        std::fputs("Waiting for reader thread to exit...\n", stderr);
        for (int i = 0; i < 10000; ++i) {
            if (!isRunning()) {
                std::fputs(" - ok\n", stderr);
                break;
            }
            KbxThread::usleep(1000);
        }
    }
    std::fputs(" - killing TzxDataReaderThread\n", stderr);
    // The loop runs on this object: wait for it however long its last pass takes.
    join();
    std::lock_guard<KbxMutex> lock(mutex_);
    for (KbxRef<TzxDataReader>& r : readers_)
        if (r->thread_ == this) r->thread_ = nullptr;
    readers_.clear();
}

void TzxDataReaderThread::run() {
    setRunning(true);
    std::fprintf(stderr, "Data reader thread is running (this = 0x%llx)\n", address(this));
    for (;;) {
        // Never ahead of a caller waiting in lock(): it gets in between passes.
        mutex_.lockBehind();
        if (exit_) {
            mutex_.unlock();
            break;
        }
        bool busy = false;
        // A pass lets go of the lock around requests that stand alone, when
        // other readers may come or go: the list is looked at afresh each
        // time. The reader in hand stays (removeReader waits for it).
        for (std::size_t i = 0; i < readers_.size(); ++i) {
            TzxDataReader* const r = readers_[i].get();
            busy |= r->processQueues(this);
        }
        mutex_.unlock();
        // Straight on while there is work; a short sleep when a pass found none.
        if (!busy) {
            pauses_.fetch_add(1);
            KbxThread::usleep(static_cast<unsigned long>(std::max(0, Tzx::data_reader_sleep.load())));
        }
    }
    std::fprintf(stderr, " - data reader exit (this = 0x%llx)\n", address(this));
    setRunning(false);
}

bool TzxDataReaderThread::isRunning() {
    std::lock_guard<KbxMutex> lock(mutex_);
    return running_;
}

void TzxDataReaderThread::setExitFlag() {
    std::lock_guard<KbxMutex> lock(mutex_);
    exit_ = true;
}

void TzxDataReaderThread::setRunning(bool running) {
    std::lock_guard<KbxMutex> lock(mutex_);
    running_ = running;
}

void TzxDataReaderThread::addReader(TzxDataReader* reader) {
    if (!reader) return;
    {
        std::lock_guard<KbxMutex> lock(mutex_);
        reader->thread_ = this;
        readers_.emplace_back(reader);
    }
    // started_ rather than running_: the loop sets running_ only once it is
    // under way, and a second start would fail.
    if (!started_) start();
}

bool TzxDataReaderThread::removeReader(TzxDataReader* reader) {
    for (;;) {
        KbxRef<TzxDataReader> dropped;
        {
            std::lock_guard<KbxMutex> lock(mutex_);
            auto it = std::find_if(readers_.begin(), readers_.end(),
                                   [reader](KbxRef<TzxDataReader> const& r) { return r.get() == reader; });
            if (it == readers_.end()) return false;
            if (!reader->reading_alone_) {
                // Released after the lock: the reader's own destruction needs no pass to wait for.
                dropped = std::move(*it);
                readers_.erase(it);
                if (reader->thread_ == this) reader->thread_ = nullptr;
            }
        }
        if (dropped) return true;
        // A texture of the reader is being read without the lock: it ends soon.
        KbxThread::usleep(100);
    }
}
