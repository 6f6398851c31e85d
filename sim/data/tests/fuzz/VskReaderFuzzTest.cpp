// Mutated and random input for the text file readers: whatever the bytes,
// reading ends, stays within bounds and yields sane values. Run under the
// sanitizers to catch bad reads and undefined arithmetic.

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "VskOptions.h"
#include "VskSituation.h"
#include "VskVPos.h"
#include "airspace/VskAirspace.h"
#include "task/VskWayPointList.h"

namespace {

// Pieces that make parsers take their less travelled paths.
char const* const tokens[] = {
    "99999999999999999999", "-2147483648", "2147483648", "1e400", "-1e400", "nan", "inf", "-0", ":", "::",
    ".", ",,", "\"", "{", "}", " = ", "=", "[", "]", "N", "S", "E", "W", "ft", "FL", "\r", "\n", "\t",
    "#", "*", "/", "..", "\xff", "-", "+",
};

// Copies the seed and applies one to eight edits, each at a position drawn afresh from the text as
// the earlier edits left it. All choices come from rng, so the same generator state gives the same
// text again.
std::string mutate(std::string const& seed, std::mt19937& rng) {
    std::string s = seed;
    std::uniform_int_distribution<int> op(0, 5);
    int const edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        // The position may equal the length, so that a token can also be appended. Replacing a
        // byte therefore has to test at first. On an empty text at is 0 and only the token
        // insertion changes anything.
        std::size_t const at = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (op(rng)) {
        case 0:  // replace a byte
            if (at < s.size()) s[at] = static_cast<char>(rng() % 256);
            break;
        case 1:  // delete a run
            if (at < s.size()) s.erase(at, 1 + rng() % 8);
            break;
        // Two of the six operation numbers lead here, so about one edit in three inserts a token.
        case 2:  // insert a token
        case 3:
            s.insert(at, tokens[rng() % (sizeof tokens / sizeof tokens[0])]);
            break;
        case 4:  // duplicate a run
            // substr makes a separate copy before s grows. A run of up to 40 bytes is clipped at
            // the end of the text.
            if (at < s.size()) s.insert(at, s.substr(at, 1 + rng() % 40));
            break;
        case 5:  // cut the text here
            // at never exceeds the length, so this only shortens. At 0 it leaves an empty text,
            // which the readers must also survive.
            s.resize(at);
            break;
        }
    }
    return s;
}

// Builds 0 to 399 pieces, about a quarter of them tokens and the rest single bytes from 0 to 127,
// NUL and control characters included. Tokens can be longer than one byte, so the text may exceed
// 399 bytes.
std::string randomText(std::mt19937& rng) {
    std::string s;
    std::size_t const n = rng() % 400;
    for (std::size_t i = 0; i < n; ++i) {
        if (rng() % 4 == 0)
            s += tokens[rng() % (sizeof tokens / sizeof tokens[0])];
        else
            s += static_cast<char>(rng() % 128);
    }
    return s;
}

// Calls read(path) on the seed, many mutations of it and random texts.
template <class Read>
void fuzz(std::string const& name, std::string const& seed, unsigned seed_value, Read read) {
    vttest::TempDir dir;
    std::mt19937 rng(vttest::fuzzSeed(seed_value));
    vttest::StderrCapture quiet;
    int const rounds = vttest::fuzzRounds(400);
    for (int round = 0; round < rounds; ++round) {
        // Round 0 reads the seed unchanged, and every fifth round after it reads random text. With
        // 400 rounds that makes 1 seed, 79 random texts and 320 mutations. Each mutation starts
        // from the original seed, so damage does not pile up from round to round.
        std::string const text = round == 0 ? seed : round % 5 == 0 ? randomText(rng) : mutate(seed, rng);
        read(dir.write(name, text), text);
    }
}

TEST(VskReaderFuzzTest, WaypointFilesGiveOnlyFinitePositionsAndElevations) {
    // A failed ASSERT leaves only this lambda, not the test, so the caller's own checks and the
    // later rounds still run.
    auto check = [](VskWayPointList const& list, std::string const& text) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            VskWayPoint const& wp = list[i];
            ASSERT_TRUE(std::isfinite(wp.latitude) && std::isfinite(wp.longitude) && std::isfinite(wp.elevation))
                << text;
        }
    };
    fuzz("points.cup",
         "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\n"
         "\"Alpha\",ALP,DE,5230.500N,01315.250E,120.0m,2,090,800m,,\"first, point\"\n"
         "\"Bravo\",BRV,FR,4410.000S,00550.000W,1500ft,4,,,,\n",
         11, [&](std::string const& path, std::string const& text) {
             VskWayPointList list;
             // The result of the read is not tested, since damaged text may be refused. What
             // counts is whatever ended up in the list.
             list.readSeeYou(path);
             check(list, text);
             for (std::size_t i = 0; i < list.size(); ++i) {
                 // The limits are inclusive, so a pole or the 180 degree meridian passes. A NaN
                 // fails the comparison as well.
                 EXPECT_LE(std::fabs(list[i].latitude), 90.0) << text;
                 EXPECT_LE(std::fabs(list[i].longitude), 180.0) << text;
             }
         });
    fuzz("points.dat",
         "* comment\n"
         "1,52:30.05N,013:15:36W,1000F,T,Alpha,first point\n"
         "2,33:52:12S,151:12:30E,305M,AT,Bravo\n",
         12, [&](std::string const& path, std::string const& text) {
             VskWayPointList list;
             list.readWinPilot(path);
             check(list, text);
         });
}

TEST(VskReaderFuzzTest, AirspaceFilesAreReadToTheEnd) {
    fuzz("air.txt",
         "* comment\n"
         "AC CTR\nAN Test zone\nAL GND\nAH FL95\nSP 0,2,255,0,0\nSB -1,-1,-1\n"
         "DP 52:30:00N 013:00:00E\nDP 52:31:00 N 013:01:00 E\nDP 52:32:00N 013:00:00E\n"
         "AC R\nAN Circle\nAL 1500ft AGL\nAH 3000 MSL\nV X=52:30:00N 013:00:00E\nDC 2.5\n",
         21, [](std::string const& path, std::string const&) {
             VskAirspace air;
             // Loading must report success for damaged text too: a line that makes no sense is no
             // reason to fail the file.
             EXPECT_TRUE(air.loadOpenAir(path));
             VskAirspaceItem* item = nullptr;
             // The answers are not compared. The queries run so that the geometry built from
             // damaged text is walked as well. The point is 52:30:00N 013:00:00E, the centre of
             // the seed's circle and the first corner of its polygon.
             air.isInside(52.5, 13.0, item);
             air.isInside(52.5, 13.0, 500.0, 100.0, item);
         });
}

TEST(VskReaderFuzzTest, SituationFilesAreReadToTheEnd) {
    // The seed nests blocks up to three deep and uses task and turnpoint in two places, so one
    // lost or doubled brace moves the lines after it into another block.
    fuzz("flight.stn",
         "# Program generated flight.\n\n"
         "aircraftId = twin2\nlatitude = 44.2\nlongitude = 5.9\ntime = 14:30:00\ndate = 01062000\n"
         "time = utc+2\nstart_gate_open_time = 13:05:00\nvpos_port = 80\nai_glider_types = [ ls4 twin2 ]\n"
         "airport {\n  name = Home\n  lat = 44.2\n}\n"
         "weather {\n  thermal_strength = 3\n  wind_layer {\n    altitude = 1000\n    strength = 5\n  }\n"
         "  simple {\n    wind_str = 55\n    wind_dir = 270\n  }\n}\n"
         "task {\n  turnpoint {\n    lat = 44\n    lon = 6\n    scan {\n      scan_lines = 4\n    }\n  }\n}\n"
         "flight {\n  type = AI\n  reg_color = [ 1 0 0 ]\n  task {\n    turnpoint {\n      lat = 1\n    }\n  }\n}\n"
         "research {\n  fixed_altitude = 500\n}\n",
         31, [](std::string const& path, std::string const&) {
             // A new object each round keeps values from an earlier text out of this one.
             VskSituation s;
             EXPECT_TRUE(s.load(path));
         });
}

TEST(VskReaderFuzzTest, OptionsFilesAreReadToTheEnd) {
    fuzz("options.dat",
         "units = imperial\nscreen_width = 1024\nhud_color = [ 1 0 0 ]\nlabel_bg_color = [ 1 1 1 0.5 ]\n"
         "winch_cable_pos = [ 1 2 3 ]\ncloud_impostor_tol = 60\nnmea_frequency = 0\ncanopy_reflections = true\n"
         "terrain_textures = 0\ndefault_stn = a.stn # comment\nfov_angle = 45.5e0\n",
         41, [](std::string const& path, std::string const&) {
             VskOptions o;
             EXPECT_TRUE(o.load(path));
         });
}

TEST(VskReaderFuzzTest, TrackingRepliesAreParsedWithinTheLine) {
    std::mt19937 rng(vttest::fuzzSeed(51));
    std::string const seed = "{name}abc{/name}{alt}1200{/alt}{date}2024/05/01{/date}";
    vttest::StderrCapture quiet;
    int const rounds = vttest::fuzzRounds(2000);
    for (int round = 0; round < rounds; ++round) {
        // Unlike in fuzz, round 0 is a random text here, and the seed is only used as the base of
        // mutations.
        std::string const line = round % 5 == 0 ? randomText(rng) : mutate(seed, rng);
        std::vector<VskVPos::TagValue> tags;
        VskVPos::parseTags(line, tags);
        // A tag takes up at least one character, so more tags than characters would mean that the
        // parser produced some without moving on. An empty line must give none.
        EXPECT_LE(tags.size(), line.size());
    }
}

}  // namespace
