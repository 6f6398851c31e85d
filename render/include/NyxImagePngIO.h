#pragma once
// PNG files through libpng. Every kind loads without overrunning the image:
// palette and grey expand to RGB_24 (RGBA_32 with alpha or a transparency
// chunk), 16-bit colour is cut to 8 bits, 16-bit grey without alpha loads as
// MONO_16; interlaced files are read whole. The first file row becomes the
// image's last. Library errors make the call fail.
//
// save() converts any format to RGB_24 and writes 8-bit RGB, not interlaced.

#include <cstdio>
#include <vector>

#include "NyxImageIO.h"

class NyxImagePngIO : public NyxImageIO {
public:
    explicit NyxImagePngIO(char const* filename);
    ~NyxImagePngIO() override;

    bool load(NyxImage& image) override;
    bool save(NyxImage const& image) override;
    // Reads the info and sets up the transformations (expects open(READ)).
    bool readHeader(NyxImage& image) override;
    bool open(OpenMode mode) override;
    // Always true.
    bool close() override;

private:
    bool readHeaderUnguarded(NyxImage& image);

    FILE* file_ = nullptr;
    // Row table of a load; a member, so that a library error jumping back
    // finds it as it was left.
    std::vector<unsigned char*> rows_;
    void* png_read_ = nullptr;
    void* png_read_info_ = nullptr;
    void* png_write_ = nullptr;
    void* png_write_info_ = nullptr;
};
