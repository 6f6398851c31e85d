#pragma once
// Counts the requests made to the C allocator (malloc, calloc, realloc and
// the aligned ones) by the whole program while a watch is alive: operator
// new and the C libraries (libjpeg, libpng, libtiff, OpenJPEG, zlib) alike.
// A request is counted whether or not it is granted, so a reader that asks
// for gigabytes is seen even where the machine would grant them.
//
//   vttest::AllocationWatch watch;
//   reader.load(image);
//   EXPECT_LE(watch.total(), 16u << 20);
//
// Under the sanitizers, which own the allocator, nothing is counted and
// available() is false.

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
int vt_alloc_available(void);
void vt_alloc_begin(void);
void vt_alloc_end(void);
std::size_t vt_alloc_largest(void);
std::size_t vt_alloc_total(void);
}

namespace vttest {

class AllocationWatch {
public:
    static bool available() { return vt_alloc_available() != 0; }

    // Starts counting from zero; watches do not nest.
    AllocationWatch() { vt_alloc_begin(); }
    ~AllocationWatch() { vt_alloc_end(); }
    AllocationWatch(AllocationWatch const&) = delete;
    AllocationWatch& operator=(AllocationWatch const&) = delete;

    // The largest single request, and the sum of all requests, so far.
    std::size_t largest() const { return vt_alloc_largest(); }
    std::size_t total() const { return vt_alloc_total(); }
};

// The costliest of the files made from bytes by writing a huge count over
// each byte offset in turn (a 32-bit 0x7FFFFFFF, a 16-bit 0xFFFF and a
// 32-bit 0x40000000, little-endian): wherever a reader takes a count, some
// such file announces a huge content there. load(file_bytes) reads one;
// total is the sum it asked of the allocator, 0 where nothing is counted.
struct Costliest {
    std::size_t total = 0;
    std::size_t offset = 0;
    std::uint32_t value = 0;
};

template <class Load>
Costliest costliestHugeCount(std::string const& bytes, Load&& load) {
    Costliest worst;
    for (std::uint32_t value : {0x7FFFFFFFu, 0xFFFFu, 0x40000000u}) {
        int const width = value == 0xFFFFu ? 2 : 4;
        for (std::size_t at = 0; at + width <= bytes.size(); ++at) {
            std::string damaged = bytes;
            for (int i = 0; i < width; ++i) damaged[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
            std::size_t total = 0;
            {
                AllocationWatch watch;
                load(damaged);
                total = watch.total();
            }
            if (total > worst.total) worst = {total, at, value};
        }
    }
    return worst;
}

}  // namespace vttest
