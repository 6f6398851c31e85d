// Random and garbled input for the table and polygon readers, in binary and
// text form, from regular files and from streams of unknown length. Whatever
// the bytes, a read must end, stay within what the input holds and leave a
// consistent object. Fixed seeds; the sanitizer builds check the memory.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "AmxSimplePoly.h"
#include "AmxTab.h"
#include "TestSupport.h"

namespace {

void putLE(std::string& s, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void putDouble(std::string& s, double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    putLE(s, u, 8);
}

// A small valid block of the given kind, for mutation.
std::string validTab1(std::mt19937& gen)
{
    std::string s;
    int const n = std::uniform_int_distribution<int>(0, 5)(gen);
    putLE(s, static_cast<uint32_t>(n), 4);
    for (int i = 0; i < n; ++i) {
        putDouble(s, i);
        putDouble(s, 2.0 * i);
    }
    return s;
}

std::string validTab2(std::mt19937& gen)
{
    std::string s;
    int const m = std::uniform_int_distribution<int>(0, 4)(gen);
    putLE(s, static_cast<uint32_t>(m), 4);
    for (int i = 0; i < m; ++i) {
        putDouble(s, i);
        s += validTab1(gen);
    }
    return s;
}

std::string validPoly(std::mt19937& gen)
{
    std::string s;
    int const rings = std::uniform_int_distribution<int>(0, 3)(gen);
    bool const doubles = gen() & 1;
    putLE(s, static_cast<uint32_t>(rings), 2);
    putLE(s, doubles ? 1 : 0, 2);
    for (int r = 0; r < rings; ++r) {
        int const n = std::uniform_int_distribution<int>(0, 4)(gen);
        putLE(s, static_cast<uint32_t>(n), 2);
        for (int i = 0; i < 3 * n; ++i) {
            if (doubles) {
                putDouble(s, i);
            } else {
                float f = static_cast<float>(i);
                uint32_t u;
                std::memcpy(&u, &f, 4);
                putLE(s, u, 4);
            }
        }
    }
    return s;
}

// Flips, cuts, extends or replaces bytes of a valid block; counts are the
// usual victims, so the high bytes get large values often.
std::string mutate(std::string s, std::mt19937& gen)
{
    std::uniform_int_distribution<int> byte(0, 255);
    int const edits = std::uniform_int_distribution<int>(0, 4)(gen);
    for (int e = 0; e < edits; ++e) {
        int const what = std::uniform_int_distribution<int>(0, 3)(gen);
        if (what == 0 && !s.empty()) {
            s[std::uniform_int_distribution<size_t>(0, s.size() - 1)(gen)] =
                static_cast<char>(byte(gen));
        } else if (what == 1 && !s.empty()) {
            s.resize(std::uniform_int_distribution<size_t>(0, s.size() - 1)(gen));
        } else if (what == 2) {
            int const n = std::uniform_int_distribution<int>(1, 16)(gen);
            for (int i = 0; i < n; ++i)
                s.push_back(static_cast<char>(byte(gen)));
        } else if (!s.empty()) {
            s[std::uniform_int_distribution<size_t>(0, s.size() - 1)(gen)] = '\xff';
        }
    }
    return s;
}

// Reads the bytes once from a regular file and once from a memory stream.
template <class T>
void readBoth(vttest::TempDir const& dir, std::string bytes)
{
    {
        std::string const path = dir.write("in.bin", bytes);
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        T obj;
        obj.read(f);
        std::fclose(f);
    }
    if (!bytes.empty()) {
        FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
        ASSERT_NE(f, nullptr);
        T obj;
        obj.read(f);
        std::fclose(f);
    }
}

// Tables: on success the x and y columns (or rows) agree in length, and the
// read consumed no more rows than the bytes could hold.
void checkTab1(AmxTab1 const& t, size_t bytes)
{
    EXPECT_EQ(t.x_.size(), t.y_.size());
    EXPECT_LE(t.x_.size() * 16, bytes);
    t.eval(0.5);
}

void checkTab2(AmxTab2 const& t, size_t bytes)
{
    EXPECT_EQ(t.x_.size(), t.rows_.size());
    EXPECT_LE(t.x_.size() * 12, bytes);
    t.eval(0.5, 0.5);
}

}  // namespace

TEST(AmxRandomInput, BinaryBlocksOfAnyContent)
{
    vttest::TempDir dir;
    std::mt19937 gen(vttest::fuzzSeed(20261216));
    int const rounds = vttest::fuzzRounds(150);
    vttest::StderrCapture quiet;  // the readers' refusals
    for (int round = 0; round < rounds; ++round) {
        std::string const t1 = mutate(validTab1(gen), gen);
        std::string const t2 = mutate(validTab2(gen), gen);
        std::string const poly = mutate(validPoly(gen), gen);

        std::string const p1 = dir.write("t1.bin", t1);
        FILE* f = std::fopen(p1.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        AmxTab1 tab1;
        if (tab1.read(f))
            checkTab1(tab1, t1.size());
        std::fclose(f);

        std::string const p2 = dir.write("t2.bin", t2);
        f = std::fopen(p2.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        AmxTab2 tab2;
        if (tab2.read(f))
            checkTab2(tab2, t2.size());
        std::fclose(f);

        readBoth<AmxTab1>(dir, t1);
        readBoth<AmxTab2>(dir, t2);
        readBoth<AmxSimplePoly>(dir, poly);
        readBoth<AmxSimplePoly>(dir, t2);  // another format's bytes
    }
}

TEST(AmxRandomInput, TextOfAnyContent)
{
    std::mt19937 gen(vttest::fuzzSeed(5));
    char const* const tokens[] = {"0",  "1",    "2",          "3",  "-1", " ",   "\n",
                                  "\t", "1.5",  "1e308",      "-",  "x",  "nan", "inf",
                                  "9",  "1e-9", "2147483647", "99999999999"};
    int const rounds = vttest::fuzzRounds(5000);
    vttest::StderrCapture quiet;
    for (int round = 0; round < rounds; ++round) {
        std::string text;
        int const n = std::uniform_int_distribution<int>(0, 40)(gen);
        for (int i = 0; i < n; ++i)
            text += tokens[std::uniform_int_distribution<size_t>(0, std::size(tokens) - 1)(gen)];
        {
            std::istringstream in(text);
            AmxTab1 t;
            in >> t;
            EXPECT_EQ(t.x_.size(), t.y_.size());
            t.eval(1.0);
        }
        {
            std::istringstream in(text);
            AmxTab2 t;
            in >> t;
            EXPECT_EQ(t.x_.size(), t.rows_.size());
            t.eval(1.0, 1.0);
        }
        {
            std::istringstream in(text);
            AmxSimplePoly p;
            in >> p;
            p.pointInside(AmxPoint2d(0.5, 0.5));
            p.sortRings();
            p.calcConvHull();
        }
    }
}
