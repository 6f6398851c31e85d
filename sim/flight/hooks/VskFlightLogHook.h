#pragma once
// The aircraft's flight log: a file of fixed-size records of its state,
// written while it flies, read back to resume a flight and exported as an
// IGC file when the flight ends.

#include <string>

#include "hooks/VskFlightLogRecord.h"

class VskAircraft;

class VskFlightLogHook {
public:
    virtual ~VskFlightLogHook();

    // Opens the log, empty or (append) after the whole records it holds;
    // false with a log line when it cannot be opened.
    virtual bool open(std::string const& path, bool append) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Records in the file; -1 before the first open.
    virtual int numRecords() const = 0;
    // Appends one record; false when no log is open or the write failed.
    virtual bool writeRecord(VskFlightLogRecord const& record) = 0;
    // The next record, or record index (then positioned at the end again);
    // false when it cannot be read or its check value is wrong.
    virtual bool readRecord(VskFlightLogRecord& record) = 0;
    virtual bool readRecord(int index, VskFlightLogRecord& record) = 0;
    virtual void rewind() = 0;
    // Exports the log as an IGC file with the aircraft's pilot, glider and
    // task; positioned at the end afterwards.
    virtual bool writeIGCLog(std::string const& path, VskAircraft const& aircraft) = 0;
};
