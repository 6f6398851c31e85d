/*
 * Stores cloud colours by height in two parallel vectors, moves them between a binary file and
 * memory, and blends a colour for a given height. A file holds one byte per channel, memory a
 * float from 0 to 1. The lookup walks the entries from the first, so it relies on the heights
 * ascending.
 */
#include "VskColorTab.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "VskCloudFileIO.h"

namespace {

constexpr int entry_bytes = 8;

// The integer part of channel x 255, held to the byte's range.
unsigned char toByte(float channel) {
    float const v = channel * 255.0f;
    // Negated so that NaN, which fails every comparison, gives 0 here and does not reach the cast.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<unsigned char>(v);
}

}  // namespace

bool VskColorTab::readData(FILE* file) {
    std::int32_t n = 0;
    if (!VskCloudFile::read(file, n) || !VskCloudFile::countFits(file, n, entry_bytes)) return false;
    // Read aside: a table cut short is not half replaced.
    std::vector<float> heights;
    std::vector<NyxColor4f> colors;
    heights.reserve(VskCloudFile::reserveFor(file, n));
    colors.reserve(VskCloudFile::reserveFor(file, n));
    for (std::int32_t i = 0; i < n; ++i) {
        float height = 0.0f;
        unsigned char rgba[4];
        if (!VskCloudFile::read(file, height) || std::fread(rgba, 1, 4, file) != 4 || !std::isfinite(height))
            return false;
        heights.push_back(height);
        colors.push_back(NyxColor4f(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f));
    }
    heights_ = std::move(heights);
    colors_ = std::move(colors);
    return true;
}

bool VskColorTab::writeData(FILE* file) const {
    // The vectors are public and may differ in length; only entries with both a height and a
    // colour are written.
    auto const n = static_cast<std::int32_t>(std::min(heights_.size(), colors_.size()));
    if (!VskCloudFile::write(file, n)) return false;
    for (std::int32_t i = 0; i < n; ++i) {
        NyxColor4f const& c = colors_[i];
        unsigned char const rgba[4] = {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
        if (!VskCloudFile::write(file, heights_[i]) || std::fwrite(rgba, 1, 4, file) != 4) return false;
    }
    return true;
}

NyxColor4f VskColorTab::colorAt(float h) const {
    std::size_t const n = std::min(heights_.size(), colors_.size());
    if (n == 0) return NyxColor4f(0, 0, 0, 0);
    auto rgb = [](NyxColor4f const& c) { return NyxColor4f(c.r, c.g, c.b, 0); };
    if (h <= heights_[0]) return rgb(colors_[0]);
    for (std::size_t i = 1; i < n; ++i) {
        if (h < heights_[i]) {
            // The earlier tests leave heights_[i - 1] <= h < heights_[i], so the divisor is above
            // zero even where two entries share a height. With heights -1000 and 1000, h = 500
            // gives s = 1500 / 2000 = 0.75, three quarters of the way to the upper colour.
            double const s = (static_cast<double>(h) - heights_[i - 1]) / (static_cast<double>(heights_[i]) - heights_[i - 1]);
            NyxColor4f const& a = colors_[i - 1];
            NyxColor4f const& b = colors_[i];
            return NyxColor4f(static_cast<float>(a.r + (b.r - a.r) * s), static_cast<float>(a.g + (b.g - a.g) * s),
                              static_cast<float>(a.b + (b.b - a.b) * s), 0);
        }
    }
    return rgb(colors_[n - 1]);
}
