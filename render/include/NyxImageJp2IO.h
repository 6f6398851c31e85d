#pragma once
// JPEG 2000 files (JP2 boxes or a bare codestream) through OpenJPEG. Files
// of three components of one size in RGB (or unnamed) colour load as RGB_24;
// components of another precision are scaled to 8 bits. The first decoded
// row becomes the image's last.
//
// save() writes a JP2 file from the image converted to RGB_24, losslessly
// unless the options say otherwise: blank-separated "rate=<fraction of the
// raw size>", "numrlvls=<resolution levels>", "mode=int|real".

#include <string>

#include "NyxImageIO.h"

class NyxImageJp2IO : public NyxImageIO {
public:
    NyxImageJp2IO();
    NyxImageJp2IO(char const* filename, char const* options);
    ~NyxImageJp2IO() override;

    bool load(NyxImage& image) override;
    bool save(NyxImage const& image) override;
    bool readHeader(NyxImage& image) override;
    bool open(OpenMode mode) override;
    bool close() override;
    void setOptions(char const* options) override;

    std::string const& options() const { return options_; }

private:
    // Whether the header's image, tiles and components could come from the
    // file's bytes; false with a line on standard error.
    bool announcedSizeFits();

    void* image_ = nullptr;   // opj_image_t
    void* stream_ = nullptr;  // opj_stream_t
    void* codec_ = nullptr;   // opj_codec_t
    std::string options_;
    bool writing_ = false;
};
