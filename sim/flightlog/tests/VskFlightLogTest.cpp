// The flight log file: its 52-byte little-endian records, appending after a
// crash, indexed reads and refused or failed writes.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "VskFlightLog.h"

namespace {

using Record = VskFlightLog::Record;

// Only the time differs between samples, so time_ tells a test which record it got back. check_ is
// left as Record sets it.
Record sample(float time) {
    Record r;
    r.time_ = time;
    r.latitude_ = 47.123456789;
    r.longitude_ = -8.5;
    r.altitude_ = 1234.5;
    r.roll_ = -30.0f;
    r.pitch_ = 2.5f;
    r.heading_ = 271.0f;
    r.elevator_ = -127;
    r.ailerons_ = 64;
    r.rudder_ = -1;
    r.flaps_ = 255;
    r.throttle_ = 1;
    r.airbrakes_ = 128;
    r.water_ = 200;
    r.flags_ = 0x4b;
    return r;
}

std::string bytes(Record const& r) {
    unsigned char b[Record::size];
    VskFlightLog::encode(r, b);
    return std::string(reinterpret_cast<char const*>(b), sizeof b);
}

// A failed ASSERT leaves only this function, and the calling test runs on. Closing the file
// flushes the bytes, so a log opened afterwards finds them.
void appendBytes(std::string const& path, std::string const& extra) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(extra.data(), 1, extra.size(), f);
    std::fclose(f);
}

TEST(VskFlightLog, recordLayoutOnDisk) {
    std::string const b = bytes(sample(36000.5f));
    ASSERT_EQ(b.size(), 52u);
    // Offsets of the little-endian fields.
    auto u16 = [&](std::size_t at) { return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8; };
    EXPECT_EQ(b.substr(0, 4), std::string("\x80\xa0\x0c\x47", 4));  // 36000.5f
    EXPECT_EQ(b.substr(20, 8), std::string("\x00\x00\x00\x00\x00\x4a\x93\x40", 8));  // 1234.5
    EXPECT_EQ(b.substr(28, 4), std::string("\x00\x00\xf0\xc1", 4));  // -30.0f
    // Signed controls are stored in two's complement: -127 is 0x81, and rudder -1 comes out as
    // 0xff just like flaps 255.
    EXPECT_EQ(b.substr(40, 8), std::string("\x81\x40\xff\xff\x01\x80\xc8\x00", 8));
    EXPECT_EQ(u16(48), 0x4b);
    // sample leaves check_ alone, so this is the value a good record carries: 0x3039, or 12345,
    // low byte first.
    EXPECT_EQ(b.substr(50, 2), "\x39\x30");

    Record back;
    unsigned char raw[Record::size];
    std::copy(b.begin(), b.end(), raw);
    VskFlightLog::decode(raw, back);
    EXPECT_EQ(bytes(back), b);
    // The latitude's bytes are not compared above, and encoding again would hide an error that
    // encode and decode share. Exact equality needs the full double; a float would lose the last
    // digits.
    EXPECT_EQ(back.latitude_, 47.123456789);
}

TEST(VskFlightLog, writesAppendsAndReadsWholeRecords) {
    vttest::TempDir dir;
    std::string const path = dir.file("flight.log");
    VskFlightLog log;
    // -1 stands for a log never opened, as against 0 for an open, empty one.
    EXPECT_EQ(log.numRecords(), -1);
    EXPECT_FALSE(log.writeRecord(sample(1.0f)));  // never opened
    EXPECT_EQ(log.numRecords(), -1);

    ASSERT_TRUE(log.open(path, false));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(log.writeRecord(sample(10.0f + i)));
    EXPECT_EQ(log.numRecords(), 3);
    // The log is still open here, so the comparison holds only if writeRecord leaves nothing
    // waiting in a buffer.
    EXPECT_EQ(vttest::readFile(path), bytes(sample(10.0f)) + bytes(sample(11.0f)) + bytes(sample(12.0f)));

    // Reading the last record and writing appends after it.
    Record r;
    ASSERT_TRUE(log.readRecord(2, r));
    EXPECT_EQ(r.time_, 12.0f);
    ASSERT_TRUE(log.writeRecord(sample(13.0f)));
    // The overload without an index reads on from the current position, one record per call, so it
    // has to start from record 0 again.
    log.rewind();
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(log.readRecord(r));
        EXPECT_EQ(r.time_, 10.0f + i);
    }
    EXPECT_FALSE(log.readRecord(r));  // at the end
    log.close();
    EXPECT_EQ(log.numRecords(), 4);
    EXPECT_FALSE(log.writeRecord(sample(1.0f)));

    ASSERT_TRUE(log.open(path, true));
    EXPECT_EQ(log.numRecords(), 4);
    ASSERT_TRUE(log.writeRecord(sample(14.0f)));
    ASSERT_TRUE(log.readRecord(4, r));
    EXPECT_EQ(r.time_, 14.0f);
    EXPECT_EQ(vttest::readFile(path).size(), 5u * 52u);

    vttest::StderrCapture err;
    EXPECT_FALSE(log.readRecord(5, r));
    EXPECT_FALSE(log.readRecord(-1, r));
    EXPECT_NE(err.text().find("error: couldn't find flight log record -1"), std::string::npos);
    // After failed reads the next write still appends.
    ASSERT_TRUE(log.writeRecord(sample(15.0f)));
    ASSERT_TRUE(log.readRecord(5, r));
    EXPECT_EQ(r.time_, 15.0f);
}

TEST(VskFlightLog, tornTailIsCutBeforeAppending) {
    vttest::TempDir dir;
    std::string const path = dir.file("flight.log");
    {
        VskFlightLog log;
        ASSERT_TRUE(log.open(path, false));
        ASSERT_TRUE(log.writeRecord(sample(1.0f)));
        ASSERT_TRUE(log.writeRecord(sample(2.0f)));
    }
    // A crash while the third record was being written.
    appendBytes(path, bytes(sample(3.0f)).substr(0, 17));

    VskFlightLog log;
    ASSERT_TRUE(log.open(path, true));
    // The file holds 2 * 52 + 17 = 121 bytes, thus two whole records. Were the 17 bytes kept, the
    // next record would start at 121 instead of 104 and not be found at index 2.
    EXPECT_EQ(log.numRecords(), 2);
    ASSERT_TRUE(log.writeRecord(sample(4.0f)));
    EXPECT_EQ(vttest::readFile(path), bytes(sample(1.0f)) + bytes(sample(2.0f)) + bytes(sample(4.0f)));
    Record r;
    ASSERT_TRUE(log.readRecord(2, r));
    EXPECT_EQ(r.time_, 4.0f);
}

TEST(VskFlightLog, badRecordsAndFilesAreRefused) {
    vttest::TempDir dir;
    std::string const path = dir.file("flight.log");
    Record bad = sample(1.0f);
    bad.check_ = 4711;
    // The two records differ in check_ as well as time, and the good one comes first so that r
    // holds a known time when the other is refused.
    vttest::writeFile(path, bytes(sample(0.5f)) + bytes(bad));

    VskFlightLog log;
    ASSERT_TRUE(log.open(path, true));
    Record r;
    vttest::StderrCapture err;
    EXPECT_TRUE(log.readRecord(0, r));
    EXPECT_FALSE(log.readRecord(1, r));
    EXPECT_EQ(r.time_, 0.5f);  // left as it was
    EXPECT_EQ(err.text(), "error: flight log record has illegal checksum: 4711\n");

    VskFlightLog missing;
    EXPECT_FALSE(missing.open(dir.file("none.log"), true));
    EXPECT_FALSE(missing.open(dir.file("no/dir/flight.log"), false));
    EXPECT_EQ(missing.numRecords(), -1);
}

TEST(VskFlightLog, failedWriteIsReportedAndNotCounted) {
    // Every write to /dev/full fails for want of space.
    VskFlightLog log;
    ASSERT_TRUE(log.open("/dev/full", false));
    // Opening the device succeeds, so the lack of space shows only when bytes are really written;
    // a record left in a buffer would pass for stored.
    EXPECT_FALSE(log.writeRecord(sample(1.0f)));
    EXPECT_FALSE(log.writeRecord(sample(2.0f)));
    EXPECT_EQ(log.numRecords(), 0);
}

}  // namespace
