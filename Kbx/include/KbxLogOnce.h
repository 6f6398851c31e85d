#pragma once
// A message that may repeat every step (a lookup that keeps failing, data
// that has run out): the first occurrence is logged, later ones are only
// counted, and the count is logged by report(), reset() or the destructor.
//
//   KbxLogOnce no_tile_;
//   no_tile_.log("No tile found at %.4f %.4f", lat, lon);
//
// Safe to use from several threads.

#include <mutex>
#include <string>

#include "KbxLogger.h"

class KbxLogOnce {
public:
    explicit KbxLogOnce(Kbx::LogLevel level = Kbx::LOG_WARNING) : level_(level) {}
    // Reports the repeats not yet reported.
    ~KbxLogOnce();
    KbxLogOnce(KbxLogOnce const&) = delete;
    KbxLogOnce& operator=(KbxLogOnce const&) = delete;

    // The first call logs the message and returns true; later calls count
    // it and return false.
    bool log(char const* format, ...) __attribute__((format(printf, 2, 3)));

    // Occurrences since construction or the last reset, the first included.
    long count() const;
    // Logs "<first message> (repeated n more times)" when there were
    // repeats since the last report, at the same level.
    void report();
    // Reports, then starts over: the next occurrence is logged again.
    void reset();

private:
    void reportLocked();

    Kbx::LogLevel level_;
    mutable std::mutex mutex_;
    std::string first_;
    long count_ = 0;
    long reported_ = 0;
};
