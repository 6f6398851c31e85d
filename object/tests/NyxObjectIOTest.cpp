// The native object stream: header bytes, strings and their padding, object
// records with ids and back references, and the refusal of damaged headers.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KbxRef.h"
#include "NyxObjectIO.h"
#include "TestSupport.h"

namespace {

using namespace std::string_literals;

// A stored object whose body is a number and the records of its parts.
class Item : public NyxObject {
public:
    // The type set here is the code that opens the item's record, which is why the expected
    // streams below start with 0x41.
    explicit Item(std::int32_t value, bool saves = true) : value_(value), saves_(saves) { type_ = 0x41; }
    // Going back into the stream for each part after the value is what makes ids depth-first. The
    // result is saves_ alone, so an item set to fail still writes its whole body.
    bool save(NyxObjectIO& stream) const override {
        stream.write(value_);
        for (auto const& part : parts_) stream.writeObject(part.get());
        return saves_;
    }
    std::int32_t value_;
    bool saves_;
    std::vector<KbxRef<Item>> parts_;
};

// Lowest byte first whatever the host's byte order: le32(0x10000000) gives the bytes 00 00 00 10.
std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// 4 bytes of magic, 2 of version, 4 of product id, two names of 8 and 16 of checksum make 42.
// "Unknown" with its zero is already even, so neither name has a pad byte. The s suffix keeps
// zeros inside the literals.
std::string const header = "NYX2\x02\x06"s + le32(0) + "Unknown\0"s + "Unknown\0"s + std::string(16, '\0');

class NyxObjectIOTest : public ::testing::Test {
protected:
    vttest::TempDir tmp_;
    // Initialised from tmp_, so it has to stay declared after it.
    std::string const path_ = tmp_.file("stream.nyx");
};

TEST_F(NyxObjectIOTest, HeaderIsFortyTwoBytesAndReadsBack) {
    NyxObjectIO out;
    ASSERT_TRUE(out.open(path_, NyxObjectIO::WRITE));
    EXPECT_TRUE(out.writeFileHeader());
    EXPECT_TRUE(out.close());
    EXPECT_EQ(vttest::readFile(path_), header);
    ASSERT_EQ(header.size(), 42u);

    // A reader takes the file's version, not its own initial one.
    vttest::writeFile(path_, "NYX2\x02\x03"s + le32(7) + "Prod\0\0"s + "V\0"s + std::string(16, 'c') + "x");
    NyxObjectIO in;
    // Differs from the 3 in the file, so a reader that kept its own version would fail the check
    // below.
    in.v_min_ = 6;
    ASSERT_TRUE(in.open(path_, NyxObjectIO::READ));
    ASSERT_TRUE(in.readFileHeader());
    EXPECT_EQ(in.v_maj_, 2);
    EXPECT_EQ(in.v_min_, 3);
    EXPECT_EQ(in.prod_id_, 7u);
    EXPECT_EQ(in.prod_name_, "Prod");
    EXPECT_EQ(in.vendor_name_, "V");
    EXPECT_EQ(in.checksum_[3], 0x63636363u);
    // 4 + 2 + 4 bytes, then "Prod" padded to 6, "V" with its zero 2, and 16 of checksum make 34;
    // the trailing x stays unread.
    EXPECT_EQ(std::ftell(in.getFile()), 34);
}

// The terminating zero counts towards the even length: "a" takes 2 bytes and no pad, "ab" takes 3
// and gets one more.
TEST_F(NyxObjectIOTest, StringsArePaddedToEvenLengths) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    std::vector<Case> const cases = {
        {"", "\0\0"s}, {"a", "a\0"s}, {"ab", "ab\0\0"s}, {"Unknown", "Unknown\0"s}, {"(Group)", "(Group)\0"s},
    };
    NyxObjectIO out;
    ASSERT_TRUE(out.open(path_, NyxObjectIO::WRITE));
    std::string expected;
    for (auto const& c : cases) {
        EXPECT_TRUE(out.writeString(c.text));
        expected += c.bytes;
    }
    ASSERT_TRUE(out.close());
    EXPECT_EQ(vttest::readFile(path_), expected);

    NyxObjectIO in;
    ASSERT_TRUE(in.open(path_, NyxObjectIO::READ));
    for (auto const& c : cases) {
        // Starts non-empty so that reading the empty string must replace the old text, not just
        // leave it.
        std::string text = "old";
        EXPECT_TRUE(in.readString(text));
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(NyxObjectIOTest, CutStringIsAFailedRead) {
    // No terminator, a terminator but no pad byte after an odd 3 bytes, and nothing at all.
    for (std::string const& bytes : {"abc"s, "ab\0"s, ""s}) {
        vttest::writeFile(path_, bytes);
        NyxObjectIO in;
        ASSERT_TRUE(in.open(path_, NyxObjectIO::READ));
        std::string text;
        EXPECT_FALSE(in.readString(text)) << bytes.size();
    }
}

TEST_F(NyxObjectIOTest, ObjectsGetIdsInDepthFirstOrderAndAreWrittenOnce) {
    KbxRef<Item> root = new Item(10);
    KbxRef<Item> shared = new Item(20);
    KbxRef<Item> inner = new Item(30);
    KbxRef<Item> other = new Item(40);
    shared->parts_.push_back(inner);
    // Root takes id 1 before its parts are saved, then shared 2, inner 3 within shared, and other
    // 4. The second shared and the null use up no id.
    root->parts_ = {shared, other, shared, nullptr};

    NyxObjectIO out;
    ASSERT_TRUE(out.open(path_, NyxObjectIO::WRITE));
    EXPECT_EQ(out.writeObject(root.get()), 1);
    // Already written as a part of shared, so its old id comes back and only a reference record is
    // added.
    EXPECT_EQ(out.writeObject(inner.get()), 3);
    EXPECT_EQ(out.writeObject(nullptr), 0);
    ASSERT_TRUE(out.close());

    std::string const rec = le32(0x41);
    std::string const expected = rec + le32(1) + le32(10) +    // root
                                 rec + le32(2) + le32(20) +    // shared, first time
                                 rec + le32(3) + le32(30) +    // its part
                                 rec + le32(4) + le32(40) +    // other
                                 le32(0x10000000) + le32(2) +  // shared again
                                 le32(0) + le32(0) +           // no object
                                 le32(0x10000000) + le32(3) +  // inner, on its own
                                 le32(0) + le32(0);
    EXPECT_EQ(vttest::readFile(path_), expected);
}

// Code and id go out before save() runs, and nothing is taken back when it fails: the file keeps
// all 12 bytes.
TEST_F(NyxObjectIOTest, FailedSaveGivesMinusOneAndKeepsItsBytes) {
    KbxRef<Item> bad = new Item(5, false);
    NyxObjectIO out;
    ASSERT_TRUE(out.open(path_, NyxObjectIO::WRITE));
    EXPECT_EQ(out.writeObject(bad.get()), -1);
    ASSERT_TRUE(out.close());
    EXPECT_EQ(vttest::readFile(path_), le32(0x41) + le32(1) + le32(5));
}

TEST_F(NyxObjectIOTest, OpenStartsFreshTablesAndReportsMissingFiles) {
    KbxRef<Item> item = new Item(1);
    NyxObjectIO io;
    ASSERT_TRUE(io.open(path_, NyxObjectIO::WRITE));
    EXPECT_EQ(io.writeObject(item.get()), 1);
    EXPECT_EQ(io.writeObject(item.get()), 1);
    // Fills the read table as well, so that the next open has something in both tables to empty.
    io.addObject(1, item.get());

    // Opened without a close() in between; open() closes the first file itself.
    ASSERT_TRUE(io.open(tmp_.file("second.nyx"), NyxObjectIO::WRITE));
    EXPECT_EQ(io.findObject(1), nullptr);
    EXPECT_EQ(io.writeObject(item.get()), 1);
    ASSERT_TRUE(io.close());
    // A whole record again, not a reference into the other file.
    EXPECT_EQ(vttest::readFile(tmp_.file("second.nyx")), le32(0x41) + le32(1) + le32(1));

    std::string const missing = tmp_.file("missing.nyx");
    vttest::StderrCapture err;
    EXPECT_FALSE(io.open(missing, NyxObjectIO::READ));
    EXPECT_EQ(err.text(), "NyxObjectIO: Couldn't open file: " + missing + "\n");
    EXPECT_FALSE(io.isOpen());
    EXPECT_TRUE(io.close());
}

TEST_F(NyxObjectIOTest, FailedWriteIsReportedByClose) {
    NyxObjectIO out;
    // A Linux device that opens normally but fails writes for lack of space.
    ASSERT_TRUE(out.open("/dev/full", NyxObjectIO::WRITE));
    std::string const big(1 << 16, 'x');
    // The result is not checked, because buffering decides whether the error shows here or only at
    // the flush; close() has to report it in either case.
    out.writeString(big);
    EXPECT_FALSE(out.close());
}

TEST_F(NyxObjectIOTest, DamagedHeadersAreRefused) {
    struct Case {
        std::string bytes;
        bool ok;
        std::string message;
        long end;  // position after the header when it reads
    };
    std::string const prod = "NYX2\x02\x06"s + le32(0);
    // Each short file ends inside a different field, and the message names that field; a cut magic
    // or a cut older header gives no message. Version 2.0 still has the older layout, which ends
    // at 4 + 2 + 2 = 8 and leaves the le32(3) unread.
    std::vector<Case> const cases = {
        {"NYX", false, "", 0},
        {"ABCD", false, "NyxObjectIO: Bad magic! (0x41424344)\n", 0},
        {"\x80YX2\x02\x06", false, "NyxObjectIO: Bad magic! (0xffffff80595832)\n", 0},
        {"NYX2", false, "v_maj\n", 0},
        {"NYX2\x02", false, "v_min\n", 0},
        {"NYX2\x02\x06\x00\x00"s, false, "prod_id\n", 0},
        {prod + "Unkn", false, "prod_name\n", 0},
        {prod + "Unknown\0"s + "Unknown", false, "vendor_name\n", 0},
        {prod + "Unknown\0"s + "Unknown\0"s + std::string(15, '\0'), false, "checksum\n", 0},
        {header + "rest", true, "", 42},
        // Older headers: one 2-byte field after the versions.
        {"NYX2\x01\x09\xaa\xbb" + le32(3), true, "", 8},
        {"NYX2\x02\x00\xaa\xbb"s + le32(3), true, "", 8},
        {"NYX2\x01\x09\xaa", false, "", 0},
    };
    for (auto const& c : cases) {
        vttest::writeFile(path_, c.bytes);
        NyxObjectIO in;
        ASSERT_TRUE(in.open(path_, NyxObjectIO::READ));
        vttest::StderrCapture err;
        EXPECT_EQ(in.readFileHeader(), c.ok) << c.bytes;
        EXPECT_EQ(err.text(), c.message) << c.bytes;
        if (c.ok) {
            EXPECT_EQ(std::ftell(in.getFile()), c.end) << c.bytes;
        }
    }
}

// After one 4-byte read, 8 of the 12 bytes are left: 2 elements of 4 fit exactly, 3 need 12 and do
// not. The 0xFFFFFFFF case needs a product wider than 32 bits. A count of 0 fits an open file but
// is refused when none is open.
TEST_F(NyxObjectIOTest, HoldsBoundsCountsByWhatIsLeft) {
    vttest::writeFile(path_, std::string(12, 'x'));
    NyxObjectIO in;
    EXPECT_FALSE(in.holds(0, 4));
    ASSERT_TRUE(in.open(path_, NyxObjectIO::READ));
    std::uint32_t v;
    ASSERT_TRUE(in.read(v));
    EXPECT_TRUE(in.holds(2, 4));
    EXPECT_FALSE(in.holds(3, 4));
    EXPECT_FALSE(in.holds(0xFFFFFFFFu, 8));
    EXPECT_TRUE(in.holds(0, 8));
}

}  // namespace
