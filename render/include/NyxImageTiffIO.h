#pragma once
// TIFF files through libtiff. Anything libtiff's RGBA interface reads loads
// as RGBA_32, bottom row first.
//
// Written: one row per strip, no compression, the image's last row first:
// 8-bit RGB, RGBA (unassociated alpha) and grey (with alpha), 16- and 32-bit
// grey (signed formats as signed samples), 32-bit float grey and RGB.
// RGB_16, RGBA_16 and the block formats are converted to RGB_24 or RGBA_32.

#include <cstdint>

#include "NyxImageIO.h"

class NyxImageTiffIO : public NyxImageIO {
public:
    explicit NyxImageTiffIO(char const* filename);
    ~NyxImageTiffIO() override;

    bool load(NyxImage& image) override;
    bool save(NyxImage const& image) override;
    bool readHeader(NyxImage& image) override;
    bool open(OpenMode mode) override;
    bool close() override;

private:
    // Whether every strip or tile lies inside the file and their bytes could
    // hold the samples they decode to; false with a line on standard error.
    bool dataInFile(std::uint32_t w, std::uint32_t h);

    void* tiff_ = nullptr;
};
