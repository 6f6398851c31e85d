#pragma once
// A 2-D texture, here as far as model files need it: the image reader of
// its file and the pixel format to upload in. Read and uploaded lazily on
// the drawing thread at its first apply.

#include <cstdint>

#include "KbxRef.h"
#include "NyxImage.h"
#include "NyxImageIO.h"
#include "NyxTexture.h"

class NyxTexture2D : public NyxTexture {
public:
    static constexpr std::uint32_t Type() { return 0x5021; }

    explicit NyxTexture2D(NyxTextureManager* manager = nullptr, NyxImage::Format format = NyxImage::RGBA_32);

    // Attaches the file's reader; the texture is read again at its next apply.
    void setImageReader(NyxImageIO* reader);
    NyxImageIO* getImageReader() const { return reader_.get(); }

    // Binds the texture on the active unit and records it in the unit.
    void apply(NyxTextureUnit& unit) override;

    // Format, the file's bare name, wraps, filters and anisotropy.
    bool save(NyxObjectIO& stream) const override;
    // Reads the same; the name is cut to a bare file name, read from the
    // working directory. False when the record is cut short.
    bool load(NyxObjectIO& stream) override;

    NyxImage::Format format_;
    bool reload_pending_ = true;

    // The text after the last '/' or '\': what a model file may name. Empty
    // for "." and "..", which name no file.
    static std::string bareFileName(std::string const& name);

private:
    KbxRef<NyxImageIO> reader_;
};
