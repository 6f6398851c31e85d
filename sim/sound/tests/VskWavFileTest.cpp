// Our WAV reader: what it accepts and what it refuses.

#include <gtest/gtest.h>

#include "SoundTestUtil.h"
#include "TestSupport.h"
#include "VskWavFile.h"

using namespace soundtest;

namespace {

// The string serves as a plain byte buffer. Its length is passed along, so zero bytes inside a
// header do not end the input.
bool parse(std::string const& bytes, VskWavData& out) {
    return Vsk::parseWav(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size(), out);
}

}  // namespace

TEST(VskWavFile, ReadsPcmOfEveryLayout) {
    struct Case {
        int channels, bits, frequency;
    } const cases[] = {{1, 8, 8000}, {1, 16, 22050}, {2, 8, 11025}, {2, 16, 44100}};
    for (Case c : cases) {
        // Ten whole frames, so nothing is trimmed and the sizes must match: stereo 16-bit gives 2
        // * 16 / 8 * 10 = 40 bytes.
        std::string const data(std::size_t(c.channels * c.bits / 8 * 10), '\x40');
        VskWavData wav;
        ASSERT_TRUE(parse(wavFile(data, c.channels, c.bits, c.frequency), wav)) << c.channels << "x" << c.bits;
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.bits, c.bits);
        EXPECT_EQ(wav.frequency, c.frequency);
        EXPECT_EQ(wav.data.size(), data.size());
    }
}

TEST(VskWavFile, SkipsOtherChunksWithTheirPadding) {
    // A LIST chunk of odd length is followed by one pad byte.
    std::string extra = "LIST";
    // The length field counts the three letters but not the pad byte. A reader that stepped on by
    // 3 alone would look for the next chunk header one byte too early.
    put32(extra, 3);
    extra += "abc";
    extra += '\0';
    VskWavData wav;
    ASSERT_TRUE(parse(wavFile(pcm16(4, [](int i) { return i * 1000.0; }), 1, 16, 8000, 1, extra), wav));
    ASSERT_EQ(wav.data.size(), 8u);
    // Sample 1 is 1000, or 0x3E8, and starts at byte 2 with its low byte first, so 0xE8 is
    // expected here.
    EXPECT_EQ(wav.data[2], 1000 & 0xff);
    // A partial last frame is left out.
    std::string data = pcm16(3, [](int) { return 7.0; });
    // Three samples take 6 bytes. This seventh byte is half a sample, and the file must still be
    // accepted without it.
    data += '\x01';
    ASSERT_TRUE(parse(wavFile(data, 1, 16), wav));
    EXPECT_EQ(wav.data.size(), 6u);
}

TEST(VskWavFile, RefusesWhatIsNotUncompressedPcm) {
    std::string const good = wavFile(square16(50));
    // The RIFF header takes 12 bytes and a plain PCM fmt chunk 8 + 16, so the cut at 36 falls just
    // before the data chunk.
    std::string no_data = good.substr(0, 36);
    std::string data_first = "RIFF";
    // The RIFF length counts what follows it: 4 for "WAVE", 8 for the data chunk's header and 4
    // for its content. With the sizes right, the absent fmt chunk is the reason for the refusal.
    put32(data_first, 4 + 8 + 4);
    data_first += "WAVEdata";
    put32(data_first, 4);
    data_first += "abcd";
    struct Case {
        char const* what;
        std::string bytes;
    } const cases[] = {
        {"empty", ""},
        {"not RIFF", "RIFX" + good.substr(4)},
        {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12)},
        {"float samples", wavFile(square16(50), 1, 16, 44100, 3)},
        {"ADPCM", wavFile(square16(50), 1, 4, 44100, 2)},
        {"24 bits", wavFile(std::string(30, 'x'), 1, 24)},
        {"three channels", wavFile(std::string(30, 'x'), 3, 16)},
        {"no frequency", wavFile(square16(50), 1, 16, 0)},
        {"data cut short", good.substr(0, good.size() - 10)},
        {"no data chunk", no_data},
        {"data before fmt", data_first},
        {"no whole frame", wavFile("x", 1, 16)},
    };
    for (auto const& c : cases) {
        VskWavData wav;
        EXPECT_FALSE(parse(c.bytes, wav)) << c.what;
    }
}

TEST(VskWavFile, ReadsFilesAndRefusesMissingOnes) {
    vttest::TempDir dir;
    std::string const path = dir.write("tone.wav", wavFile(square16(100)));
    VskWavData wav;
    EXPECT_TRUE(Vsk::readWavFile(path.c_str(), wav));
    // 100 samples of two bytes each.
    EXPECT_EQ(wav.data.size(), 200u);
    EXPECT_FALSE(Vsk::readWavFile(dir.file("missing.wav").c_str(), wav));
    EXPECT_FALSE(Vsk::readWavFile(dir.path().c_str(), wav));  // a directory
    EXPECT_FALSE(Vsk::readWavFile(nullptr, wav));
}
