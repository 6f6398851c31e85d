// A count read from a file is checked against the bytes that follow before
// any memory is sized by it. A huge count followed by a few bytes would
// otherwise reserve gigabytes, which a machine with enough memory grants
// without a sound; so this program watches the largest single allocation
// through its own global operator new.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "AmxSimplePoly.h"
#include "AmxTab.h"
#include "TestSupport.h"

namespace {

std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};

void* allocate(std::size_t n) {
    if (g_watching.load(std::memory_order_relaxed)) {
        std::size_t seen = g_largest.load(std::memory_order_relaxed);
        while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
        }
    }
    void* p = std::malloc(n ? n : 1);
    if (!p) {
        std::fprintf(stderr, "operator new: %zu bytes not to be had\n", n);
        std::abort();
    }
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

void put(std::string& s, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void putDouble(std::string& s, double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    put(s, u, 8);
}

// The bytes as a regular file or as a pipe (no size to check against).
FILE* source(vttest::TempDir const& dir, std::string const& bytes, bool pipe_it) {
    if (!pipe_it) return std::fopen(dir.write("block.bin", bytes).c_str(), "rb");
    int fds[2];
    if (pipe(fds) != 0) return nullptr;
    bool const ok = write(fds[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fds[1]);
    if (!ok) {
        close(fds[0]);
        return nullptr;
    }
    return fdopen(fds[0], "rb");
}

// Largest single allocation of one read, and its result.
template <class T>
std::size_t largestAllocation(FILE* file, int& result) {
    T target;
    g_largest = 0;
    g_watching = true;
    result = target.read(file);
    g_watching = false;
    return g_largest;
}

TEST(AmxReadAllocation, HugeCountsAllocateNoMoreThanTheDataHolds) {
    std::string tab1;  // 2^31 - 1 rows announced, one present
    put(tab1, 0x7FFFFFFF, 4);
    putDouble(tab1, 1.0);
    putDouble(tab1, 2.0);
    std::string tab2;  // as many rows of tables
    put(tab2, 0x7FFFFFFF, 4);
    putDouble(tab2, 1.0);
    put(tab2, 0, 4);
    std::string inner;  // one row whose table announces 2^30 rows
    put(inner, 1, 4);
    putDouble(inner, 1.0);
    put(inner, 0x40000000, 4);
    std::string poly;  // 65535 rings, then one ring of 65535 points
    put(poly, 65535, 2);
    put(poly, 1, 2);
    put(poly, 65535, 2);
    putDouble(poly, 1.0);

    // A read in bounded chunks stays far below this.
    constexpr std::size_t limit = 1 << 20;
    vttest::TempDir dir;
    for (bool pipe_it : {false, true}) {
        SCOPED_TRACE(pipe_it ? "pipe" : "regular file");
        struct Case {
            char const* what;
            std::string const& bytes;
            int kind;
        } const cases[] = {{"table", tab1, 1}, {"table of tables", tab2, 2}, {"inner table", inner, 2},
                           {"polygon", poly, 3}};
        for (Case const& c : cases) {
            FILE* f = source(dir, c.bytes, pipe_it);
            ASSERT_TRUE(f) << c.what;
            vttest::StderrCapture quiet;
            int result = -1;
            std::size_t const largest = c.kind == 1   ? largestAllocation<AmxTab1>(f, result)
                                        : c.kind == 2 ? largestAllocation<AmxTab2>(f, result)
                                                      : largestAllocation<AmxSimplePoly>(f, result);
            std::fclose(f);
            EXPECT_EQ(result, 0) << c.what;
            EXPECT_LT(largest, limit) << c.what;
        }
    }
}

}  // namespace
