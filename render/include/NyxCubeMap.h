#pragma once
// A cube map from six image files, read and uploaded lazily at its first
// apply like a 2-D texture. Its bytes are the sum of its faces.

#include <array>
#include <cstdint>

#include "KbxRef.h"
#include "NyxImage.h"
#include "NyxImageIO.h"
#include "NyxTexture.h"

class NyxCubeMap : public NyxTexture {
public:
    static constexpr std::uint32_t Type() { return 0x11021; }

    explicit NyxCubeMap(NyxTextureManager* manager = nullptr, NyxImage::Format format = NyxImage::RGBA_32);

    // Face in GL order +X, -X, +Y, -Y, +Z, -Z; every face is set before the
    // first apply. The map is read again at its next apply.
    void setFaceReader(int face, NyxImageIO* reader);
    NyxImageIO* getFaceReader(int face) const { return faces_[face].get(); }

    void apply(NyxTextureUnit& unit) override;
    bool prepare() override;

    NyxImage::Format format_;
    bool reload_pending_ = true;

private:
    // Reads the faces into a new texture object, left bound.
    void readAndUpload();

    std::array<KbxRef<NyxImageIO>, 6> faces_;
};
