// The weather's file readers fed damaged and made-up files under a fixed
// seed: each file is either taken whole or refused, and whatever was taken
// answers sane values afterwards.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeSimulation.h"
#include "FakeTerrain.h"
#include "ResearchAir.h"
#include "TestSupport.h"
#include "ThermalMapFiles.h"
#include "VskAtmosphere.h"
#include "VskResearchThermal.h"
#include "VskSituation.h"
#include "VskThermalMap.h"

namespace {

// Feeds randomly damaged or invented files to the thermal map reader and to the three text readers
// of a thermal, and checks that a refused file leaves nothing behind. The first test edits a
// well-formed binary map, loads it into a new VskThermalMap and then asks for probabilities in and
// around its bounds. The second writes number tables as text and gives one file to all three
// readers of a thermal that already has its default profile. That thermal is then evaluated
// whatever the readers answered.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(VskWeatherFileReadersTest, DamagedThermalMapsAreTakenWholeOrRefused) {
    vttest::StderrCapture err;
    vttest::TempDir dir;
    std::mt19937 rng(vttest::fuzzSeed(1406));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::uint8_t> pixels(12);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 20);
    std::string const good = weathertest::thermalMapBytes(45.0, 6.0, 45.3, 6.4, 4, 3, pixels);
    // Besides values that are not finite, subnormal or overflow when subtracted, the list holds
    // the good map's own corners, so two opposite edges can become equal, such as 45.3 on both
    // sides.
    double const doubles[] = {nan, inf, -inf, 0.0, -0.0, 1e308, -1e308, 1e-310, 45.0, 45.3, 6.0, 6.4};
    // Some pairs wrap to 0 when multiplied in 32 bits: 65536 x 65536, or 1 << 30 with a size of 4.
    // Others, such as 12 x 1, still agree with the twelve pixels.
    std::int32_t const ints[] = {0, -1, 1, 3, 4, 12, 1 << 30, std::numeric_limits<std::int32_t>::max(),
                                 std::numeric_limits<std::int32_t>::min(), 65536};

    int const rounds = vttest::fuzzRounds(600);
    for (int round = 0; round < rounds; ++round) {
        std::string bytes = good;
        int const edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 5) {
            case 0:  // a random byte anywhere
                // An earlier edit of the same round may have cut everything, and a remainder by 0
                // is undefined.
                if (!bytes.empty()) bytes[rng() % bytes.size()] = static_cast<char>(rng());
                break;
            case 1:  // cut short
                bytes.resize(rng() % (bytes.size() + 1));
                break;
            case 2:  // trailing bytes
                bytes.append(1 + rng() % 20, static_cast<char>(rng()));
                break;
            case 3: {  // a corner replaced
                double const d = doubles[rng() % (sizeof doubles / sizeof doubles[0])];
                // The corners are doubles at bytes 4, 12, 20 and 28, and the sizes are ints at 36
                // and 40. Pixels start at 44, so the good file has 44 + 12 = 56 bytes.
                std::size_t const at = 4 + 8 * (rng() % 4);
                if (bytes.size() >= at + 8) std::memcpy(&bytes[at], &d, 8);
                break;
            }
            default: {  // a size replaced
                std::int32_t const v = ints[rng() % (sizeof ints / sizeof ints[0])];
                std::size_t const at = 36 + 4 * (rng() % 2);
                if (bytes.size() >= at + 4) std::memcpy(&bytes[at], &v, 4);
                break;
            }
            }
        }
        std::string const path = dir.write("map.thm", bytes);
        VskThermalMap map;
        bool const ok = map.initialize(path);
        if (!ok) {
            EXPECT_TRUE(map.empty()) << round;
            EXPECT_EQ(map.getThermalProb(45.1, 6.2), 0.5) << round;
            continue;
        }
        // Widened before the product, so that large sizes cannot wrap into a match.
        ASSERT_EQ(map.pixels_.size(), static_cast<std::size_t>(map.width_) * map.height_) << round;
        ASSERT_EQ(bytes.size(), 44u + map.pixels_.size()) << round;
        for (int k = 0; k < 50; ++k) {
            double lat = map.south_ - 0.1 + (map.north_ - map.south_ + 0.2) * unit(rng);
            double lon = map.west_ - 0.1 + (map.east_ - map.west_ + 0.2) * unit(rng);
            // Five of the 50 points get a latitude from the table and five others a longitude,
            // never both at once.
            if (k % 10 == 0) lat = doubles[rng() % (sizeof doubles / sizeof doubles[0])];
            if (k % 10 == 5) lon = doubles[rng() % (sizeof doubles / sizeof doubles[0])];
            double const p = map.getThermalProb(lat, lon);
            // NaN fails both comparisons, so the range check catches it too.
            ASSERT_TRUE(p >= 0.0 && p <= 1.0) << round << " " << lat << " " << lon;
        }
    }
}

class VskResearchFileReadersTest : public weathertest::ResearchAirTest {};

TEST_F(VskResearchFileReadersTest, MadeUpTablesAreTakenWholeOrRefused) {
    std::mt19937 rng(vttest::fuzzSeed(88));
    std::uniform_real_distribution<double> value(-50.0, 50.0);
    // The leading count may be negative, beyond 64 bits, fractional or no number at all. It is
    // drawn independently of the 0 to 15 tokens that follow, so the two often disagree.
    char const* const counts[] = {"0", "1", "2", "3", "7", "-1", "-0", "1e18", "9223372036854775807",
                                  "99999999999999999999", "abc", "", "0x10", "2.5"};
    char const* const extras[] = {"nan", "inf", "-inf", "1e400", "x", "0x10", "--1", "1e-400", ",", "+"};

    int const rounds = vttest::fuzzRounds(400);
    for (int round = 0; round < rounds; ++round) {
        std::ostringstream text;
        text << counts[rng() % (sizeof counts / sizeof counts[0])];
        int const tokens = static_cast<int>(rng() % 16);
        for (int i = 0; i < tokens; ++i) {
            text << (rng() % 3 == 0 ? "\n" : " ");
            if (rng() % 8 == 0)
                text << extras[rng() % (sizeof extras / sizeof extras[0])];
            else
                text << value(rng);
        }
        std::string const path = dir_.write("table.txt", text.str());

        KbxRef<VskResearchThermal> t = make();
        t->setDefaultThermalProfile();
        int const before[3] = {t->profile_.size(), t->noise_profile_.size(), t->thermal_data_.size()};
        // A braced list is evaluated from left to right, so the readers run in this order on one
        // object, between the two takings of its sizes.
        bool const ok[3] = {t->readThermalProfile(path), t->readNoiseProfile(path), t->readThermalData(path)};
        int const after[3] = {t->profile_.size(), t->noise_profile_.size(), t->thermal_data_.size()};
        for (int k = 0; k < 3; ++k) {
            if (!ok[k]) {
                EXPECT_EQ(after[k], before[k]) << round << " reader " << k << ": " << text.str();
            }
        }

        for (int k = 0; k < 40; ++k) {
            // value(rng) / 50 lies in [-1, 1), which puts the points within 0.006 and 0.009
            // degrees of 45, 6. Altitudes run from -500 to 3500, so some are below zero.
            double const lat = 45.0 + (value(rng) / 50.0) * 0.006;
            double const lon = 6.0 + (value(rng) / 50.0) * 0.009;
            double const alt = 1500.0 + value(rng) * 40.0;
            double const v = t->eval(lat, lon, alt);
            ASSERT_TRUE(std::isfinite(v)) << round << " " << text.str();
            ASSERT_TRUE(std::isfinite(t->seriesValue(value(rng) * 1e6))) << round;
        }
    }
}

}  // namespace
