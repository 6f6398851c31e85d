#pragma once
// JPEG files through libjpeg. Grey files load as MONO_8, colour files (YCbCr
// or RGB) as RGB_24, the first file row as the image's last; CMYK files are
// refused. A corrupt or truncated file makes load() fail: libjpeg's fatal
// errors return here instead of ending the program.
//
// save() converts any format to RGB_24 and writes a baseline JPEG of
// quality_ with the image's last row first (so a frame-buffer grab is
// upright).

#include <cstdio>
#include <memory>

#include "NyxImageIO.h"

class NyxImageJpegIO : public NyxImageIO {
public:
    NyxImageJpegIO();
    explicit NyxImageJpegIO(char const* filename);
    ~NyxImageJpegIO() override;

    bool load(NyxImage& image) override;
    bool save(NyxImage const& image) override;
    // Reads the header and starts decompression (expects open(READ)).
    bool readHeader(NyxImage& image) override;
    bool open(OpenMode mode) override;
    bool close() override;

    int quality_ = 75;

    struct State;

private:
    bool readHeaderUnguarded(NyxImage& image);

    std::unique_ptr<State> state_;
    FILE* file_ = nullptr;
};
