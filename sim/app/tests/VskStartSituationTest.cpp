// The situation a flight starts from: a file that never names its scenery
// is left without one, a file of random bytes is no situation at all.

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "TestSupport.h"
#include "VskSituation.h"
#include "VskStartSituation.h"

namespace {

TEST(VskStartSituation, ReadsTextAndLeavesAnUnnamedSceneryEmpty) {
    vttest::TempDir dir;
    struct Case {
        char const* what;
        std::string text;
        std::string terrain;
    } const cases[] = {
        {"a whole situation", "aircraftId = stdcirrus\r\nterrainId = demo\r\npilot_name = J\xc3\xbcrg\r\n", "demo"},
        {"cut short before its scenery", "aircraftId = stdcirrus\ntowplaneId = paw", ""},
        {"empty", "", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        VskSituation s;
        EXPECT_TRUE(Vsk::loadStartSituation(dir.write("s.stn", c.text), s));
        EXPECT_EQ(s.terrainId, c.terrain);
    }
}

TEST(VskStartSituation, RefusesBytesNoTextHas) {
    vttest::TempDir dir;
    std::mt19937 random(7);
    std::string bytes(4000, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xff);
    // A text file but for one byte after its scenery.
    std::string const escaped = "terrainId = demo\nlatitude = 44.2\x1b\n";
    for (std::string const& text : {bytes, escaped}) {
        std::string const path = dir.write("bad.stn", text);
        VskSituation s;
        s.aircraftId = "kept";
        LogCapture log(Kbx::LOG_ERROR);
        EXPECT_FALSE(Vsk::loadStartSituation(path, s));
        EXPECT_EQ(s.aircraftId, "kept") << "nothing loaded";
        std::string const line = log.text();
        EXPECT_NE(line.find("is not a text file"), std::string::npos) << line;
    }

    VskSituation s;
    EXPECT_FALSE(Vsk::loadStartSituation(dir.file("missing.stn"), s));
}

}  // namespace
