#pragma once
// The hand-over to the reader is a try-lock that gives way to a reader pass
// holding the input lock. A test that waits for its requests to be served
// hands them over until they are taken, not once: a single try can meet a
// pass and leave them pending for good.

#include "KbxThread.h"
#include "TzxDataReader.h"

namespace readertest {

// True once the reader took the pending requests; false after about ten
// seconds of refusals, so that a lock never let go fails the test instead
// of hanging it.
inline bool handOver(TzxDataReader& reader, long frame, AmxPoint3d const& pos) {
    for (int i = 0; i < 100000; ++i) {
        if (reader.syncInputQueues(frame, pos)) return true;
        KbxThread::usleep(100);
    }
    return false;
}

}  // namespace readertest
