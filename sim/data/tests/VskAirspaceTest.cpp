/*
 * Feeds short OpenAir texts to VskAirspace and checks the items, limits, shapes, pens, inside
 * tests and drawing calls that result. Most tests go through loadText, which writes the text to a
 * temporary file and loads it, then reach the shapes through polygonOf, circleOf and ring0. The
 * inside tests compare with a great-circle distance computed here, and the drawing tests hand
 * redraw2D a canvas that records its calls. Loading twice into one airspace appends items and
 * keeps the circle centre, so tests that need a clean start construct a new airspace.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "AmxGeo.h"
#include "TestSupport.h"
#include "airspace/VskAirspace.h"
#include "airspace/VskAirspaceCanvas.h"
#include "airspace/VskAirspaceCircle.h"
#include "airspace/VskAirspacePolygon.h"

namespace {

// Loads the text as one OpenAir file into the airspace; stderr (the log)
// into log when given.
bool loadText(VskAirspace& airspace, std::string const& text, std::string* log = nullptr) {
    // Locals are destroyed in reverse order, so the directory outlives both the capture and the
    // load that reads the file in it.
    vttest::TempDir dir;
    std::string const path = dir.write("airspace.txt", text);
    // The capture has to exist before loadOpenAir runs, or the messages that the callers search
    // for would not be in it.
    vttest::StderrCapture err;
    bool const ok = airspace.loadOpenAir(path);
    std::string const captured = err.text();
    if (log) *log = captured;
    return ok;
}

// Returns the first polygon among the item's shapes, or null when it has none. The pointer refers
// to an object owned by the item, so it must not be used after the airspace is gone.
VskAirspacePolygon const* polygonOf(VskAirspaceItem const& item) {
    for (auto const& g : item.geometries_) {
        // The cast yields null for a shape of another class, so circles are stepped over, whatever
        // their place in the list.
        if (auto p = dynamic_cast<VskAirspacePolygon const*>(g.get())) return p;
    }
    return nullptr;
}

// Counterpart of polygonOf for circles, with the same null result and the same lifetime. Callers
// assert that the pointer is not null before they read the radius or centre.
VskAirspaceCircle const* circleOf(VskAirspaceItem const& item) {
    for (auto const& g : item.geometries_) {
        if (auto c = dynamic_cast<VskAirspaceCircle const*>(g.get())) return c;
    }
    return nullptr;
}

// Copies the points of the first ring, x being the longitude and y the latitude. A missing polygon
// and a polygon without rings both give an empty vector, so a size check in the test fails cleanly
// instead of reading through null.
std::vector<AmxPoint3d> ring0(VskAirspaceItem const& item) {
    VskAirspacePolygon const* p = polygonOf(item);
    if (!p || p->poly_.rings_.empty()) return {};
    return p->poly_.rings_[0].points_;
}

TEST(VskAirspaceReadTest, ItemWithNameLimitsAndPolygon) {
    VskAirspace a;
    ASSERT_TRUE(loadText(a,
                         "* restricted area\n"
                         "AC R\n"
                         "AN Test  Area 1 \n"
                         "AL GND\n"
                         "AH 4500ft\n"
                         "DP 52:30:00 N 013:00:00 E\n"
                         "DP 52:45:00N 013:30:00E\n"
                         "DP 52:15:00 S 013:15:00 W\n"));
    // ASSERT ends the test here when the count is wrong; with EXPECT the next line would index an
    // empty vector.
    ASSERT_EQ(a.items_.size(), 1u);
    VskAirspaceItem const& item = *a.items_[0];
    EXPECT_EQ(item.category_, 9);
    EXPECT_EQ(item.name_, "Test  Area 1 ");  // inner and trailing blanks kept
    EXPECT_EQ(item.floor_text_, "GND");
    EXPECT_EQ(item.floor_, 0.0f);
    EXPECT_EQ(item.ceiling_text_, "4500ft");
    // The number is taken over in feet as written, and without a reference word the reference is
    // 0, the value that "3000msl" also gives in AltitudeGrammar.
    EXPECT_EQ(item.ceiling_, 4500.0f);
    EXPECT_EQ(item.ceiling_ref_, 0);
    ASSERT_EQ(item.geometries_.size(), 1u);
    std::vector<AmxPoint3d> const pts = ring0(item);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_DOUBLE_EQ(pts[0].y, 52.5);
    EXPECT_DOUBLE_EQ(pts[0].x, 13.0);
    EXPECT_DOUBLE_EQ(pts[1].y, 52.75);
    EXPECT_DOUBLE_EQ(pts[1].x, 13.5);
    // Degrees, minutes and seconds add up to 52 + 15/60 = 52.25, and the S turns the sign. The
    // three points also mix hemisphere letters attached to the number with letters set apart by a
    // blank.
    EXPECT_DOUBLE_EQ(pts[2].y, -52.25);
    EXPECT_DOUBLE_EQ(pts[2].x, -13.25);
    EXPECT_EQ(pts[2].z, 0.0);
    // The polygon's box holds its points.
    double const* box = polygonOf(item)->poly_.bbox_;
    // The box is ordered smallest x, largest x, smallest y, largest y. The third point supplies
    // both minima and the second both maxima, so a box that kept only the first point's values
    // would fail.
    EXPECT_DOUBLE_EQ(box[0], -13.25);
    EXPECT_DOUBLE_EQ(box[1], 13.5);
    EXPECT_DOUBLE_EQ(box[2], -52.25);
    EXPECT_DOUBLE_EQ(box[3], 52.75);
}

TEST(VskAirspaceReadTest, CategoryCodes) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"A", 1}, {"B", 2}, {"C", 3},    {"D", 4},    {"E", 5},    {"G", 6},   {"P", 7},  {"Q", 8},
        {"R", 9}, {"W", 10}, {"CTR", 11}, {"TIA", 12}, {"TIZ", 13}, {"r", 0},  {"F", 0},  {"CTRX", 0},
    };
    // The match is case-sensitive and covers the whole text: "r" and "CTRX" give 0 although "R"
    // and "CTR" are known.
    for (auto const& [text, code] : cases) EXPECT_EQ(VskAirspace::categoryCode(text), code) << text;

    VskAirspace a;
    std::string log;
    // An unknown class is logged but still opens an item, in category 0, so the AN record after it
    // has something to name.
    ASSERT_TRUE(loadText(a, "AC XYZ\nAN Odd\n", &log));
    EXPECT_NE(log.find("Unknown category for airspace: XYZ"), std::string::npos) << log;
    ASSERT_EQ(a.items_.size(), 1u);
    EXPECT_EQ(a.items_[0]->category_, 0);
    EXPECT_EQ(a.items_[0]->name_, "Odd");
}

TEST(VskAirspaceReadTest, AltitudeGrammar) {
    // The numbers follow two rules: a flight level counts hundreds of feet, so FL95 is 95 * 100 =
    // 9500, and other units are not converted, so "1200m" stays 1200. A bare "FL" is accepted as
    // 0, while "AGL" alone is refused but still sets the reference to 1.
    struct Case {
        char const* text;
        float value;
        int ref;
        bool ok;
    } cases[] = {
        {"FL100", 10000.0f, 0, true},
        {"FL95", 9500.0f, 0, true},
        {"FL", 0.0f, 0, true},
        {"2000AGL", 2000.0f, 1, true},
        {"1500ftAGL", 1500.0f, 1, true},
        {"1500 ft agl", 1500.0f, 1, true},
        {"3000msl", 3000.0f, 0, true},
        {"4500ft", 4500.0f, 0, true},
        {"1200m", 1200.0f, 0, true},
        {"  2500.5", 2500.5f, 0, true},
        {"GND", 0.0f, 0, false},
        {"SFC", 0.0f, 0, false},
        {"UNL", 0.0f, 0, false},
        {"AGL", 0.0f, 1, false},
        {"", 0.0f, 0, false},
        {"inf", 0.0f, 0, false},
    };
    for (Case const& c : cases) {
        // Both outputs start at -1, which no row expects. The zeros expected of refused texts
        // therefore prove that parseAltitude writes its outputs even when it returns false.
        float value = -1.0f;
        Vsk::AltitudeRef ref = -1;
        EXPECT_EQ(parseAltitude(c.text, value, ref), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(ref, c.ref) << c.text;
    }
}

TEST(VskAirspaceReadTest, LimitsTakeOnlyTheFirstWordAfterTheKey) {
    VskAirspace a;
    ASSERT_TRUE(loadText(a,
                         "AC C\n"
                         "AL 2000 AGL\n"
                         "AH FL 100\n"
                         "AC C\n"
                         "AL 2000AGL\n"
                         "AH FL100\n"));
    ASSERT_EQ(a.items_.size(), 2u);
    VskAirspaceItem const& first = *a.items_[0];
    EXPECT_EQ(first.floor_, 2000.0f);
    EXPECT_EQ(first.floor_ref_, 0);  // the reference word is a field of its own
    EXPECT_EQ(first.floor_text_, "2000 AGL");
    // The first word here is "FL" alone, which the grammar reads as 0; the 100 is a separate word
    // and is lost to the value, though the stored text keeps it.
    EXPECT_EQ(first.ceiling_, 0.0f);
    EXPECT_EQ(first.ceiling_text_, "FL 100");
    VskAirspaceItem const& second = *a.items_[1];
    EXPECT_EQ(second.floor_, 2000.0f);
    EXPECT_EQ(second.floor_ref_, 1);
    EXPECT_EQ(second.ceiling_, 10000.0f);
    EXPECT_EQ(second.ceiling_ref_, 0);
}

TEST(VskAirspaceReadTest, CircleCentreCarriesOverToLaterFiles) {
    VskAirspace a;
    ASSERT_TRUE(loadText(a, "AC D\nV X=53:00:00N 010:00:00E\nDC 5\n"));
    ASSERT_EQ(a.items_.size(), 1u);
    VskAirspaceCircle const* c = circleOf(*a.items_[0]);
    ASSERT_NE(c, nullptr);
    // The radius is given in nautical miles and stored in metres: 5 * 1852 = 9260, and 2.5 * 1852
    // = 4630 for the second file.
    EXPECT_DOUBLE_EQ(c->radius_, 9260.0);
    EXPECT_DOUBLE_EQ(c->center_lat_, 53.0);
    EXPECT_DOUBLE_EQ(c->center_lon_, 10.0);

    // A second file without its own centre.
    ASSERT_TRUE(loadText(a, "AC D\nDC 2.5\n"));
    // The second load added to the items of the first. The circle is looked up anew in the second
    // item, since c still refers to the first one.
    ASSERT_EQ(a.items_.size(), 2u);
    c = circleOf(*a.items_[1]);
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(c->radius_, 4630.0);
    EXPECT_DOUBLE_EQ(c->center_lat_, 53.0);
    EXPECT_DOUBLE_EQ(c->center_lon_, 10.0);
}

TEST(VskAirspaceReadTest, CentreLayouts) {
    // Minutes may carry decimals in place of seconds: 53:30.5 is 53 + 30.5 / 60, about 53.5083.
    // The other rows vary which hemisphere letters stand apart from their numbers.
    struct Case {
        char const* line;
        double lat, lon;
    } cases[] = {
        {"V X=53:00:00 N 010:00:00 W", 53.0, -10.0},
        {"V X=53:00:00 S 010:00:00 E", -53.0, 10.0},
        {"V X=53:30:00S 010:15:00W", -53.5, -10.25},
        {"V X=53:30:00 S 010:15:00W", -53.5, -10.25},
        {"V X=53:30.5N 010:15.5E", 53.0 + 30.5 / 60.0, 10.0 + 15.5 / 60.0},
    };
    for (Case const& c : cases) {
        // A new airspace for each row, because the centre survives from load to load and a row
        // that failed to parse could otherwise pass on the centre of the row before.
        VskAirspace a;
        ASSERT_TRUE(loadText(a, std::string(c.line) + "\n"));
        EXPECT_DOUBLE_EQ(a.center_lat_, c.lat) << c.line;
        EXPECT_DOUBLE_EQ(a.center_lon_, c.lon) << c.line;
    }
    // Other variables are ignored.
    VskAirspace a;
    ASSERT_TRUE(loadText(a, "V D=+\nV W=2.0\n"));
    EXPECT_EQ(a.center_lat_, 0.0);
    EXPECT_EQ(a.center_lon_, 0.0);
}

TEST(VskAirspaceReadTest, RecordsBeforeTheFirstClassLeaveNothing) {
    VskAirspace a;
    // The load still succeeds: records that come before any AC have no item to go to, and that is
    // not treated as an error of the file.
    ASSERT_TRUE(loadText(a, "AN Orphan\nAL 1000\nAH 2000\nDP 52:00:00N 013:00:00E\nDC 3\n"));
    EXPECT_TRUE(a.items_.empty());
}

TEST(VskAirspaceReadTest, AreasOfOneItem) {
    VskAirspace a;
    ASSERT_TRUE(loadText(a,
                         "AC R\n"
                         "DP 52:00:00N 013:00:00E\n"
                         "DP 52:10:00N 013:00:00E\n"
                         "V X=52:30:00N 013:30:00E\n"
                         "DC 1\n"
                         "DP 52:10:00N 013:10:00E\n"
                         "DC 2\n"
                         "AC Q\n"
                         "DP 50:00:00N 010:00:00E\n"));
    ASSERT_EQ(a.items_.size(), 2u);
    VskAirspaceItem const& item = *a.items_[0];
    // One polygon holding both runs of points, and one circle that the second
    // "DC" changed.
    ASSERT_EQ(item.geometries_.size(), 2u);
    // Two points before the V and DC records and one after them, 2 + 1 = 3, all in the same ring:
    // a circle in between does not close the polygon.
    EXPECT_EQ(ring0(item).size(), 3u);
    VskAirspaceCircle const* c = circleOf(item);
    ASSERT_NE(c, nullptr);
    // The second DC replaces the radius of the existing circle, 2 * 1852 = 3704 m, and does not
    // add a second circle.
    EXPECT_DOUBLE_EQ(c->radius_, 2.0 * 1852.0);
    EXPECT_DOUBLE_EQ(c->center_lat_, 52.5);
    // A new class starts new areas.
    EXPECT_EQ(ring0(*a.items_[1]).size(), 1u);
    EXPECT_EQ(a.items_[1]->geometries_.size(), 1u);
}

TEST(VskAirspaceReadTest, LineForms) {
    VskAirspace a;
    ASSERT_TRUE(loadText(a,
                         "   * indented comment\n"
                         "\n"
                         "   \t\n"
                         "AC\tR\n"        // a tab belongs to the field: no class
                         "AC P\r\n"       // carriage return cut off
                         "  AN Indented\r\n"
                         "AT 52:00:00N 013:00:00E\n"
                         "DA 5,0,90\n"
                         "DB 52:00:00N 013:00:00E,52:10:00N 013:00:00E\n"
                         "ac R\n"));
    // Only "AC P" opens an item. Had the carriage return stayed, the class would read "P\r" and
    // not give category 7; had the lower-case "ac R" counted, there would be two items. The AT, DA
    // and DB records add no shape.
    ASSERT_EQ(a.items_.size(), 1u);
    EXPECT_EQ(a.items_[0]->category_, 7);
    EXPECT_EQ(a.items_[0]->name_, "Indented");
    EXPECT_TRUE(a.items_[0]->geometries_.empty());
}

TEST(VskAirspaceReadTest, MalformedRecordsAreLoggedAndSkipped) {
    struct Case {
        char const* line;
        char const* message;
    } cases[] = {
        {"AC", "Parse error for AC item: AC"},
        {"AN", "Parse error for AN item: AN"},
        {"AN   ", "Parse error for AN item: AN"},
        {"AL", "Parse error for AL item: AL"},
        {"AH", "Parse error for AH item: AH"},
        {"SP 0,1,255", "Parse error for SP: 0,1,255"},
        {"SB 1,2", "Parse error for SB: 1,2"},
        {"DP 52:00:00N", "Parse error for DP item: DP 52:00:00N"},
        {"DC", "Parse error for DC item: DC"},
        {"DC inf", "Parse error for DC item: DC inf"},
        // Finite in nautical miles, not in metres.
        {"DC 1e306", "Parse error for DC item: DC 1e306"},
        {"V", "Parse error for V item: V"},
        {"V X", "Parse error for V item variable: X"},
    };
    // Each bad record is tried alone, so its message cannot come from another row, and the item
    // after it shows that reading went on.
    for (Case const& c : cases) {
        VskAirspace a;
        std::string log;
        // The record sits between two good items; both are read.
        ASSERT_TRUE(loadText(a, std::string("AC A\nAN One\n") + c.line + "\nAC B\nAN Two\n", &log)) << c.line;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.line << "\n" << log;
        ASSERT_EQ(a.items_.size(), 2u) << c.line;
        EXPECT_EQ(a.items_[0]->name_, "One") << c.line;
        EXPECT_EQ(a.items_[1]->name_, "Two") << c.line;
        // For "DC 1e306" the conversion gives about 1.85e309 metres, beyond the largest double of
        // about 1.8e308, so no circle may be made of it.
        EXPECT_TRUE(a.items_[0]->geometries_.empty()) << c.line;
        // A width of -1 means that no pen is set. "SP 0,1,255" does contain a width, 1, but the
        // record is short of colour values and must not be applied in part.
        EXPECT_EQ(a.pen_width_, -1) << c.line;
    }
}

TEST(VskAirspaceReadTest, UnreadableCoordinatesAreNeverZero) {
    VskAirspace a;
    std::string log;
    ASSERT_TRUE(loadText(a,
                         "V X=53:00:00N 010:00:00E\n"
                         "AC R\n"
                         "DP 52:00:00N 013:00:00E\n"
                         "DP 52:30N 013:00:00E\n"          // minutes without seconds
                         "DP 52:00:00 X 013:00:00E\n"      // no such hemisphere
                         "DP north east\n"
                         "DP 52:10:00N 13:0O:00E\n"        // letter O for a zero
                         "DP 0:00:00N 000:00:00E\n"        // a real 0/0 is fine
                         "V X=garbage 010:00:00E\n"
                         "V X=54:00:00N\n",                // no longitude
                         &log));
    ASSERT_EQ(a.items_.size(), 1u);
    std::vector<AmxPoint3d> const pts = ring0(*a.items_[0]);
    // Of the six DP records four are refused, which leaves the first point and the genuine 0/0. A
    // parser that turned bad text into zeros would give six.
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_DOUBLE_EQ(pts[0].y, 52.0);
    EXPECT_EQ(pts[1].y, 0.0);
    EXPECT_EQ(pts[1].x, 0.0);
    for (char const* bad : {"DP 52:30N", "DP 52:00:00 X", "DP north", "DP 52:10:00N 13:0O"})
        EXPECT_NE(log.find(std::string("Parse error for DP item: ") + bad), std::string::npos) << bad;
    EXPECT_NE(log.find("Parse error for V item: V X=garbage"), std::string::npos) << log;
    EXPECT_NE(log.find("Parse error for V item: V X=54:00:00N"), std::string::npos) << log;
    // The centre is still the one from the first record. The last V has a readable latitude of 54,
    // so this also shows that a latitude is not taken over without its longitude.
    EXPECT_DOUBLE_EQ(a.center_lat_, 53.0);
    EXPECT_DOUBLE_EQ(a.center_lon_, 10.0);
}

TEST(VskAirspaceReadTest, OverlongLineIsSkippedAndReadingGoesOn) {
    VskAirspace a;
    std::string log;
    // With "AN " in front this makes a line of 1503 characters, well over the limit of 1023, while
    // the next name fills a line to exactly 1023 and must be accepted.
    std::string const longName(1500, 'x');
    std::string const fits(1023 - 3, 'y');  // "AN " and 1020 characters
    ASSERT_TRUE(loadText(a, "AC R\nAN " + longName + "\nAC Q\nAN " + fits + "\nAC P\nAN " + longName, &log));
    EXPECT_NE(log.find("line 2 is longer than 1023 characters"), std::string::npos) << log;
    EXPECT_NE(log.find("line 6 is longer than 1023 characters"), std::string::npos) << log;
    ASSERT_EQ(a.items_.size(), 3u);
    EXPECT_EQ(a.items_[0]->name_, "");
    EXPECT_EQ(a.items_[1]->name_, fits);
    EXPECT_EQ(a.items_[2]->category_, 7);
    EXPECT_EQ(a.items_[2]->name_, "");
}

TEST(VskAirspaceReadTest, MissingFile) {
    VskAirspace a;
    // The capture is set up by hand here because loadText creates the file it loads and so cannot
    // stand for a missing one.
    vttest::StderrCapture err;
    EXPECT_FALSE(a.loadOpenAir("/nonexistent/dir/airspace.txt"));
    EXPECT_NE(err.text().find("Couldn't open the airspace file /nonexistent/dir/airspace.txt"), std::string::npos);
    EXPECT_TRUE(a.items_.empty());
}

TEST(VskAirspaceReadTest, PenAndStyleRecords) {
    VskAirspace a;
    ASSERT_TRUE(loadText(a,
                         "AC R\n"
                         "SP 0,1,255,0,0\n"
                         "SB -1,-1,-1\n"
                         "DP 52:00:00N 013:00:00E\n"   // the polygon takes the pen
                         "SP 0,3,0,0,255\n"            // too late for it
                         "AC R\n"                      // pen reset
                         "DP 50:00:00N 010:00:00E\n"
                         "SP 0,0,0,255,0\n"
                         "SB 0,0,128\n"                // brush colour with red >= 0 becomes the pen
                         "DC 1\n"));
    // Index 9 is the category of R. Its style holds the first pen, width 1 and 255,0,0 scaled to
    // 1,0,0 with alpha 1; the later pens and the second brush have not changed it.
    VskAirspace::ClassStyle const& r = a.styles_[9];
    EXPECT_EQ(r.line_color_, VskColor4f(1, 0, 0, 1));
    EXPECT_EQ(r.fill_color_, VskColor4f(1, 0, 0, 1));
    EXPECT_EQ(r.line_width_, 1);
    ASSERT_EQ(a.items_.size(), 2u);

    VskAirspacePolygon const* p1 = polygonOf(*a.items_[0]);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->line_color_, VskColor4f(1, 0, 0, 1));
    EXPECT_EQ(p1->fill_color_, VskColor4f(1, 0, 0, 1));
    EXPECT_EQ(p1->line_width_, 1);

    VskAirspacePolygon const* p2 = polygonOf(*a.items_[1]);
    ASSERT_NE(p2, nullptr);
    // A negative red component and a width of -1 mark a shape without a pen of its own. The new AC
    // dropped the earlier pen, and this polygon began before the next SP.
    EXPECT_LT(p2->line_color_.r, 0.0f);
    EXPECT_EQ(p2->line_width_, -1);
    VskAirspaceCircle const* c2 = circleOf(*a.items_[1]);
    ASSERT_NE(c2, nullptr);
    // The circle mixes two records: the width 0 comes from the SP before it, while the colour
    // comes from the SB, whose 0,0,128 replaced the pen's green.
    EXPECT_EQ(c2->line_color_, VskColor4f(0, 0, 128.0f / 255.0f, 1));
    EXPECT_EQ(c2->line_width_, 0);

    // Other styles stay as built in; a brush outside an item changes no style.
    VskAirspace fresh;
    for (int i = 0; i < VskAirspace::num_categories; ++i) {
        if (i == 9) continue;
        EXPECT_EQ(a.styles_[i].line_color_, fresh.styles_[i].line_color_) << i;
        EXPECT_EQ(a.styles_[i].line_width_, fresh.styles_[i].line_width_) << i;
    }
    // This load goes into the airspace that served as the reference in the loop above, so it has
    // to come after that loop.
    ASSERT_TRUE(loadText(fresh, "SP 0,5,255,255,0\nSB -1,-1,-1\n"));
    for (int i = 0; i < VskAirspace::num_categories; ++i)
        EXPECT_EQ(fresh.styles_[i].line_color_, VskAirspace::defaultStyle(i).line_color_) << i;
}

TEST(VskAirspaceStyleTest, BuiltInStyles) {
    VskAirspace a;
    VskColor4f const none(0, 0, 0, 0), green(0, 0.5f, 0, 1), blue(0, 0, 1, 1), red(1, 0, 0, 1);
    // The row number is the category code, from 0 for other to 13 for TIZ. Category 6 (G) is the
    // one hidden row, and 11 to 13 (CTR, TIA, TIZ) are the filled ones, with a fill of half
    // opacity.
    struct Row {
        VskColor4f line, fill;
        int width;
        bool filled, visible;
    } rows[VskAirspace::num_categories] = {
        {none, none, 2, false, true},  {green, none, 2, false, true}, {green, none, 2, false, true},
        {green, none, 2, false, true}, {green, none, 1, false, true}, {green, none, 1, false, true},
        {green, none, 1, false, false}, {blue, none, 2, false, true}, {blue, none, 2, false, true},
        {blue, none, 2, false, true},  {red, none, 2, false, true},   {red, VskColor4f(1, 0, 0, 0.5f), 1, true, true},
        {red, VskColor4f(1, 0, 0, 0.5f), 1, true, true}, {red, VskColor4f(1, 0, 0, 0.5f), 1, true, true},
    };
    for (int i = 0; i < VskAirspace::num_categories; ++i) {
        VskAirspace::ClassStyle const& s = a.styles_[i];
        EXPECT_EQ(s.line_color_, rows[i].line) << i;
        EXPECT_EQ(s.fill_color_, rows[i].fill) << i;
        EXPECT_EQ(s.line_width_, rows[i].width) << i;
        EXPECT_EQ(s.filled_, rows[i].filled) << i;
        EXPECT_EQ(s.visible_, rows[i].visible) << i;
    }
    // Out-of-range categories fall back to "other".
    EXPECT_EQ(&a.style(14), &a.styles_[0]);
    // Addresses are compared, so the fallback must be the style object itself and not an equal
    // copy. The 14 above is the first code past the table, the -1 here the last one before it.
    EXPECT_EQ(&a.style(-1), &a.styles_[0]);
}

// The suite's one great-circle distance, in metres between points in degrees.
double greatCircle(double lat1, double lon1, double lat2, double lon2) {
    // Converts degrees to the radians Amx expects. The tests on the rim compare to the last bit,
    // so they hold only while isInside arrives at exactly this distance; callers pass the point
    // first and the centre second.
    return Amx::greatCircleDistance(lat1 * Amx::deg_to_rad, lon1 * Amx::deg_to_rad, lat2 * Amx::deg_to_rad,
                                    lon2 * Amx::deg_to_rad);
}

// One degree of great circle: 60 nautical miles.
constexpr double meters_per_degree = 60.0 * 1852.0;

TEST(VskAirspaceInsideTest, Circle) {
    VskAirspaceCircle c;
    c.center_lat_ = 50.0;
    c.center_lon_ = 10.0;
    // Radius 0: not even the centre is inside.
    EXPECT_FALSE(c.isInside(50.0, 10.0));
    c.radius_ = 1.0;
    EXPECT_TRUE(c.isInside(50.0, 10.0));
    // Half a metre from the centre, and one and a half.
    double const metre = 1.0 / meters_per_degree;
    EXPECT_TRUE(c.isInside(50.0 + 0.5 * metre, 10.0));
    // A degree of longitude shrinks with the cosine of the latitude. At 50 degrees that is about
    // 0.643, so the offset in degrees is divided by it to remain half a metre on the ground.
    EXPECT_TRUE(c.isInside(50.0, 10.0 - 0.5 * metre / std::cos(50.0 * Amx::deg_to_rad)));
    EXPECT_FALSE(c.isInside(50.0 + 1.5 * metre, 10.0));
    // 0.01 degree of latitude is 1111.2 m.
    c.radius_ = 1111.25;
    EXPECT_TRUE(c.isInside(50.01, 10.0));
    EXPECT_TRUE(c.isInside(49.99, 10.0));
    // The two radii enclose the distance of 1111.2 m with 5 cm on either side, so an error of that
    // size in the distance or in the earth's radius shows up.
    c.radius_ = 1111.15;
    EXPECT_FALSE(c.isInside(50.01, 10.0));
    // A point exactly on the circle is outside.
    VskAirspaceCircle on;
    on.radius_ = greatCircle(1.0, 0.0, 0.0, 0.0);
    EXPECT_NEAR(on.radius_, meters_per_degree, 1e-6);
    EXPECT_FALSE(on.isInside(1.0, 0.0));
    // The next larger double is enough to bring the point inside, which pins the rule to a strict
    // radius > distance.
    on.radius_ = std::nextafter(on.radius_, 1e9);
    EXPECT_TRUE(on.isInside(1.0, 0.0));
    // Round the globe: the far side of a circle of half the earth's girth.
    VskAirspaceCircle half;
    half.center_lat_ = 10.0;
    half.center_lon_ = 20.0;
    half.radius_ = 180.0 * meters_per_degree + 1.0;
    // The point is the antipode of the centre (10, 20), 180 * 111120 = 20001600 m away by any
    // route. One metre more of radius includes it, and 1000 m less leaves it out.
    EXPECT_TRUE(half.isInside(-10.0, -160.0));
    half.radius_ = 180.0 * meters_per_degree - 1000.0;
    EXPECT_FALSE(half.isInside(-10.0, -160.0));
}

// The quick refusal of far-off points never refuses a point inside.
TEST(VskAirspaceInsideTest, CircleAgreesWithTheGreatCircleDistanceEverywhere) {
    // Centres all over the globe, near the poles and the date line, radii from
    // metres to a quarter of the earth; points near and on the rim.
    std::mt19937 rng(20240611);
    // The generator starts from a fixed seed, so a failing sample comes back on the next run with
    // the same library.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int inside = 0, checked = 0;
    for (int i = 0; i < 4000; ++i) {
        VskAirspaceCircle c;
        c.center_lat_ = -90.0 + 180.0 * unit(rng);
        c.center_lon_ = -180.0 + 360.0 * unit(rng);
        // Every seventh centre is moved to a pole: odd i gives 89.9999, just short of the north
        // pole, and even i gives the south pole itself.
        if (i % 7 == 0) c.center_lat_ = (i % 2 ? 89.9999 : -90.0);
        // The exponent is what is drawn evenly, from 0 to 7, so radii of a few metres come up as
        // often as radii of thousands of kilometres. The top, 10000 km, is about 90 degrees of
        // arc.
        c.radius_ = std::pow(10.0, 7.0 * unit(rng));
        // The radius in degrees of latitude, widened by a fifth so that points fall on both sides
        // of the rim; the small constant adds about 0.1 m, which matters for the smallest circles.
        double const span = c.radius_ / meters_per_degree * 1.2 + 1e-6;
        for (int k = 0; k < 50; ++k) {
            double lat = c.center_lat_ + span * (2.0 * unit(rng) - 1.0);
            // Three times the spread of the latitude, since degrees of longitude get shorter away
            // from the equator. The result is not wrapped, so longitudes beyond 180 degrees are
            // tested too.
            double lon = c.center_lon_ + span * (2.0 * unit(rng) - 1.0) * 3.0;
            // Every tenth point is put on the rim, due south for k = 0, 20 and 40 and due north
            // for 10 and 30, where rounding decides the answer.
            if (k % 10 == 0) lat = c.center_lat_ + (k % 20 ? 1.0 : -1.0) * c.radius_ / meters_per_degree;
            if (k % 10 == 0) lon = c.center_lon_;
            // Clamping comes last because both ways of choosing a latitude can run past a pole;
            // such a point ends up on the pole itself.
            lat = std::clamp(lat, -90.0, 90.0);
            bool const expected = c.radius_ > greatCircle(lat, lon, c.center_lat_, c.center_lon_);
            ASSERT_EQ(c.isInside(lat, lon), expected)
                << "centre " << c.center_lat_ << ", " << c.center_lon_ << " radius " << c.radius_ << " point " << lat
                << ", " << lon;
            inside += expected;
            ++checked;
        }
    }
    // The sample really tests both answers.
    EXPECT_GT(inside, checked / 10);
    // The loops check 4000 * 50 = 200000 points, so more than 20000 must be inside and more than
    // 20000 outside. Otherwise an isInside with a constant answer could nearly pass.
    EXPECT_LT(inside, checked - checked / 10);
}

TEST(VskAirspaceInsideTest, PolygonAndItem) {
    VskAirspace a;
    ASSERT_TRUE(loadText(a,
                         "AC C\n"
                         "AL 1000\n"
                         "AH 3000\n"
                         "DP 50:00:00N 010:00:00E\n"
                         "DP 50:00:00N 011:00:00E\n"
                         "DP 51:00:00N 011:00:00E\n"
                         "DP 51:00:00N 010:00:00E\n"
                         "V X=52:00:00N 010:30:00E\n"
                         "DC 5\n"));
    ASSERT_EQ(a.items_.size(), 1u);
    VskAirspaceItem const& item = *a.items_[0];
    // An item contains a point when one of its shapes does; its height limits play no part here.
    // The circle's radius is 5 * 1852 = 9260 m: latitude 52.05 is 5556 m from the centre and
    // inside, 52.2 is 22224 m away and outside.
    struct Case {
        double lat, lon;
        bool inside;
    } cases[] = {
        {50.5, 10.5, true},    // in the square
        {50.0, 10.5, true},    // lower edge counts
        {51.0, 10.5, false},   // upper edge does not
        {50.5, 11.5, false},
        {52.0, 10.5, true},    // in the circle
        {52.05, 10.5, true},
        {52.2, 10.5, false},
        {51.5, 10.5, false},   // between the two
    };
    for (Case const& c : cases) EXPECT_EQ(item.isInside(c.lat, c.lon), c.inside) << c.lat << ", " << c.lon;
}

TEST(VskAirspaceInsideTest, HighestCategoryWinsInTwoDimensions) {
    VskAirspace a;
    std::string const square =
        "DP 50:00:00N 010:00:00E\nDP 50:00:00N 011:00:00E\nDP 51:00:00N 011:00:00E\nDP 51:00:00N 010:00:00E\n";
    ASSERT_TRUE(loadText(a, "AC R\nAN first R\n" + square + "AC CTR\nAN the CTR\n" + square + "AC R\nAN second R\n" +
                                square + "AC CTR\nAN second CTR\n" + square + "AC Q\nAN elsewhere\n" +
                                "DP 40:00:00N 010:00:00E\nDP 40:00:00N 011:00:00E\nDP 41:00:00N 011:00:00E\n"));
    VskAirspaceItem* item = nullptr;
    // Four items cover this point. CTR (11) beats R (9) although an R was read first, and of the
    // two CTRs the earlier one is returned.
    ASSERT_TRUE(a.isInside(50.5, 10.5, item));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name_, "the CTR");

    // Among equals the first read wins.
    VskAirspace same;
    ASSERT_TRUE(loadText(same, "AC R\nAN one\n" + square + "AC R\nAN two\n" + square));
    ASSERT_TRUE(same.isInside(50.5, 10.5, item));
    EXPECT_EQ(item->name_, "one");

    // A miss leaves the pointer alone.
    VskAirspaceItem* untouched = reinterpret_cast<VskAirspaceItem*>(0x1);
    // The pointer holds an address that is only compared and must not be followed; a null start
    // could not show whether a miss had overwritten it with null.
    EXPECT_FALSE(a.isInside(45.0, 10.5, untouched));
    EXPECT_EQ(untouched, reinterpret_cast<VskAirspaceItem*>(0x1));
    EXPECT_FALSE(VskAirspace().isInside(50.5, 10.5, untouched));
}

TEST(VskAirspaceInsideTest, FirstItemWithinItsLimitsInThreeDimensions) {
    VskAirspace a;
    std::string const square =
        "DP 50:00:00N 010:00:00E\nDP 50:00:00N 011:00:00E\nDP 51:00:00N 011:00:00E\nDP 51:00:00N 010:00:00E\n";
    ASSERT_TRUE(loadText(a, "AC CTR\nAN low\nAL GND\nAH 1000AGL\n" + square + "AC C\nAN middle\nAL 1500\nAH FL65\n" +
                                square + "AC R\nAN all\nAL 0\nAH FL100\n" + square));
    // Here the order of the file decides, not the category. Low ends at 1000 above ground, so over
    // ground at 500 it reaches 1500: 1400 is in it and 1600 falls to middle, which runs from 1500
    // to FL65 = 6500. 1000.5 over ground 0 lies between the two and goes to "all". The rows at
    // 1000 and 6500 show that a ceiling belongs to its item.
    struct Case {
        double alt, ground;
        char const* name;
    } cases[] = {
        {500.0, 0.0, "low"},     {1000.0, 0.0, "low"},    {1000.5, 0.0, "all"},
        {1400.0, 500.0, "low"},  {1600.0, 500.0, "middle"}, {6500.0, 0.0, "middle"},
        {6501.0, 0.0, "all"},    {-1.0, 0.0, nullptr},    {10001.0, 0.0, nullptr},
    };
    for (Case const& c : cases) {
        VskAirspaceItem* item = nullptr;
        bool const hit = a.isInside(50.5, 10.5, c.alt, c.ground, item);
        EXPECT_EQ(hit, c.name != nullptr) << c.alt;
        // Both conditions are needed: after an unexpected miss item is still null, and after an
        // unexpected hit there is no name to compare with.
        if (hit && c.name) {
            EXPECT_EQ(item->name_, c.name) << c.alt;
        }
    }
    VskAirspaceItem* item = nullptr;
    EXPECT_FALSE(a.isInside(45.0, 10.5, 500.0, 0.0, item));
    EXPECT_EQ(item, nullptr);
}

// Records what the airspace draws.
class RecordingCanvas : public VskAirspaceCanvas {
public:
    // The full sequence of calls, for checks of order. The lists shapes and widths hold one entry
    // for each drawn shape, so their indices match each other but not those of calls.
    std::vector<std::string> calls;
    VskColor4f color;
    // The width in force. A shape drawn before any setLineWidth is recorded with 1.
    float width = 1.0f;
    std::vector<std::pair<std::string, VskColor4f>> shapes;  // with the colour in force
    std::vector<float> widths;                               // line width of each shape
    // Arguments of the latest disc or ellipse only; for a filled circle the outline overwrites
    // those of the disc.
    float x = 0, y = 0, rx = 0, ry = 0;
    int n = 0;

    void setColor(VskColor4f const& c) override {
        color = c;
        calls.push_back("color");
    }
    void setLineWidth(float w) override {
        width = w;
        // The cast keeps the text short, "width 2" for 2.0; a fraction would be lost here but
        // stays in widths.
        calls.push_back("width " + std::to_string(static_cast<int>(w)));
    }
    void drawLineLoop(std::vector<AmxPoint3d> const& points) override {
        record("loop " + std::to_string(points.size()));
    }
    void drawDisc(float x_, float y_, float rx_, float ry_, int n_) override {
        keep(x_, y_, rx_, ry_, n_);
        record("disc");
    }
    void drawOutlineEllipse(float x_, float y_, float rx_, float ry_, int n_) override {
        keep(x_, y_, rx_, ry_, n_);
        record("ellipse");
    }

private:
    // The one place that appends to shapes and widths, which keeps them in step. It copies the
    // colour and width in force, so a later change does not alter what was recorded.
    void record(std::string const& what) {
        calls.push_back(what);
        shapes.emplace_back(what, color);
        widths.push_back(width);
    }
    void keep(float x_, float y_, float rx_, float ry_, int n_) {
        x = x_;
        y = y_;
        rx = rx_;
        ry = ry_;
        n = n_;
    }
};

TEST(VskAirspaceDrawTest, PolygonOutlineInItsCategoryStyle) {
    VskAirspace a;
    ASSERT_TRUE(loadText(a, "AC P\nDP 50:00:00N 010:00:00E\nDP 50:00:00N 011:00:00E\nDP 51:00:00N 011:00:00E\n"));
    RecordingCanvas canvas;
    a.redraw2D(canvas);
    // The width goes back to 1 after the outline, so a wide pen does not carry over to whatever is
    // drawn next.
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"color", "width 2", "loop 3", "width 1"}));
    EXPECT_EQ(canvas.shapes[0].second, VskColor4f(0, 0, 1, 1));
    EXPECT_EQ(canvas.widths[0], 2.0f);
    // The first drawing fixed the polygon's pen.
    VskAirspacePolygon const* p = polygonOf(*a.items_[0]);
    EXPECT_EQ(p->line_color_, VskColor4f(0, 0, 1, 1));
    EXPECT_EQ(p->line_width_, 2);
    // The style is changed after the first drawing. The second one must still come out blue,
    // because the polygon kept the pen it was given then.
    a.styles_[7].line_color_ = VskColor4f(0.5f, 0.5f, 0.5f, 1);
    RecordingCanvas again;
    a.redraw2D(again);
    EXPECT_EQ(again.shapes[0].second, VskColor4f(0, 0, 1, 1));
}

TEST(VskAirspaceDrawTest, FilledCircleThenOutline) {
    VskAirspace a;
    ASSERT_TRUE(loadText(a, "AC CTR\nV X=60:00:00N 010:00:00E\nDC 10\n"));
    RecordingCanvas canvas;
    a.redraw2D(canvas);
    // The fill is drawn first so that the outline lies on top of it, and each of the two sets its
    // own colour.
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"color", "disc", "color", "width 1", "ellipse", "width 1"}));
    EXPECT_EQ(canvas.shapes[0].second, VskColor4f(1, 0, 0, 0.5f));
    EXPECT_EQ(canvas.shapes[1].second, VskColor4f(1, 0, 0, 1));
    // The radius in degrees on a sphere of 6378000 m: one degree is about 111317 m, so 18520 m
    // gives about 0.1664. At latitude 60 the horizontal radius is twice that, about 0.3327, which
    // makes the circle look round on the ground.
    double const ry = 18520.0 * 360.0 / (Amx::twopi * 6378000.0);
    EXPECT_FLOAT_EQ(canvas.ry, static_cast<float>(ry));
    EXPECT_NEAR(canvas.rx, 2.0 * ry, 1e-6);  // cos 60 degrees is 1/2
    EXPECT_FLOAT_EQ(canvas.x, 10.0f);
    EXPECT_FLOAT_EQ(canvas.y, 60.0f);
    EXPECT_EQ(canvas.n, 36);

    // Absurd numbers from a file still draw with finite coordinates.
    VskAirspace absurd;
    // The longitude is 1e45 degrees and the radius about 1.85e303 m. Both are finite as doubles
    // but exceed the largest float, about 3.4e38, so a plain conversion for the canvas would not
    // give a finite value.
    ASSERT_TRUE(loadText(absurd, "AC CTR\nV X=0:00:00N 1" + std::string(45, '0') + ":00:00W\nDC 1e300\n"));
    RecordingCanvas far;
    absurd.redraw2D(far);
    for (float v : {far.x, far.y, far.rx, far.ry}) EXPECT_TRUE(std::isfinite(v)) << v;
}

TEST(VskAirspaceDrawTest, PenVisibilityAndOrder) {
    VskAirspace a;
    ASSERT_TRUE(loadText(a,
                         "AC G\nDP 50:00:00N 010:00:00E\n"                   // G is hidden
                         "AC D\nSP 0,0,0,255,0\nV X=50:00:00N 010:00:00E\nDC 1\n"  // width 0: no width change
                         "AC R\nDP 50:00:00N 010:00:00E\nDP 50:00:00N 011:00:00E\n"));
    RecordingCanvas canvas;
    a.redraw2D(canvas);
    // The hidden G polygon leaves no call at all, not even a colour. The circle's pen has width 0,
    // so neither a width nor the return to 1 appears, while the R polygon takes width 2 from its
    // style.
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"color", "ellipse", "color", "width 2", "loop 2", "width 1"}));
    EXPECT_EQ(canvas.shapes[0].second, VskColor4f(0, 1, 0, 1));
    EXPECT_EQ(canvas.shapes[1].second, VskColor4f(0, 0, 1, 1));

    // Shown again once its style is visible.
    a.styles_[6].visible_ = true;
    RecordingCanvas all;
    a.redraw2D(all);
    // With G visible there is one shape for each item, in the order of the file, so the polygon of
    // a single point comes first.
    EXPECT_EQ(all.shapes.size(), 3u);
    EXPECT_EQ(all.shapes[0].first, "loop 1");
}

}  // namespace
