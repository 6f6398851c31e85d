#pragma once
// The thread that serves the data readers of one terrain group: passes over
// every reader's queues one after another while they find work, a short
// sleep when none did. Its destructor stops and joins the thread, so no pass
// outlives the object or the readers it holds.

#include <atomic>
#include <vector>

#include "KbxMutex.h"
#include "KbxRef.h"
#include "KbxThread.h"

class TzxDataReader;

namespace Tzx {
// Pause after a reader pass that found nothing to do, microseconds.
inline std::atomic<int> data_reader_sleep{2000};
}  // namespace Tzx

class TzxDataReaderThread : public KbxThread {
public:
    TzxDataReaderThread();
    ~TzxDataReaderThread() override;

    void run() override;
    bool isRunning();
    void setExitFlag();
    void setRunning(bool running);

    // Serves the reader from the next pass on; starts the thread the first time.
    void addReader(TzxDataReader* reader);
    // Waits for a running pass to end and stops serving the reader. False
    // when it was not served here.
    bool removeReader(TzxDataReader* reader);

    // Held for a whole pass; holding it from outside keeps passes from running.
    // A caller waiting for it gets it before the next pass begins.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    // Takes it only when no pass holds it now.
    bool tryLock() { return mutex_.tryLock(); }
    // Callers waiting in lock() now.
    int waiting() const { return mutex_.waiting(); }

    // Pauses taken so far: one after each pass that found nothing to do.
    int pauses() const { return pauses_.load(); }

private:
    KbxMutex mutex_;  // readers_, exit_, running_
    std::vector<KbxRef<TzxDataReader>> readers_;
    bool exit_ = false;
    bool running_ = false;
    std::atomic<int> pauses_{0};
};
