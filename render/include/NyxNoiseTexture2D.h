#pragma once
// A 2-D texture of generated noise: an owned image whose channels are filled
// with octaves of lattice noise, uploaded at the next apply after a change.
//
//   NyxNoiseTexture2D noise(&manager, 1024, NyxImage::RGBA_32);
//   for (int c = 0; c < 4; ++c) noise.makeNoise(1, 4 << c, 1.0, c);

#include "NyxImage.h"
#include "NyxTexture.h"

class NyxNoiseTexture2D : public NyxTexture {
public:
    // Size n > 0 makes the image at once.
    NyxNoiseTexture2D(NyxTextureManager* manager = nullptr, int n = 0,
                      NyxImage::Format format = NyxImage::RGBA_32);

    // An n x n image of the format; its bytes are not cleared.
    void initImage(int n, NyxImage::Format format);
    // Fills one channel (formats of one byte per channel): octave o at
    // frequency x 2^o and amplitude / 2^o, the later octaves added modulo
    // 256. The frequency is 1 up to the image's sides.
    void makeNoise(int octaves, int frequency, double amplitude, int channel);
    void clearImage();
    NyxImage const& image() const { return image_; }

    void apply(NyxTextureUnit& unit) override;
    bool prepare() override;

    bool image_changed_ = false;

private:
    void dropIfChanged();
    void upload();

    NyxImage image_;
};
