#pragma once
// BMP files: 8-bit palette (grey or colour), 16-bit (X1R5G5B5, or 5-6-5 and
// 5-5-5 bit fields), 24-bit, 32-bit (BGRA, or bit fields) and the DXT1/DXT3
// "compressions". Rows are padded to 4 bytes; bottom-up and top-down files
// are read. A file beginning "MB" has its header read big-endian.
//
// Written: MONO_8 with a grey palette, RGB_16 as 5-6-5 bit fields, RGB_24,
// RGBA_32; first image row first (bottom-up).

#include <cstdint>
#include <cstdio>

#include "NyxImageIO.h"

class NyxImageBmpIO : public NyxImageIO {
public:
    explicit NyxImageBmpIO(char const* filename);
    ~NyxImageBmpIO() override;

    bool load(NyxImage& image) override;
    bool save(NyxImage const& image) override;
    bool readHeader(NyxImage& image) override;
    bool open(OpenMode mode) override;
    // True also with nothing open.
    bool close() override;

    bool isSwapped() const { return is_swapped_; }

protected:
    unsigned readByte(FILE* file);
    unsigned readShort(FILE* file);
    std::uint32_t readInt(FILE* file);

    FILE* file_ = nullptr;
    unsigned char palette_[256][4] = {};  // red, green, blue, reserved

    unsigned magic_ = 0;
    std::uint32_t file_size_ = 0;
    unsigned reserved1_ = 0, reserved2_ = 0;
    std::uint32_t offset_ = 0;
    std::uint32_t info_size_ = 0;
    std::int32_t width_ = 0, height_ = 0;
    unsigned planes_ = 0, bit_count_ = 0;
    std::uint32_t compression_ = 0;
    std::uint32_t image_size_ = 0;
    std::uint32_t x_resolution_ = 0, y_resolution_ = 0;
    std::uint32_t colors_used_ = 0, colors_important_ = 0;
    std::uint32_t masks_[4] = {};  // red, green, blue, alpha bit fields

    bool grey_palette_ = false;
    bool is_swapped_ = false;
    bool eof_ = false;  // a header read ran past the end of the file
};
