#pragma once
// The thread that serves the data readers of one terrain group: a pass over
// every reader's queues, then a short sleep. Its destructor stops and joins
// the thread, so no pass outlives the object or the readers it holds.

#include <atomic>
#include <vector>

#include "KbxMutex.h"
#include "KbxRef.h"
#include "KbxThread.h"

class TzxDataReader;

namespace Tzx {
// Pause between two reader passes, microseconds.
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
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    KbxMutex mutex_;  // readers_, exit_, running_
    std::vector<KbxRef<TzxDataReader>> readers_;
    bool exit_ = false;
    bool running_ = false;
};
