/*
 * Fills one channel of a square image in memory with layered noise and shows it as a 2D texture.
 * Edits touch only the image and set image_changed_; the next apply() or prepare() then drops the
 * GL texture, and upload() makes a new one. Because the image stays in memory, an unloaded texture
 * can be sent again without computing the noise anew.
 */
#include "NyxNoiseTexture2D.h"

#include <GL/gl.h>

#include <cstdio>

#include "AmxNoise.h"
#include "NyxTextureUnit.h"

NyxNoiseTexture2D::NyxNoiseTexture2D(NyxTextureManager* manager, int n, NyxImage::Format format)
    : NyxTexture(manager) {
    target_ = GL_TEXTURE_2D;
    if (n > 0) initImage(n, format);
}

void NyxNoiseTexture2D::initImage(int n, NyxImage::Format format) {
    image_.clear();
    image_.setFormat(format);
    image_.setSize(n, n);
    image_.allocData();
    image_changed_ = true;
}

void NyxNoiseTexture2D::clearImage() {
    image_.clear();
    image_changed_ = true;
}

// Sums octaves, each at half the amplitude and twice the frequency of the one before. With
// amplitude 1, a noise value of 0 gives 127 in the first octave and 63 in the second, 190
// together. An image without data, a channel it lacks or a frequency below 1 leaves the pixels as
// they were.
void NyxNoiseTexture2D::makeNoise(int octaves, int frequency, double amplitude, int channel) {
    int const w = image_.width(), h = image_.height();
    int const k = image_.info().channels;
    unsigned char* data = image_.getData(0);
    if (data && channel >= 0 && channel < k && frequency >= 1) {
        for (int o = 0; o < octaves; ++o) {
            AmxNoise::setNoiseFrequency(frequency);
            // Whole pixels per lattice cell; at least one, so a frequency
            // beyond the sides cannot divide by zero.
            int const cell_w = w / frequency > 0 ? w / frequency : 1;
            int const cell_h = h / frequency > 0 ? h / frequency : 1;
            // At width 256 and frequency 4 a cell is 64 pixels, so x = 64 lands on lattice
            // coordinate 1.
            double const dx = 1.0 / cell_w, dy = 1.0 / cell_h;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    double const p[2] = {x * dx, y * dy};
                    int const v = int((AmxNoise::noise2(p) + 1.0) * amplitude * 0.5 * 255.0);
                    unsigned char& byte = data[(std::size_t(x) + std::size_t(y) * w) * k + channel];
                    // The first octave overwrites what the channel held; later ones add to it.
                    byte = o == 0 ? static_cast<unsigned char>(v) : static_cast<unsigned char>(byte + v);
                }
            }
            amplitude *= 0.5;
            frequency *= 2;
        }
    }
    image_changed_ = true;
}

void NyxNoiseTexture2D::dropIfChanged() {
    if (!image_changed_) return;
    dropFromCard();
    image_changed_ = false;
}

void NyxNoiseTexture2D::upload() {
    noteGLThread();
    glGenTextures(1, &gl_name_);
    std::fprintf(stderr, "apply noise texture: %u\n", gl_name_);
    std::fprintf(stderr, "img: %d x %d, %lld bytes\n", image_.width(), image_.height(),
                 static_cast<long long>(image_.memSize()));
    glBindTexture(GL_TEXTURE_2D, gl_name_);
    applyTexParameters(target_);
    applyTexImage2D(GL_TEXTURE_2D, image_, NyxImage::UNDEF);
}

void NyxNoiseTexture2D::apply(NyxTextureUnit& unit) {
    dropIfChanged();
    if (gl_name_ != 0) {
        if (unit.texture_.get() != this) glBindTexture(GL_TEXTURE_2D, gl_name_);
        if (params_changed_) applyTexParameters(target_);
    } else {
        // Without pixels gl_name_ stays 0, and the bind below selects GL's default texture.
        if (image_.hasPixels() && !compilingList()) upload();
        glBindTexture(GL_TEXTURE_2D, gl_name_);
    }
    unit.texture_ = this;
    updateCachePtr();
}

bool NyxNoiseTexture2D::prepare() {
    dropIfChanged();
    if (gl_name_ != 0 || !image_.hasPixels() || compilingList()) return gl_name_ != 0;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    upload();
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    return true;
}
