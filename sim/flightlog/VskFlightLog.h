#pragma once
// The flight recorder of one aircraft: a file of 52-byte little-endian
// records (VskFlightLogRecord), appended while the aircraft flies, read back
// to resume a flight, exported as an IGC file at its end. The file stays
// whole-record aligned: a torn tail is cut off when appending, and a failed
// write is cut back and not counted. The records carry the time of day only;
// the flight's date is the owner's, or the UTC date the log was opened on.

#include <cstdio>
#include <string>

#include "hooks/VskFlightLogHook.h"

class VskFlightLog : public VskFlightLogHook {
public:
    using Record = VskFlightLogRecord;

    VskFlightLog() = default;
    ~VskFlightLog() override;
    VskFlightLog(VskFlightLog const&) = delete;
    VskFlightLog& operator=(VskFlightLog const&) = delete;

    bool open(std::string const& path, bool append) override;
    void close() override;
    bool isOpen() const override { return file_ != nullptr; }
    int numRecords() const override { return num_records_; }
    bool writeRecord(Record const& record) override;
    bool readRecord(Record& record) override;
    bool readRecord(int index, Record& record) override;
    void rewind() override;
    // Written to a temporary file and renamed over path: a failed export
    // leaves an earlier file whole.
    bool writeIGCLog(std::string const& path, VskAircraft const& aircraft) override;

    // The date the flight began (day 1-31, month 1-12, year with century);
    // kept for every later open.
    void setFlightDate(int day, int month, int year);

    // The record as its 52 bytes on disk, and back.
    static void encode(Record const& record, unsigned char (&bytes)[Record::size]);
    static void decode(unsigned char const (&bytes)[Record::size], Record& record);

    std::FILE* file_ = nullptr;
    int num_records_ = -1;
    int flight_day_ = 0;
    int flight_month_ = 0;
    int flight_year_ = 0;
    bool date_set_ = false;
    // The last write failed; its error was logged.
    bool write_failed_ = false;

private:
    void seekEnd();
    // Cuts the file back to its counted records after a failed write.
    void cutToRecords();
};
