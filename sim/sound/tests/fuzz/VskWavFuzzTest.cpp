// Damaged WAV files: the reader ends, stays inside the bytes and delivers
// only whole frames of a layout it accepts. Seeded; the sanitizer builds
// make the bounds checks.

#include <random>

#include <gtest/gtest.h>

#include "SoundTestUtil.h"
#include "TestSupport.h"
#include "VskWavFile.h"

using namespace soundtest;

TEST(VskWavFuzz, DamagedFilesAreReadSafely) {
    std::mt19937 gen(vttest::fuzzSeed(65));
    std::string extra = "LIST";
    put32(extra, 5);
    extra += "abcde";
    extra += '\0';
    std::string const seeds[] = {wavFile(square16(300)), wavFile(std::string(64, 'a'), 2, 8, 8000),
                                 wavFile(square16(40), 1, 16, 22050, 1, extra)};
    int const rounds = vttest::fuzzRounds(20000);
    int accepted = 0;
    for (int r = 0; r < rounds; ++r) {
        std::string bytes = seeds[r % 3];
        int const edits = std::uniform_int_distribution<int>(1, 8)(gen);
        for (int e = 0; e < edits; ++e) {
            int const kind = std::uniform_int_distribution<int>(0, 3)(gen);
            std::size_t const at = bytes.empty() ? 0 : std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(gen);
            if (kind == 0 && !bytes.empty()) {
                bytes[at] = char(std::uniform_int_distribution<int>(0, 255)(gen));
            } else if (kind == 1) {
                bytes.resize(at);  // truncated
            } else if (kind == 2 && at + 4 <= bytes.size()) {
                // A length field turned huge or odd.
                std::uint32_t const v = std::uniform_int_distribution<std::uint32_t>()(gen);
                for (int k = 0; k < 4; ++k) bytes[at + k] = char(v >> (8 * k));
            } else {
                bytes.insert(at, std::string(std::uniform_int_distribution<int>(1, 9)(gen), '\xff'));
            }
        }
        // Exactly the bytes given: the sanitizer sees any read past them.
        std::vector<std::uint8_t> heap(bytes.begin(), bytes.end());
        VskWavData wav;
        if (Vsk::parseWav(heap.data(), heap.size(), wav)) {
            ++accepted;
            ASSERT_TRUE(wav.channels == 1 || wav.channels == 2);
            ASSERT_TRUE(wav.bits == 8 || wav.bits == 16);
            ASSERT_GT(wav.frequency, 0);
            ASSERT_FALSE(wav.data.empty());
            ASSERT_LE(wav.data.size(), heap.size());
            ASSERT_EQ(wav.data.size() % std::size_t(wav.channels * wav.bits / 8), 0u);
        }
    }
    // Some damage leaves a readable file (a changed sample value).
    EXPECT_GT(accepted, 0);
}
