/*
 * Checks the lookup tables AmxTab1 (y over x) and AmxTab2 (a row of AmxTab1 for each x):
 * interpolation, sorting, and the binary and text forms. A lookup searches from a remembered
 * segment, held either in the table's own index_ or in a hint that the caller passes in. Much of
 * the testing shows that this memory affects speed and not results, by comparing with reference(),
 * which remembers nothing. Binary blocks are built by hand and read both from a file and from a
 * memory stream, because the size is known beforehand only for the file. A refused binary read
 * leaves the table unchanged, whereas a refused text read may keep the rows it completed.
 */
#include "AmxTab.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Rows stay in the order given and are not sorted, which the sorting and text tests rely on. For
// lookups the caller has to list them by rising x.
AmxTab1 table(std::vector<std::pair<double, double>> const& rows)
{
    AmxTab1 t;
    for (auto const& [x, y] : rows)
        t.append(x, y);
    return t;
}

// Reference lookup without any cache: clamp, else interpolate in the first
// segment that holds x.
double reference(AmxTab1 const& t, double x)
{
    // Needs at least one row and rising x. Once both clamps are passed, a numeric x lies strictly
    // between the first and last row, so there are two rows or more and the search below ends
    // before it runs off the table.
    size_t const n = t.x_.size();
    if (x <= t.x_[0])
        return t.y_[0];
    if (x >= t.x_[n - 1])
        return t.y_[n - 1];
    size_t i = 1;
    while (x > t.x_[i])
        ++i;
    // Some tests compare this result bit for bit, so the order of the operations matters: divide
    // first, then multiply by the difference in y. A rearranged formula could round differently in
    // the last digit.
    return t.y_[i - 1] + (x - t.x_[i - 1]) / (t.x_[i] - t.x_[i - 1]) * (t.y_[i] - t.y_[i - 1]);
}

void putLE(std::string& s, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The cast keeps the two's complement bits of a negative count: -1 is written as FF FF FF FF.
void putInt(std::string& s, int32_t v) { putLE(s, static_cast<uint32_t>(v), 4); }
void putDouble(std::string& s, double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    putLE(s, u, 8);
}

// Unlike ==, this accepts a NaN with the same bits as equal and tells 0.0 from -0.0.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Runs a binary read of the given bytes from a regular file.
template <class Tab>
int readFrom(vttest::TempDir const& dir, std::string const& content, Tab& tab)
{
    std::string const path = dir.write("block.bin", content);
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    int const r = tab.read(f);
    std::fclose(f);
    return r;
}

// Same from a stream whose size is not known in advance.
template <class Tab>
int readFromMemory(std::string content, Tab& tab)
{
    // The stream works directly on the characters of content. Taking content by value gives this
    // call a writable buffer of its own, which lives until after the fclose().
    FILE* f = fmemopen(content.data(), content.size(), "rb");
    EXPECT_NE(f, nullptr);
    int const r = tab.read(f);
    std::fclose(f);
    return r;
}

// ---------------------------------------------------------------------------

TEST(AmxTab1, EvalClampsAtTheEnds)
{
    AmxTab1 const t = table({{0, 0}, {10, 100}});
    struct Case {
        double x, y;
    } const cases[] = {{-5, 0}, {5, 50}, {10, 100}, {15, 100}, {0, 0}, {-1e300, 0}, {1e300, 100}};
    for (auto const& c : cases) {
        EXPECT_EQ(t.eval(c.x), c.y) << c.x;
        // index_ names the upper row of the current segment, so a table of two rows has 1 as its
        // sole valid value, also after an argument beyond either end.
        EXPECT_EQ(t.index_, 1);
    }
    // NaN must come out again and not be caught by one of the clamps.
    EXPECT_TRUE(std::isnan(t.eval(std::nan(""))));
}

TEST(AmxTab1, EvalWalksFromTheCachedSegment)
{
    // The table is const, yet index_ moves during eval(). Threads must therefore not call this
    // form of eval() on one shared table; they need the form with a hint.
    AmxTab1 const t = table({{0, 0}, {1, 1}, {2, 4}});
    // 1.5 lies halfway between (1, 1) and (2, 4), so the result is 1 + 0.5 * 3 = 2.5 and the upper
    // row is 2.
    EXPECT_EQ(t.eval(1.5), 2.5);
    EXPECT_EQ(t.index_, 2);
    EXPECT_EQ(t.eval(0.5), 0.5);
    EXPECT_EQ(t.index_, 1);
    EXPECT_EQ(t.eval(7.0), 4.0);
    EXPECT_EQ(t.index_, 2);
    EXPECT_EQ(t.eval(-7.0), 0.0);
    EXPECT_EQ(t.index_, 1);
    EXPECT_EQ(t.eval(1.0), 1.0) << "a row's own x gives its y";

    // Any order of arguments gives what a fresh search gives.
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> step(0.1, 3.0), val(-50, 50), arg(-20, 320);
    AmxTab1 big;
    double x = 0;
    for (int i = 0; i < 200; ++i) {
        big.append(x, val(gen));
        x += step(gen);
    }
    for (int i = 0; i < 5000; ++i) {
        // Odd i jump to a random place, which may lie outside the table. Even i climb from 0 to
        // 0.98 * x in steps of 0.02 * x and start over, so the cached segment is sometimes close
        // and sometimes far off, on either side.
        double const a = i % 2 ? arg(gen) : x * (i % 100) / 100.0;  // jumps and sweeps
        EXPECT_NEAR(big.eval(a), reference(big, a), 1e-12) << a;
        // Interpolation uses the rows index_ - 1 and index_, so both must exist after every
        // lookup.
        ASSERT_GE(big.index_, 1);
        ASSERT_LE(big.index_, big.size() - 1);
    }
    for (int i = 0; i < 200; ++i)
        EXPECT_NEAR(big.eval(big.x_[static_cast<size_t>(i)]), big.y_[static_cast<size_t>(i)], 1e-12);
}

TEST(AmxTab1, EvalOnDegenerateTables)
{
    AmxTab1 t;
    // No rows give 0, and a single row gives its y everywhere.
    EXPECT_EQ(t.eval(3.0), 0.0);
    t.append(2.0, 7.0);
    EXPECT_EQ(t.eval(-3.0), 7.0);
    EXPECT_EQ(t.eval(3.0), 7.0);

    // A cache left beyond the rows by a shrink does not read past them.
    AmxTab1 s = table({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    EXPECT_EQ(s.eval(3.5), 3.5);
    EXPECT_EQ(s.index_, 4);
    // Rows 0 and 1 remain, while the lookup before had left the cache at row 4.
    s.resize(2);
    EXPECT_EQ(s.eval(0.5), 0.5);
    // y_ still holds {0, 1}, so 5.0 is halfway and gives 0.5. Since x_ and index_ are open to
    // direct assignment, eval() has to bring the index into range itself, from above as well as
    // from below.
    s.x_ = {0, 10};  // filled by assignment, cache out of range
    s.index_ = 9;
    EXPECT_EQ(s.eval(5.0), 0.5);
    s.index_ = -3;
    EXPECT_EQ(s.eval(5.0), 0.5);

    // Two rows at the same x: a step, not a division by zero.
    AmxTab1 const step = table({{0, 0}, {1, 0}, {1, 5}, {2, 5}});
    // Between the two rows at x = 1 the width is zero, and 0 / 0 would give NaN. At 1.0 itself a
    // finite value is all that is asked for; on both sides of the step the value is fixed below.
    for (double a : {0.5, 1.0, 1.5})
        EXPECT_TRUE(std::isfinite(step.eval(a))) << a;
    EXPECT_EQ(step.eval(0.5), 0.0);
    EXPECT_EQ(step.eval(1.5), 5.0);
}

TEST(AmxTab1, ResizeAndSort)
{
    // In each row y is 10 * x, so a sort that moved x without its y would show up.
    AmxTab1 t = table({{3, 30}, {1, 10}, {2, 20}, {-1, -10}});
    t.index_ = 2;
    t.sortTable();
    EXPECT_EQ(t.x_, (std::vector<double>{-1, 1, 2, 3}));
    EXPECT_EQ(t.y_, (std::vector<double>{-10, 10, 20, 30}));
    EXPECT_EQ(t.index_, 2);

    // Growing from 4 to 6 adds rows with zero in both columns. Shrinking cuts from the end, and a
    // negative size counts as zero.
    t.resize(6);
    EXPECT_EQ(t.size(), 6);
    EXPECT_EQ(t.x_[5], 0.0);
    EXPECT_EQ(t.y_[4], 0.0);
    t.resize(1);
    EXPECT_EQ(t.x_, std::vector<double>{-1});
    t.resize(-4);
    EXPECT_EQ(t.size(), 0);

    // Arguments that are not numbers end up last instead of upsetting the
    // sort.
    AmxTab1 n;
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < 500; ++i)
        n.append(i % 7 == 0 ? std::nan("") : u(gen), i);
    n.sortTable();
    ASSERT_EQ(n.size(), 500);
    int nans = 0;
    for (int i = 0; i < 500; ++i) {
        if (std::isnan(n.x_[static_cast<size_t>(i)])) {
            ++nans;
        } else {
            EXPECT_EQ(nans, 0) << "number after a NaN at " << i;
            if (i > 0) {
                EXPECT_LE(n.x_[static_cast<size_t>(i - 1)], n.x_[static_cast<size_t>(i)]);
            }
        }
    }
    EXPECT_EQ(nans, 72);
}

TEST(AmxTab2, EvalInterpolatesRowsAndExtrapolatesBeyondThem)
{
    // The row at 0 is 0 throughout and the row at 1 is 1 throughout, so the result must equal the
    // first argument for whatever b, outside the rows too.
    AmxTab2 t;
    t.append(0.0, table({{-1, 0}, {1, 0}}));
    t.append(1.0, table({{-1, 1}, {1, 1}}));
    for (double b : {-1.0, -0.3, 0.0, 0.9}) {
        EXPECT_DOUBLE_EQ(t.eval(2, b), 2.0) << b;
        EXPECT_DOUBLE_EQ(t.eval(-1, b), -1.0) << b;
        EXPECT_DOUBLE_EQ(t.eval(0.25, b), 0.25) << b;
    }

    // Three rows with different shapes; b is clamped inside each row.
    AmxTab2 u;
    u.append(0.0, table({{0, 0}, {10, 10}}));
    u.append(2.0, table({{0, 4}, {10, 4}}));
    u.append(4.0, table({{0, 0}, {5, 10}, {10, 0}}));
    // Beyond the rows the line through the two nearest ones goes on: at b = 5 the last two give 4
    // and 10, so a = 6 gives 10 + 6 = 16. The argument b is clamped instead: (1, 50) averages the
    // end values 10 and 4 to 7.
    struct Case {
        double a, b, want;
    } const cases[] = {
        {0, 5, 5},     {1, 5, 4.5},  {2, 5, 4},    {3, 5, 7},  {4, 5, 10},  // along a
        {6, 5, 16},    {-2, 5, 6},                                         // beyond the rows
        {1, 50, 7},    {1, -50, 2},                                        // b held at the row ends
        {3, 2.5, 4.5},
    };
    for (auto const& c : cases)
        EXPECT_DOUBLE_EQ(u.eval(c.a, c.b), c.want) << c.a << ", " << c.b;

    AmxTab2 one;
    one.append(5.0, table({{0, 1}, {1, 3}}));
    // One row offers no slope to extrapolate with, so a has no effect.
    for (double a : {-100.0, 5.0, 1e9})
        EXPECT_EQ(one.eval(a, 0.5), 2.0);

    EXPECT_EQ(AmxTab2().eval(1, 1), 0.0);
}

// Lookups with a hint of the caller's own give, bit for bit, what the
// table's own cached lookup gives, whatever the hint held before (stale,
// out of range, another user's), and leave the table untouched.
TEST(AmxTabHint, HintedLookupsMatchTheCachedOnesBitForBit)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> step(0.01, 0.2), val(-2, 2);
    auto randomRow = [&](double x0) {
        AmxTab1 r;
        double x = x0;
        for (int i = 0; i < 60; ++i) {
            r.append(x, val(gen));
            x += step(gen);
        }
        return r;
    };
    AmxTab2 tab;
    // The rows start at different x, from -5 to 0, and have random steps. A segment found in one
    // row is thus generally not the right one in its neighbour.
    for (double d : {-20.0, -10.0, -5.0, 0.0, 5.0, 10.0, 20.0, 30.0})
        tab.append(d, randomRow(-3.0 + 0.1 * d));
    // Cached lookups go through the copy, so the index_ values inside tab can be checked at the
    // end for having stayed put.
    AmxTab2 const copy = tab;

    std::uniform_real_distribution<double> da(-40, 40), db(-4, 10);
    // The inner rows have 60 points, with valid indices 1 to 59, and the outer table has 8 rows,
    // with valid indices 1 to 7. The list holds usable values as well as ones below and above both
    // ranges.
    int const starts[] = {-7, 0, 1, 3, 59, 60, 1000};
    AmxTab2::Hint walking;  // one user following a path
    for (int i = 0; i < 20000; ++i) {
        // Two of three values of a jump at random, partly beyond the rows at -20 and 30; the third
        // moves slowly from -10 towards 10. walking is kept from pass to pass and so meets both
        // patterns, while stale is built anew each time.
        double const a = i % 3 ? da(gen) : -10.0 + 0.001 * i;
        double const b = i % 5 ? db(gen) : -2.0 + 0.0004 * i;
        double const want = copy.eval(a, b);
        ASSERT_TRUE(sameBits(tab.eval(a, b, walking), want)) << a << ", " << b;
        int const s = starts[i % std::size(starts)];
        AmxTab2::Hint stale{s, s, s};
        ASSERT_TRUE(sameBits(tab.eval(a, b, stale), want)) << a << ", " << b << " from " << s;
        // A lookup also repairs the hint it was given, so that the next one starts from a valid
        // row.
        ASSERT_GE(walking.row, 1);
        ASSERT_LE(walking.row, tab.size() - 1);

        AmxTab1 const& row = copy.rows_[static_cast<size_t>(i % tab.size())];
        int h = s;
        ASSERT_TRUE(sameBits(row.eval(b, h), reference(row, b))) << b;
        ASSERT_GE(h, 1);
        ASSERT_LE(h, row.size() - 1);
    }
    // Only the hints moved: the tables' own caches are where they were.
    for (size_t r = 0; r < tab.rows_.size(); ++r)
        EXPECT_EQ(tab.rows_[r].index_, 1) << r;

    // The edges: at or below the first row, beyond the last, not a number,
    // one row, no rows.
    AmxTab2::Hint h;
    // -20 and 30 are the x of the first and last row. For the NaN argument another NaN is good
    // enough, since its bits need not agree.
    for (double a : {-20.0, -1e300, 30.0, 1e300, std::nan("")}) {
        double const want = copy.eval(a, 0.3);
        double const got = tab.eval(a, 0.3, h);
        EXPECT_TRUE(sameBits(got, want) || (std::isnan(got) && std::isnan(want))) << a;
    }
    AmxTab2 one;
    // h still carries the position from the table of eight rows. Tables with one row or none must
    // cope with it without reaching for a second row.
    one.append(5.0, table({{0, 1}, {1, 3}}));
    EXPECT_EQ(one.eval(-100.0, 0.5, h), 2.0);
    EXPECT_EQ(AmxTab2().eval(1, 1, h), 0.0);
    AmxTab1 single = table({{2, 7}});
    int hint = 5;
    EXPECT_EQ(single.eval(-3.0, hint), 7.0);
}

// Tables of the same arguments share one search.
TEST(AmxTabHint, OneSearchServesTablesOfTheSameArguments)
{
    AmxTab1 const lift = table({{0, 0}, {1, 1}, {2, 4}, {3, 9}});
    AmxTab1 const moment = table({{0, 5}, {1, -1}, {2, 0}, {3, 2}});
    int hint = 1;
    for (double x : {-1.0, 0.0, 0.5, 1.0, 2.9, 3.0, 4.0, 1.5}) {
        // The index suits both tables because their x columns are identical; with differing
        // columns it could name the wrong segment. valueAt() has to clamp as eval() does, since
        // -1.0 and 4.0 lie outside the rows.
        int const i = lift.segment(x, hint);
        EXPECT_TRUE(sameBits(lift.valueAt(i, x), lift.eval(x))) << x;
        EXPECT_TRUE(sameBits(moment.valueAt(i, x), moment.eval(x))) << x;
    }
}

// Threads reading one table, each with its own hint, write nothing (run
// under ThreadSanitizer, a write would be a reported race).
TEST(AmxTabHint, ThreadsShareATableByTheirOwnHints)
{
    AmxTab2 tab;
    for (double d : {0.0, 1.0, 2.0})
        tab.append(d, table({{0, d}, {1, d + 1}, {2, d + 4}}));
    AmxTab2 const& shared = tab;
    // Each thread adds to its own element, so the sums need no lock. They are read after the joins
    // below.
    double sums[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, because the loop goes on changing it while the thread runs.
        threads.emplace_back([&shared, &sums, t] {
            AmxTab2::Hint h;
            for (int i = 0; i < 20000; ++i)
                sums[t] += shared.eval(0.0001 * ((i * (t + 1)) % 20000), 0.0001 * (i % 20000), h);
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 1; t < 4; ++t)
        EXPECT_GT(sums[t], 0.0);
}

TEST(AmxTabBinary, RoundTripIsBitExactAndLaidOutAsDocumented)
{
    // Values that careless handling would alter: a signed zero, the smallest subnormal, an
    // infinity and a NaN. The y column takes them in reverse order.
    double const specials[] = {0.0, -0.0, 1.0 / 3.0, std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::max(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), -123456.789e-200};
    AmxTab1 a;
    for (size_t i = 0; i < std::size(specials); ++i)
        a.append(specials[i], specials[std::size(specials) - 1 - i]);
    std::mt19937_64 gen(9);
    for (int i = 0; i < 5000; ++i) {  // more than one write chunk
        uint64_t bx = gen(), by = gen();
        double x, y;
        std::memcpy(&x, &bx, 8);
        std::memcpy(&y, &by, 8);
        a.append(x, y);
    }

    vttest::TempDir dir;
    std::string const path = dir.file("t1.bin");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(a.write(f), 1);
    ASSERT_EQ(std::fclose(f), 0);

    // A 32-bit count comes first, then x and y row by row, although the table holds them in two
    // separate vectors. The 5008 rows make 4 + 5008 * 16 = 80132 bytes.
    std::string want;
    putInt(want, a.size());
    for (int i = 0; i < a.size(); ++i) {
        putDouble(want, a.x_[static_cast<size_t>(i)]);
        putDouble(want, a.y_[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(vttest::readFile(path), want);

    // The table starts with a row of its own, and the equal sizes afterwards show that read()
    // replaces rows and does not append.
    AmxTab1 b = table({{1, 1}});
    EXPECT_EQ(readFrom(dir, want, b), 1);
    ASSERT_EQ(b.size(), a.size());
    for (int i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(sameBits(a.x_[static_cast<size_t>(i)], b.x_[static_cast<size_t>(i)])) << i;
        ASSERT_TRUE(sameBits(a.y_[static_cast<size_t>(i)], b.y_[static_cast<size_t>(i)])) << i;
    }
    AmxTab1 c;
    EXPECT_EQ(readFromMemory(want, c), 1);
    EXPECT_EQ(c.size(), a.size());

    // AmxTab2: count, then each row's x followed by its AmxTab1 block.
    AmxTab2 t2;
    t2.append(-0.5, table({{0, 1}, {2, 3}}));
    // An inner table may be empty; its block is then a count of 0 with no pairs behind it.
    t2.append(0.0, AmxTab1());
    t2.append(7.25, table({{specials[2], specials[6]}}));
    std::string const p2 = dir.file("t2.bin");
    f = std::fopen(p2.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(t2.write(f), 1);
    ASSERT_EQ(std::fclose(f), 0);
    std::string want2;
    putInt(want2, 3);
    putDouble(want2, -0.5);
    putInt(want2, 2);
    for (double d : {0.0, 1.0, 2.0, 3.0})
        putDouble(want2, d);
    putDouble(want2, 0.0);
    putInt(want2, 0);
    putDouble(want2, 7.25);
    putInt(want2, 1);
    putDouble(want2, specials[2]);
    putDouble(want2, specials[6]);
    EXPECT_EQ(vttest::readFile(p2), want2);

    AmxTab2 back;
    EXPECT_EQ(readFrom(dir, want2, back), 1);
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back.x_, t2.x_);
    EXPECT_EQ(back.rows_[0].y_, (std::vector<double>{1, 3}));
    EXPECT_EQ(back.rows_[1].size(), 0);
    EXPECT_TRUE(sameBits(back.rows_[2].y_[0], specials[6]));
}

TEST(AmxTabBinary, BadBlocksAreRefused)
{
    // One good block holds the rows (0, 1) and (10, 11) in 4 + 32 = 36 bytes. The other puts a
    // count and an outer x in front of it, 48 bytes in all.
    std::string good1;
    putInt(good1, 2);
    for (double d : {0.0, 1.0, 10.0, 11.0})
        putDouble(good1, d);
    std::string good2;
    putInt(good2, 1);
    putDouble(good2, 3.0);
    good2 += good1;

    std::string huge1, neg1, huge2, neg2, hugeInner, partialX;
    putInt(huge1, 0x7FFFFFFF);
    putDouble(huge1, 1.0);
    putDouble(huge1, 2.0);
    putInt(neg1, -1);
    putInt(huge2, 0x7FFFFFFF);
    putDouble(huge2, 1.0);
    putInt(huge2, 0);
    putInt(neg2, -5);
    putInt(hugeInner, 1);
    putDouble(hugeInner, 1.0);
    // 2^30 rows of 16 bytes are 2^34 bytes, which wraps to 0 in 32-bit arithmetic and would then
    // seem to fit. The size check needs a wider type.
    putInt(hugeInner, 0x40000000);
    partialX = good1.substr(0, good1.size() - 16);  // two rows announced, one present

    // The cuts fall at different stages: 3 bytes end inside the count, 9 bytes end inside the
    // row's x, and taking 8 bytes off the end loses the last y.
    struct Case {
        char const* what;
        int kind;  // 1: AmxTab1, 2: AmxTab2
        std::string block;
    } const cases[] = {
        {"empty file", 1, ""},
        {"count cut short", 1, good1.substr(0, 3)},
        {"last value cut short", 1, good1.substr(0, good1.size() - 1)},
        {"count beyond the file", 1, huge1},
        {"negative count", 1, neg1},
        {"rows missing", 1, partialX},
        {"empty file", 2, ""},
        {"row x cut short", 2, good2.substr(0, 9)},
        {"row block cut short", 2, good2.substr(0, good2.size() - 8)},
        {"row count beyond the file", 2, huge2},
        {"negative row count", 2, neg2},
        {"inner count beyond the file", 2, hugeInner},
    };
    vttest::TempDir dir;
    for (auto const& c : cases) {
        for (bool memory : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (memory ? " (stream of unknown size)" : " (file)"));
            vttest::StderrCapture err;
            int r;
            if (c.kind == 1) {
                // These rows are the witness: a read that fails halfway must not have cleared or
                // overwritten them, so new rows may enter the table only once the whole block is
                // in.
                AmxTab1 t = table({{5, 6}, {7, 8}});
                r = memory ? readFromMemory(c.block, t) : readFrom(dir, c.block, t);
                EXPECT_EQ(t.x_, (std::vector<double>{5, 7})) << "the table stays as it was";
            } else {
                AmxTab2 t;
                t.append(9.0, table({{5, 6}}));
                r = memory ? readFromMemory(c.block, t) : readFrom(dir, c.block, t);
                ASSERT_EQ(t.size(), 1);
                EXPECT_EQ(t.x_[0], 9.0);
            }
            EXPECT_EQ(r, 0);
            EXPECT_NE(err.text().find("[warning]"), std::string::npos) << err.text();
        }
    }

    // The good blocks themselves are fine, with bytes after them left alone.
    AmxTab1 t;
    EXPECT_EQ(readFrom(dir, good1 + "tail", t), 1);
    // 5 is halfway between the rows (0, 1) and (10, 11), hence 6; reading must have stopped before
    // "tail".
    EXPECT_EQ(t.eval(5.0), 6.0);
    AmxTab2 t2;
    EXPECT_EQ(readFromMemory(good2, t2), 1);
    EXPECT_EQ(t2.eval(3.0, 5.0), 6.0);
}

TEST(AmxTabBinary, WriteFailureIsReported)
{
    FILE* f = std::fopen("/dev/full", "wb");
    if (!f)
        GTEST_SKIP() << "no /dev/full";
    // Without a buffer the device refuses the bytes during write() itself. Blocks this small would
    // otherwise wait in the buffer, and the error would appear only at fclose(), too late for the
    // return value.
    std::setvbuf(f, nullptr, _IONBF, 0);
    vttest::StderrCapture err;
    EXPECT_EQ(table({{1, 2}, {3, 4}}).write(f), 0);
    AmxTab2 t2;
    t2.append(1.0, table({{1, 2}}));
    EXPECT_EQ(t2.write(f), 0);
    std::fclose(f);
    EXPECT_NE(err.text().find("could not write"), std::string::npos);
}

TEST(AmxTabText, WriteAndReadBack)
{
    std::ostringstream os;
    os << table({{0, 0}, {10, 100.5}, {-2.5, 1e-3}});
    EXPECT_EQ(os.str(), "3\n0 0\n10 100.5\n-2.5 0.001\n");

    AmxTab2 t2;
    t2.append(-1, table({{0, 1}, {2, 3}}));
    t2.append(4.5, table({{1, 1}}));
    std::ostringstream os2;
    os2 << t2;
    // Each row's x has a line of its own, followed by the inner table in the same form that
    // AmxTab1 uses by itself.
    EXPECT_EQ(os2.str(), "2\n-1\n2\n0 1\n2 3\n4.5\n1\n1 1\n");

    std::istringstream is(os2.str());
    AmxTab2 back;
    is >> back;
    EXPECT_FALSE(is.fail());
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back.x_, t2.x_);
    EXPECT_EQ(back.rows_[0].x_, t2.rows_[0].x_);
    EXPECT_EQ(back.rows_[0].y_, t2.rows_[0].y_);
    EXPECT_EQ(back.rows_[1].y_, t2.rows_[1].y_);

    // Any whitespace separates; full precision survives with a precise stream.
    std::istringstream loose("  3\t1 2\n\n 3\n4 5 6 ");
    AmxTab1 t;
    loose >> t;
    EXPECT_EQ(t.x_, (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(t.y_, (std::vector<double>{2, 4, 6}));
    std::stringstream precise;
    precise.precision(17);
    precise << table({{0.1, 1.0 / 3.0}});
    AmxTab1 p;
    precise >> p;
    EXPECT_EQ(p.y_[0], 1.0 / 3.0);

    std::istringstream zero("0");
    // The table begins with the two rows of t2, so size 0 shows that a valid count of zero clears
    // it.
    AmxTab2 cleared = t2;
    zero >> cleared;
    EXPECT_EQ(cleared.size(), 0);
}

TEST(AmxTabText, BadTextIsRefused)
{
    // An unreadable or negative count changes nothing. After a readable one the old rows are gone
    // and the complete new rows stay: "3 1 2 3 4 5" keeps (1, 2) and (3, 4) and drops the lone 5.
    // An AmxTab2 row whose inner table breaks off is dropped whole.
    struct Case {
        char const* text;
        int kind;
        int rows;        // rows afterwards; -1: unchanged
        bool logged;
    } const cases[] = {
        {"-2 1 2", 1, -1, true},
        {"x 1 2", 1, -1, true},
        {"", 1, -1, true},
        {"2147483647 1 2 3 4 5", 1, 2, true},  // rows as far as the text goes
        {"3 1 2 3 4 5", 1, 2, true},
        {"-1", 2, -1, true},
        {"3 0 1 1 1 2 1 1 1", 2, 2, true},
        {"1000000000 0 1 1 1", 2, 1, true},
        {"2 0 1 1 1 1 2 0 0 1", 2, 1, true},  // second row announces two pairs, has one
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        vttest::StderrCapture err;
        std::istringstream is(c.text);
        int rows;
        if (c.kind == 1) {
            AmxTab1 t = table({{5, 6}, {7, 8}, {9, 10}});
            is >> t;
            // Both kinds of table start with three rows, a number that none of the cases expects
            // from its text, so an unchanged table cannot be mistaken for a partly read one.
            rows = c.rows < 0 ? 3 : c.rows;
            EXPECT_EQ(t.size(), rows);
            if (c.rows < 0) {
                EXPECT_EQ(t.x_[2], 9.0);
            }
        } else {
            AmxTab2 t;
            for (int i = 0; i < 3; ++i)
                t.append(i, table({{5, 6}}));
            is >> t;
            rows = c.rows < 0 ? 3 : c.rows;
            EXPECT_EQ(t.size(), rows);
        }
        EXPECT_TRUE(is.fail());
        EXPECT_EQ(err.text().find("[warning]") != std::string::npos, c.logged) << err.text();
    }
}

}  // namespace
