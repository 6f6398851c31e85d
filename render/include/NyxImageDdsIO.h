#pragma once
// DDS files of DXT1, DXT3 and DXT5 blocks with all their mip levels; names
// ending in ".gz" are one gzip stream. Uncompressed DDS pixel formats are
// recognised in the header but not loaded. load() inflates a whole gzip file
// in one go when it can, and streams it otherwise.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "NyxImageIO.h"

class NyxImageDdsIO : public NyxImageIO {
public:
    NyxImageDdsIO();
    explicit NyxImageDdsIO(char const* filename);
    ~NyxImageDdsIO() override;

    bool load(NyxImage& image) override;
    // DXT formats only; others are refused before the file is touched.
    bool save(NyxImage const& image) override;
    bool readHeader(NyxImage& image) override;
    bool open(OpenMode mode) override;
    // False with nothing open.
    bool close() override;

    // Elements little-endian in the file, through gzip when compressed. True
    // when all of them were moved.
    bool read(void* buffer, int size, int count);
    bool write(void const* buffer, int size, int count);

    bool isCompressed() const { return compressed_; }

    // The 128-byte header as laid out in the file.
    struct Header {
        char magic[4];
        std::uint32_t size;
        std::uint32_t flags;
        std::uint32_t height;
        std::uint32_t width;
        std::uint32_t pitch_or_linear_size;
        std::uint32_t depth;
        std::uint32_t mip_map_count;
        std::uint32_t reserved1[11];
        std::uint32_t pf_size;
        std::uint32_t pf_flags;
        char four_cc[4];
        std::uint32_t rgb_bit_count;
        std::uint32_t r_mask, g_mask, b_mask, a_mask;
        std::uint32_t caps1, caps2, caps3, caps4;
        std::uint32_t reserved2;
    };
    static_assert(sizeof(Header) == 128);

    Header const& header() const { return header_; }

protected:
    Header header_;
    bool compressed_ = false;
    // A gzip file inflated whole by load(), read from memory instead.
    std::unique_ptr<unsigned char[]> inflated_;
    std::size_t inflated_size_ = 0, inflated_pos_ = 0;
    FILE* file_ = nullptr;
    void* gz_file_ = nullptr;
};
