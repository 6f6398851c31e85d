// Random and garbled input for the toolkit's parsers: whatever the bytes, the
// readers must end, stay inside their buffers and keep their promises about
// what they deliver. Runs under a fixed seed; the sanitizer builds make the
// out-of-bounds and overflow checks.

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KbxCfgFile.h"
#include "KbxDataBuf.h"
#include "KbxUtil.h"
#include "TestSupport.h"

namespace {

// Pieces that steer the configuration reader into its special cases.
char const* const cfg_tokens[] = {
    "mass", "name", "position", "delta_position", "include", "[", "]", "{", "}", "#", "=",
    " = ", "\"", "\t", " ", "  ", "\r", "\n", "\n", "\n", "1", "-2", "+", "1.5e3", "e", ".",
    "true", "FALSE", "abc", ",", "[sec]", "99999999999999999999", "-99999999999999999999",
    "1e999", "x\"y", "include = sub.cfg", "include = /nonexistent/zz", "include =",
};

// Joins 0 to 200 pieces with nothing between them, so neighbours fuse into new words such as
// "massname", and a line ends only where a newline piece or a random newline byte falls. With 0
// pieces the file is empty.
std::string randomCfgText(std::mt19937& gen) {
    std::string s;
    int const pieces = std::uniform_int_distribution<int>(0, 200)(gen);
    // The upper bound is inclusive. With 38 tokens the draw runs from 0 to 41: 0 to 37 take a
    // token, 38 the overlong line, and 39 to 41 a single random byte.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(cfg_tokens)) + 3);
    for (int i = 0; i < pieces; ++i) {
        int const k = pick(gen);
        if (k < static_cast<int>(std::size(cfg_tokens))) {
            s += cfg_tokens[k];
        } else if (k == static_cast<int>(std::size(cfg_tokens))) {
            // A line longer than the reader's buffer.
            s += std::string(std::uniform_int_distribution<int>(500, 1500)(gen), 'a');
        } else {
            // Zero bytes go in as well: std::string keeps its own length, so a zero does not cut
            // the text short.
            s += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(gen));
        }
    }
    return s;
}

// Runs every parser on every line, as the block readers do. A bound on the
// lines keeps a hanging reader from hanging the test.
int drive(KbxCfgFile& cfg) {
    char line[KbxCfgFile::bufsize];
    int lines = 0;
    // The bound is tested before the call, so after 100000 lines the reader is not asked again and
    // the check after the loop fails.
    while (lines < 100000 && cfg.getLine(line, KbxCfgFile::bufsize)) {
        ++lines;
        // The terminator has to lie within the buffer, however long the line in the file was.
        EXPECT_LT(std::strlen(line), static_cast<size_t>(KbxCfgFile::bufsize));
        // What getLine delivers is neither empty nor the start of a comment; the parsers below
        // rely on line[0] being a real character.
        EXPECT_NE(line[0], '\0');
        EXPECT_NE(line[0], '#');
        int i = 0;
        double d = 0;
        bool b = false;
        // As large as the line itself, since the call that fills it passes no length along.
        char s[KbxCfgFile::bufsize];
        std::vector<int> iv;
        std::vector<double> dv;
        std::vector<std::string> sv;
        // Most results are ignored on purpose: a random line may or may not hold the key, and
        // either answer is fine as long as the call returns and stays in bounds.
        cfg.getIntVal(line, "mass", i);
        cfg.getRealVal(line, "mass", d);
        cfg.getBoolVal(line, "name", b);
        if (cfg.getStringVal(line, "name", s)) {
            EXPECT_LT(std::strlen(s), sizeof s);
        }
        cfg.getEndBlock(line);
        KbxCfgFile::isFirstWordKey(line, "mass");
        switch (lines % 4) {
        case 0: cfg.getIntArray(line, "position", iv); break;
        case 1: cfg.getRealArray(line, "position", dv); break;
        case 2:
            if (cfg.getStringArray(line, "position", sv)) {
                for (std::string const& e : sv) {
                    EXPECT_LT(e.size(), static_cast<size_t>(KbxCfgFile::bufsize));
                }
            }
            break;
        default: cfg.getStartBlock(line, "mass"); break;
        }
    }
    EXPECT_LT(lines, 100000) << "the reader does not come to an end";
    return lines;
}

}  // namespace

// Each round writes a fresh pair of files. Both draw from the same tokens, so the included file
// can itself name sub.cfg, and the reader has to end on such a circle too.
TEST(KbxRandomInput, ConfigurationReaderEndsOnAnyText) {
    vttest::TempDir dir;
    std::mt19937 gen(vttest::fuzzSeed(20261216));
    int const rounds = vttest::fuzzRounds(300);
    vttest::StderrCapture quiet;  // include and list messages
    for (int round = 0; round < rounds; ++round) {
        // Written before the reader opens top.cfg, so that an include of it finds this round's
        // text. Swapping the two writes would also change what a given seed produces.
        dir.write("sub.cfg", randomCfgText(gen));
        std::string const top = dir.write("top.cfg", randomCfgText(gen));
        KbxCfgFile cfg(top);
        drive(cfg);
        // Seeking a section on the same kind of text ends as well.
        cfg.rewind();
        cfg.findSection("sec");
        // Extreme buffers: null with size 0, then two bytes, room for one character and the
        // terminator. Nothing is asserted; the calls only have to return without a sanitizer
        // report.
        cfg.getLine(nullptr, 0);
        char tiny[2];
        cfg.getLine(tiny, 2);
    }
}

// A read that succeeds moves the position by exactly the width of its value and ends no further
// than the packet's end; a fixed-width read that fails leaves the position where it was.
TEST(KbxRandomInput, ByteBufferReadsStayInsideThePacket) {
    std::mt19937 gen(vttest::fuzzSeed(7));
    std::uniform_int_distribution<int> byte(0, 255);
    int const rounds = vttest::fuzzRounds(2000);
    for (int round = 0; round < rounds; ++round) {
        // Length 0 is included, where data() may be a null pointer.
        std::vector<unsigned char> bytes(std::uniform_int_distribution<int>(0, 40)(gen));
        for (unsigned char& c : bytes) c = static_cast<unsigned char>(byte(gen));
        KbxDataBuf buf(bytes.data(), static_cast<int>(bytes.size()));
        // Positions outside the packet, including negative ones, read nothing.
        if (round % 5 == 0) buf.setPos(std::uniform_int_distribution<int>(-100, 100)(gen));
        // A successful read takes at least one byte, so on at most 40 bytes no fewer than 20 of
        // the 60 steps have to fail, which exercises the end of the packet in each round.
        for (int step = 0; step < 60; ++step) {
            int const before = buf.getPos();
            bool ok = false;
            int want = 0;
            bool isString = false;
            unsigned char u8;
            short i16;
            unsigned short u16;
            int i32;
            unsigned int u32;
            float f32;
            std::string s;
            switch (std::uniform_int_distribution<int>(0, 6)(gen)) {
            case 0: ok = buf.getUInt8(u8); want = 1; break;
            case 1: ok = buf.getInt16(i16); want = 2; break;
            case 2: ok = buf.getUInt16(u16); want = 2; break;
            case 3: ok = buf.getInt32(i32); want = 4; break;
            case 4: ok = buf.getUInt32(u32); want = 4; break;
            case 5: ok = buf.getFloat32(f32); want = 4; break;
            default:
                ok = buf.getString(s);
                isString = true;
                // The terminating zero is consumed but not delivered: reading "ab" moves the
                // position by 3.
                want = static_cast<int>(s.size()) + 1;
                // An unterminated string uses up the rest of the packet. The check is left out
                // when the read began outside it.
                if (!ok && before >= 0 && before <= buf.size()) {
                    EXPECT_EQ(buf.getPos(), buf.size());
                }
                break;
            }
            if (ok) {
                EXPECT_EQ(buf.getPos(), before + want);
                EXPECT_LE(buf.getPos(), buf.size());
            } else if (!isString) {
                // With 2 bytes left, a failed getInt32 must not consume them, so that a getInt16
                // could still follow.
                EXPECT_EQ(buf.getPos(), before);
            }
        }
    }
}

TEST(KbxRandomInput, UrlDecodingAndSplittingOfAnyText) {
    std::mt19937 gen(vttest::fuzzSeed(11));
    // Heavy in what the decoder treats specially: escapes with valid and invalid hex digits,
    // escapes cut off by the end of the text, plus signs, and bytes above 127, which are negative
    // where char is signed.
    char const alphabet[] = "%+ab09fFgG/.,; \t\x80\xff";
    int const rounds = vttest::fuzzRounds(5000);
    for (int round = 0; round < rounds; ++round) {
        std::string text;
        int const n = std::uniform_int_distribution<int>(0, 30)(gen);
        // sizeof counts the terminator and the distribution includes its upper bound, hence the 2
        // taken off: of 19 bytes, indices 0 to 17 are drawn.
        for (int i = 0; i < n; ++i)
            text += alphabet[std::uniform_int_distribution<int>(0, sizeof alphabet - 2)(gen)];
        std::string decoded;
        Kbx::urlDecode(text, decoded);
        // Decoding may only shorten: a valid escape such as "%ab" turns three characters into one.
        EXPECT_LE(decoded.size(), text.size());
        // Encoding then decoding gives the text back.
        std::string encoded, back;
        Kbx::urlEncode(text, encoded);
        Kbx::urlDecode(encoded, back);
        EXPECT_EQ(back, text);
        for (bool merge : {false, true}) {
            std::vector<std::string> tokens;
            int const count = Kbx::splitString(text, ",; ", tokens, merge);
            EXPECT_EQ(count, static_cast<int>(tokens.size()));
            // Holds for empty text as well, which n = 0 produces, and for text made of separators
            // alone, with merging on or off.
            EXPECT_GE(count, 1);
            size_t total = 0;
            for (std::string const& t : tokens) total += t.size();
            // Tokens are pieces of the text without its separators, so together they cannot be
            // longer than it.
            EXPECT_LE(total, text.size());
        }
    }
}
