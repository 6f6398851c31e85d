/*
 * Checks that a reader finds tile records through an index file and a TIN file, and that it ends
 * up without records when the files are missing or do not fit the grid. The fixture writes a small
 * sound set into a temporary directory. The first test reads every tile of it, and the second adds
 * broken sets beside it and opens each with a fresh reader.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TzxDataReader.h"
#include "TzxGridFile.h"

namespace {

Tzx::HeaderInfo grid(int nlat, int nlon) {
    Tzx::HeaderInfo h;
    h.lat0 = 46.0;
    h.lon0 = 7.0;
    h.dlat = h.dlon = 0.01;
    h.nlat = nlat;
    h.nlon = nlon;
    h.num_levels = 1;
    return h;
}

bool writeIndexFile(std::string const& path, std::vector<std::uint32_t> const& offsets) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool const ok = Tzx::writeIndex(f, offsets);
    // fclose stands first so that the file is closed even when writeIndex failed; a failed close
    // counts as a failure too.
    return std::fclose(f) == 0 && ok;
}

// A 2 x 4 set whose "records" are one byte each: tile i's record is the
// letter 'a' + i, stored in reverse order in the TIN file.
class TzxDataReaderFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::uint32_t> offsets;
        std::string tin;
        for (int i = 0; i < 8; ++i) {
            // Letters go in at the front while offsets count down, so the file reads "hgfedcba"
            // and tile 0 has offset 7. A reader that ignored the index would get 'h' for tile 0
            // instead of 'a'.
            offsets.push_back(std::uint32_t(7 - i));
            tin.insert(tin.begin(), char('a' + i));
        }
        ASSERT_TRUE(writeIndexFile(dir_.file("set.idx"), offsets));
        dir_.write("set.tin", tin);
    }
    vttest::TempDir dir_;
    Tzx::HeaderInfo header_ = grid(2, 4);
};

TEST_F(TzxDataReaderFile, TileRecordsAreFoundRowByRowFromTheSouth) {
    TzxDataReader reader;
    auto* terrain = reinterpret_cast<TzxTerrain*>(&reader);  // only stored
    ASSERT_TRUE(reader.openTinFile(terrain, header_, dir_.file("set")));
    EXPECT_EQ(reader.getTerrain(), terrain);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col) {
            FILE* f = reader.seekTileRecord(row, col);
            ASSERT_NE(f, nullptr);
            // Row 1, column 2 is tile 6, so 'g' is expected, read from offset 1.
            EXPECT_EQ(std::fgetc(f), 'a' + row * 4 + col) << row << ", " << col;
        }
    // Outside the grid there is no record to read.
    for (auto [row, col] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {2, 0}, {0, 4}})
        EXPECT_EQ(reader.seekTileRecord(row, col), nullptr) << row << ", " << col;
}

TEST_F(TzxDataReaderFile, MissingOrUnfitFilesLeaveTheReaderWithoutRecords) {
    struct Case {
        char const* what;
        std::string base;
        Tzx::HeaderInfo header;
        std::string message;  // on standard error
    };
    std::remove(dir_.file("notin.tin").c_str());
    // Offset 0 would suit any TIN file that is not empty, so only the missing file can make this
    // case fail.
    ASSERT_TRUE(writeIndexFile(dir_.file("notin.idx"), std::vector<std::uint32_t>(8, 0)));
    ASSERT_TRUE(writeIndexFile(dir_.file("far.idx"), std::vector<std::uint32_t>(8, 8)));  // one past the end
    dir_.write("far.tin", "abcdefgh");
    // The last case opens the sound set with a 4 x 4 header: 16 tiles against the 8 offsets in its
    // index. An empty message means that the error text is not checked.
    std::vector<Case> const cases = {
        {"no index", dir_.file("none"), header_, "couldn't find index file: " + dir_.file("none.idx")},
        {"no TIN file", dir_.file("notin"), header_, "couldn't find TIN file: " + dir_.file("notin.tin")},
        {"offset beyond the TIN file", dir_.file("far"), header_, ""},
        {"index of another grid", dir_.file("set"), grid(4, 4), ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        TzxDataReader reader;
        vttest::StderrCapture err;
        EXPECT_FALSE(reader.openTinFile(nullptr, c.header, c.base));
        std::string const text = err.text();
        if (!c.message.empty()) {
            // The added line end makes the path close the line, so a longer file name would not
            // match.
            EXPECT_NE(text.find(c.message + "\n"), std::string::npos) << text;
        }
        // A failed open must leave nothing half open: even tile 0, 0, which lies inside each of
        // these grids, has no record.
        EXPECT_FALSE(reader.hasTinFile());
        EXPECT_EQ(reader.seekTileRecord(0, 0), nullptr);
    }
}

}  // namespace
