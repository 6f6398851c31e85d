#pragma once
// TGA files: true colour of 24 and 32 bits and 8-bit grey, raw or
// run-length coded. The image-ID and colour-map fields are skipped and the
// origin bits honoured, so the first image row is the bottom of the picture.
// Colour-mapped files and other types are refused.
//
// Written: RGB_24 and RGBA_32 as type 2, MONO_8 as type 3, no run-length
// coding, bottom-left origin.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "NyxImageIO.h"

class NyxImageTgaIO : public NyxImageIO {
public:
    explicit NyxImageTgaIO(char const* filename);
    ~NyxImageTgaIO() override;

    bool load(NyxImage& image) override;
    bool save(NyxImage const& image) override;
    bool readHeader(NyxImage& image) override;
    bool open(OpenMode mode) override;
    // True also with nothing open.
    bool close() override;

protected:
    // One run-length packet from the packed bytes at `in` into the pixel
    // buffer at pos; false when the packed bytes or the buffer end first.
    bool getPacket(std::vector<unsigned char> const& packed, std::size_t& in, std::int64_t& pos, unsigned char* pixels);
    // One file pixel (blue, green, red (, alpha) or grey) stored at pos in
    // the image's order; pos advances by the pixel size.
    void putPacketTuples(unsigned char* pixels, unsigned char const* tuple, std::int64_t& pos);

    FILE* file_ = nullptr;

    unsigned id_length_ = 0;
    unsigned color_map_type_ = 0;
    unsigned image_type_ = 0;
    unsigned cmap_first_ = 0;
    unsigned cmap_length_ = 0;
    unsigned cmap_entry_size_ = 0;
    unsigned x_origin_ = 0, y_origin_ = 0;
    unsigned width_ = 0, height_ = 0;
    unsigned pixel_depth_ = 0;
    unsigned descriptor_ = 0;

    int bytes_per_pixel_ = 0;
    std::int64_t pixel_data_size_ = 0;
};
