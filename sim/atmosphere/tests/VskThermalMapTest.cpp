/*
 * Loads small thermal maps from files the tests write, checks the probability they give for a
 * position, then lets one steer an atmosphere. A map turns latitude and longitude into row and
 * column, returns byte / 255, and answers 0.5 where it has no pixel. A refused file leaves the map
 * empty, even after a good load. The atmosphere loads its scenery's map in initialize, before
 * initThermals places thermals and sinks.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeShapedTerrain.h"
#include "FakeSimulation.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskDataDir.h"
#include "VskSink.h"
#include "VskSituation.h"
#include "VskThermal.h"
#include "VskThermalMap.h"
#include "ThermalMapFiles.h"

namespace {

using weathertest::thermalMapBytes;

TEST(VskThermalMapTest, AnswersPixelsByRowAndColumnAndNeutralOutside) {
    vttest::TempDir dir;
    vttest::StderrCapture err;
    VskThermalMap empty;
    EXPECT_EQ(empty.getThermalProb(60.5, 11.5), 0.5);
    EXPECT_EQ(empty.getThermalProb(0.0, 0.0), 0.5);

    // 3 x 2 over 60..62 N, 10..13 E: one degree per pixel.
    std::string const path = dir.write("a.thm", thermalMapBytes(60.0, 10.0, 62.0, 13.0, 3, 2, {0, 128, 255, 10, 20, 30}));
    VskThermalMap map;
    ASSERT_TRUE(map.initialize(path));
    EXPECT_EQ(map.width_, 3);
    EXPECT_EQ(map.height_, 2);
    EXPECT_DOUBLE_EQ(map.pixel_width_, 1.0);
    EXPECT_DOUBLE_EQ(map.pixel_height_, 1.0);
    struct Case {
        double lat, lon, prob;
    };
    // The first row is the southern one. 61.9 N, 12.9 E lies 1.9 rows and 2.9 columns from the
    // corner: row 1, column 2, byte 1 * 3 + 2 = 5, which is 30. 59.5 N gives -0.5 and counts as
    // row 0, while 59.0 gives -1 and 62.0 gives row 2 of 2, both outside.
    Case const cases[] = {
        {60.5, 10.5, 0.0},           {60.5, 11.5, 128.0 / 255.0}, {60.5, 12.5, 1.0},
        {61.5, 10.5, 10.0 / 255.0},  {61.9, 12.9, 30.0 / 255.0},
        // Less than a pixel south or west still reads the first row or column.
        {59.5, 11.5, 128.0 / 255.0}, {61.5, 9.5, 10.0 / 255.0},
        // A pixel or more outside, or not a number: neutral.
        {59.0, 11.5, 0.5},           {62.0, 11.5, 0.5},           {60.5, 13.0, 0.5},
        {60.5, 8.9, 0.5},            {1e300, 11.5, 0.5},          {std::nan(""), 11.5, 0.5},
    };
    for (auto const& c : cases) EXPECT_DOUBLE_EQ(map.getThermalProb(c.lat, c.lon), c.prob) << c.lat << " " << c.lon;
    std::string const text = err.text();
    EXPECT_NE(text.find("Thermal Map:\n  SW corner..: 60N, 10E\n  NE corner..: 62N, 13E\n  pixels.....: 3 x 2\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  pixel size.: 1 x 1"), std::string::npos);
}

TEST(VskThermalMapTest, RefusesFilesThatDoNotHoldTheMapTheyAnnounce) {
    vttest::FakeSimulation sim;
    vttest::TempDir dir;
    // 200 / 255 is about 0.78, so a pixel left over from the good map could not pass for the
    // neutral 0.5.
    std::vector<std::uint8_t> const six(6, 200);
    std::string const good = thermalMapBytes(60.0, 10.0, 62.0, 13.0, 3, 2, six);
    struct Case {
        char const* name;
        std::string bytes;
        char const* message;
    };
    // -3 * -2 is 6, the true number of bytes, so the product alone would let negative sizes
    // through. 0x7fffffff squared wraps to 1 in 32 bits and would look like a tiny map. A width of
    // 0 matches its empty data, so it needs a check of its own.
    Case const cases[] = {
        {"magic", "THM2" + good.substr(4), "bad magic!"},
        {"empty", "", "bad magic!"},
        {"short header", good.substr(0, 30), "short header"},
        {"truncated", good.substr(0, good.size() - 1), "does not fit"},
        {"trailing", good + "x", "does not fit"},
        {"huge", thermalMapBytes(60.0, 10.0, 62.0, 13.0, 100000, 100000, six), "does not fit"},
        {"overflowing", thermalMapBytes(60.0, 10.0, 62.0, 13.0, 0x7fffffff, 0x7fffffff, six), "does not fit"},
        {"zero width", thermalMapBytes(60.0, 10.0, 62.0, 13.0, 0, 2, {}), "does not fit"},
        {"negative", thermalMapBytes(60.0, 10.0, 62.0, 13.0, -3, -2, six), "does not fit"},
        {"flat", thermalMapBytes(60.0, 10.0, 60.0, 13.0, 3, 2, six), "does not fit"},
        {"inverted", thermalMapBytes(60.0, 13.0, 62.0, 10.0, 3, 2, six), "does not fit"},
        {"nan", thermalMapBytes(std::nan(""), 10.0, 62.0, 13.0, 3, 2, six), "does not fit"},
    };
    for (auto const& c : cases) {
        std::string const path = dir.write(std::string(c.name) + ".thm", c.bytes);
        // A new capture per case keeps the message of one file from satisfying the check of the
        // next.
        vttest::StderrCapture err;
        VskThermalMap map;
        ASSERT_TRUE(map.initialize(dir.write("good.thm", good)));
        EXPECT_FALSE(map.initialize(path)) << c.name;
        std::string const text = err.text();
        EXPECT_NE(text.find("Invalid thermal map file " + path), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
        // The earlier map is gone: neutral everywhere.
        EXPECT_TRUE(map.empty());
        EXPECT_EQ(map.getThermalProb(60.5, 10.5), 0.5) << c.name;
    }
    EXPECT_NE(sim.logText().find("Invalid thermal map file"), std::string::npos);

    vttest::StderrCapture err;
    VskThermalMap map;
    EXPECT_FALSE(map.initialize(dir.file("missing.thm")));
    EXPECT_NE(err.text().find("VskThermalMap: failed to open " + dir.file("missing.thm")), std::string::npos);
}

// The scenery's map steers where thermals and sink areas are born.
TEST(VskThermalMapTest, SceneryMapSteersBirthsAroundTheAircraft) {
    vttest::FakeSimulation sim;
    vttest::StderrCapture err;
    vttest::TempDir data;
    double const lat0 = 45.0, lon0 = 6.0;
    double const k = Tzx::meters_to_deg;
    // A degree of longitude shrinks with the cosine of the latitude, so a metre east takes about
    // 1.41 times the degrees of a metre north here.
    double const klon = k / std::cos(lat0 * Amx::deg_to_rad);
    // West half never, east half always.
    data.write("scenery/hills/terrain.thm",
               thermalMapBytes(lat0 - 60000 * k, lon0 - 60000 * klon, lat0 + 60000 * k, lon0 + 60000 * klon, 2, 1,
                               {0, 255}));
    std::string const saved_dir = Vsk::data_dir;
    // The map is found under data_dir by the terrainId, so the temporary directory must be in
    // place before initialize and can be swapped back once it returns.
    Vsk::data_dir = data.path();

    vttest::FakeShapedTerrain ground(lat0, lon0, 200.0);
    VskGeoBounds const bounds{lat0 - 60000 * k, lon0 - 60000 * klon, lat0 + 60000 * k, lon0 + 60000 * klon};
    VskAtmosphere atm(&ground, bounds, nullptr);
    VskSituation stn;
    stn.terrainId = "hills";
    stn.thermal_area = 10.0;
    stn.max_num_thermals = 60;
    stn.max_num_sink = 60;
    ASSERT_TRUE(atm.initialize(stn));
    Vsk::data_dir = saved_dir;
    ASSERT_FALSE(atm.thermal_map_.empty());

    TzxSearchTriangle tri(5.0f);
    // The two pixels meet at lon0, 60 km each. 1 km west is column 59 / 60, cut to 0, and 1 km
    // east is 61 / 60, cut to 1.
    EXPECT_NEAR(atm.calcThermalProb(lat0, lon0 - 1000 * klon, tri), 0.0, 1e-9);
    EXPECT_NEAR(atm.calcThermalProb(lat0, lon0 + 1000 * klon, tri), 1.0, 1e-6);

    srandom(777);
    atm.initThermals(lat0, lon0);
    // The loops prove nothing on an empty list, so a minimum number of births is required first.
    // foot().y is the longitude.
    ASSERT_GT(atm.thermals().size(), 20u);
    for (auto const& t : atm.thermals()) EXPECT_GT(t->foot().y, lon0);
    ASSERT_GT(atm.sinks().size(), 20u);
    for (auto const& s : atm.sinks()) EXPECT_LT(s->lon_, lon0);

    // A scenery without a map: neutral again.
    stn.terrainId = "plain";
    ASSERT_TRUE(atm.initialize(stn));
    EXPECT_TRUE(atm.thermal_map_.empty());
    // The point that answered 0 before now gives 0.5, so the second initialize dropped the old
    // map.
    EXPECT_NEAR(atm.calcThermalProb(lat0, lon0 - 1000 * klon, tri), 0.5, 1e-9);
}

}  // namespace
