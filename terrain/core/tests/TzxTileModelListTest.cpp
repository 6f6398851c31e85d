// A cell's tile-model list: the blocks with their defaults, the case of
// "surface", and the blocks that are skipped.

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "TestSupport.h"
#include "TileScenery.h"
#include "objects/TzxTileModelList.h"

namespace {

TEST(TzxTileModelList, ReadsBlocksAndSkipsThoseWithoutIdOrPlainFile) {
    vttest::TempDir dir;
    // Both cell numbers are padded to three digits and joined: cell (3, 12) gives tm003012.
    EXPECT_EQ(tzxTileModelListPath(dir.path(), 3, 12), dir.path() + "/models/tm003012.dat");
    // Four blocks, of which two are kept: id 7 sets nearly every field, the second has no id, id 8
    // names a path instead of a plain file, and id 9 leaves most fields to their defaults.
    dir.write("models/tm003012.dat",
              "model {\n  id = 7\n  file = hangar.nyx\n  coosys = Surface\n  lat = 44.25\n  lon = 5.875\n"
              "  alt = 12.5\n  rz = 90\n  rel_gnd = true\n}\n"
              "model {\n  file = orphan.nyx\n}\n"
              "model {\n  id = 8\n  file = ../../etc/passwd\n}\n"
              "model {\n  id = 9\n  file = mast.nyx\n  coosys = earth\n}\n");
    LogCapture log(Kbx::LOG_INFO);
    vttest::StderrCapture err;
    std::vector<TzxTileModelEntry> const e = tzxReadTileModelList(tzxTileModelListPath(dir.path(), 3, 12));
    // The skipped blocks are warned about in the log, naming the list.
    EXPECT_EQ(err.text(), "");
    EXPECT_NE(log.text().find("[warning]: No id given for tile model orphan.nyx in " + dir.path()), std::string::npos)
        << log.text();
    // An ASSERT, since the lines below index both entries. They keep the order of the list, so id
    // 9 moves up to index 1.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].id, 7);
    EXPECT_EQ(e[0].file, "hangar.nyx");
    EXPECT_EQ(e[0].coosys, Tzx::COOSYS_SURFACE);
    EXPECT_DOUBLE_EQ(e[0].lat, 44.25);
    EXPECT_DOUBLE_EQ(e[0].lon, 5.875);
    EXPECT_DOUBLE_EQ(e[0].alt, 12.5);
    // The block has no rx, so this is the default.
    EXPECT_DOUBLE_EQ(e[0].rx, 0.0);
    EXPECT_DOUBLE_EQ(e[0].rz, 90.0);
    EXPECT_TRUE(e[0].rel_gnd);
    EXPECT_EQ(e[1].id, 9);
    EXPECT_EQ(e[1].coosys, Tzx::COOSYS_EARTH);
    EXPECT_FALSE(e[1].rel_gnd);
    // No list: no models.
    EXPECT_TRUE(tzxReadTileModelList(tzxTileModelListPath(dir.path(), 0, 0)).empty());
}

TEST(TzxTileModelList, ShortListsWithoutABlockStillFollowTheirIncludes) {
    // Short lists are judged from one read: what the configuration reader
    // would find through an include, or past that read, must still be found.
    vttest::TempDir dir;
    std::string const block = "model {\n  id = 4\n  file = barn.nyx\n}\n";
    // The include below gives only the bare name, so it has to be found in the folder of the list
    // that includes it.
    dir.write("models/shared.dat", block);
    struct Case {
        char const* what;
        std::string text;
        std::size_t entries;
    };
    // In the last case the block starts after 5002 bytes (the #, 5000 spaces and a newline),
    // beyond a first read of 4096.
    Case const cases[] = {
        {"a comment", "# No tile models.\n", 0},
        {"empty", "", 0},
        {"a block", block, 1},
        {"an include", "# the cell's models\ninclude = shared.dat\n", 1},
        {"a block after 4 KB of comment", "#" + std::string(5000, ' ') + "\n" + block, 1},
    };
    int cell = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Counting from 100 keeps the number at three digits without padding: the cases use
        // tm000100 to tm000104, each a list of its own.
        dir.write("models/tm000" + std::to_string(100 + cell) + ".dat", c.text);
        vttest::StderrCapture err;  // the include is echoed
        EXPECT_EQ(tzxReadTileModelList(tzxTileModelListPath(dir.path(), 0, 100 + cell)).size(), c.entries);
        ++cell;
    }
}

TEST(TzxTileModelList, TinTileReadsItsCellsListWithItsFirstLevel) {
    using namespace tiletest;
    Scenery s;
    TzxFractalField const hills(lat_c, lon_c, 11, 900.0, 250.0, 2500.0, 5);
    ASSERT_TRUE(s.open(hills, params(8000.0, 3, 3)));
    s.terrain_.data_dir_ = s.dir_;
    vttest::TempDir const& dir = s.tmp_;
    // The list must exist before loadAll. It belongs to tile (1, 2), so tile (1, 1), which has no
    // file, ends up with no entries.
    dir.write("set/models/tm001002.dat", "model {\n  id = 4\n  file = barn.nyx\n}\n");
    s.loadAll(0);
    TzxTinTile* listed = s.terrain_.tinTile(1, 2);
    ASSERT_NE(listed, nullptr);
    ASSERT_EQ(listed->model_entries_.size(), 1u);
    EXPECT_EQ(listed->model_entries_[0].id, 4);
    EXPECT_TRUE(s.terrain_.tinTile(1, 1)->model_entries_.empty());
    // Switched off: no list is read.
    Tzx::use_tile_models = false;
    // A fresh scenery, because the tiles of the first already hold their entries.
    Scenery off;
    ASSERT_TRUE(off.open(hills, params(8000.0, 3, 3)));
    off.terrain_.data_dir_ = off.dir_;
    // The same list as above, so that empty entries can only come from the switch.
    off.tmp_.write("set/models/tm001002.dat", "model {\n  id = 4\n  file = barn.nyx\n}\n");
    off.loadAll(0);
    // The switch is global: it goes back on for the tests that follow.
    Tzx::use_tile_models = true;
    EXPECT_TRUE(off.terrain_.tinTile(1, 2)->model_entries_.empty());
}

}  // namespace
