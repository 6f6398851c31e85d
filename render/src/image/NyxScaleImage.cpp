/*
 * Resizes an image by copying nearest pixels, averaging boxes of pixels or filtering with a
 * kernel. transform checks the sizes, builds the result in a separate image and picks one of the
 * three ways from the method that setMethod stored with its kernel and reach. Filtering works in
 * two passes: contributions lists source pixels and weights for each axis, every input row is
 * scaled to the target width in floats, then those rows are summed into output rows. readPixels
 * and writePixels convert between the stored format and floats, guided by the Channels record of
 * the format.
 */
#include "NyxScaleImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "NyxNumeric.h"

namespace Nyx {

// The cubic 2x^3 - 3x^2 + 1, which falls from 1 to 0 and is flat at both ends. At 0.5 it gives (1
// - 3) * 0.25 + 1 = 0.5, so two neighbours at distances d and 1 - d have weights that sum to 1.
double filter(double x) {
    x = std::fabs(x);
    return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0;
}

// Gives linear interpolation when enlarging: a point a quarter of the way between two pixels
// weighs them 0.75 and 0.25.
double triangle_filter(double x) {
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

double bell_filter(double x) {
    x = std::fabs(x);
    if (x < 0.5) return 0.75 - x * x;
    if (x < 1.5) {
        double const t = x - 1.5;
        return 0.5 * t * t;
    }
    return 0.0;
}

// Both pieces give 1/6 at distance 1. On a pixel centre the weights are 1/6, 2/3 and 1/6: they sum
// to 1 and are never negative, so there is no overshoot, at the price of more blur.
double b_spline_filter(double x) {
    x = std::fabs(x);
    if (x < 1.0) return 0.5 * x * x * x - x * x + 2.0 / 3.0;
    if (x < 2.0) {
        double const t = 2.0 - x;
        return t * t * t / 6.0;
    }
    return 0.0;
}

double sinc(double x) {
    // sin(x) / x would be 0 / 0 here and the NaN would spread through every sum that uses the
    // weight.
    if (x == 0.0) return 1.0;
    x *= M_PI;
    return std::sin(x) / x;
}

// A sinc faded out by a wider sinc that reaches 0 at distance 3. Some weights are negative, about
// -0.135 at 1.5, so sums can leave the range of the input and writePixels has to clamp them.
double lanczos3_filter(double x) {
    x = std::fabs(x);
    return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// Two cubics that meet at distance 1 with the value 1/18. On a pixel centre the weights are 1/18,
// 8/9 and 1/18, which sum to 1. Beyond 1 the curve dips below zero, so overshoot is possible here
// too.
double mitchell_filter(double x) {
    constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
    x = std::fabs(x);
    double const x2 = x * x;
    if (x < 1.0)
        return ((12.0 - 9.0 * B - 6.0 * C) * x2 * x + (-18.0 + 12.0 * B + 6.0 * C) * x2 + (6.0 - 2.0 * B)) / 6.0;
    if (x < 2.0)
        return ((-B - 6.0 * C) * x2 * x + (6.0 * B + 30.0 * C) * x2 + (-12.0 * B - 48.0 * C) * x + (8.0 * B + 24.0 * C)) /
               6.0;
    return 0.0;
}

}  // namespace Nyx

namespace {

// support is the distance at which the kernel has dropped to 0. contributions visits only pixels
// within it, so a smaller value would cut off part of the weights.
struct MethodInfo {
    Nyx::FilterKernel kernel;
    double support;
};

// Indexed by ResampMethod, so the rows must keep the order of that enum. The first two methods
// work without a kernel.
MethodInfo const methods[] = {
    {nullptr, 0.0},
    {nullptr, 0.0},
    {Nyx::filter, 1.0},
    {Nyx::triangle_filter, 1.0},
    {Nyx::bell_filter, 1.5},
    {Nyx::b_spline_filter, 2.0},
    {Nyx::lanczos3_filter, 3.0},
    {Nyx::mitchell_filter, 2.0},
};

// Which colour components a format keeps, and the range of their values.
struct Channels {
    int count;
    // Positions in the colour as its index operator takes them; MONOA_16 uses 0 and 3 to pick grey
    // and alpha. Only the first count entries are used.
    int comp[4];
    bool use_double;  // read and write through the double accessors
    bool clamp;
    // Read only when clamp is set.
    double lo, hi;
};

Channels channelsOf(NyxImage::Format f) {
    switch (f) {
        case NyxImage::MONO_8:
            return {1, {0}, false, true, 0, 255};
        case NyxImage::MONO_8s:
            return {1, {0}, false, true, -128, 127};
        case NyxImage::MONO_16:
            return {1, {0}, false, true, 0, 65535};
        case NyxImage::MONO_16s:
            return {1, {0}, false, true, -32768, 32767};
        case NyxImage::MONO_32:
            // Needs the double accessors because the integer ones see the word as signed and would
            // turn the upper half of the range negative.
            return {1, {0}, true, true, 0, 4294967295.0};
        case NyxImage::MONO_32s:
            return {1, {0}, true, true, -2147483648.0, 2147483647.0};
        case NyxImage::MONO_FLOAT_32:
            return {1, {0}, true, false, 0, 0};
        case NyxImage::MONOA_16:
            return {2, {0, 3}, false, true, 0, 255};
        case NyxImage::RGB_16:
        case NyxImage::RGB_24:
            return {3, {0, 1, 2}, false, true, 0, 255};
        case NyxImage::RGB_FLOAT_96:
            return {3, {0, 1, 2}, true, false, 0, 0};
        default:
            return {4, {0, 1, 2, 3}, false, true, 0, 255};
    }
}

// Pixel i of level 0 as floats of the kept components.
void readPixels(NyxImage const& img, unsigned char const* row, int n, Channels const& ch, float* out) {
    NyxImage::FormatInfo const& fi = img.info();
    int const bpp = fi.bits_per_pixel / 8;
    NyxImage::Format const f = img.format();
    // In these formats each byte is one component in the order of comp, so the bytes can be
    // converted directly without a call per pixel.
    if (f == NyxImage::RGB_24 || f == NyxImage::RGBA_32 || f == NyxImage::MONO_8) {
        int const k = n * bpp;
        for (int i = 0; i < k; ++i) out[i] = row[i];
        return;
    }
    for (int i = 0; i < n; ++i, row += bpp, out += ch.count) {
        if (ch.use_double) {
            NyxColor4d c(0, 0, 0, 255);
            fi.get4d(row, c);
            // The float keeps 24 significant bits, so large values of the 32-bit formats lose
            // their lowest bits.
            for (int k = 0; k < ch.count; ++k) out[k] = static_cast<float>(c[ch.comp[k]]);
        } else {
            NyxColor4i c(0, 0, 0, 255);
            fi.get4i(row, c);
            for (int k = 0; k < ch.count; ++k) out[k] = static_cast<float>(c[ch.comp[k]]);
        }
    }
}

// The counterpart of readPixels: takes n * ch.count floats and stores n pixels. Values are limited
// here, because the integer setters keep the low bits and would turn an overshoot of 256 into 0.
void writePixels(NyxImage& img, unsigned char* row, int n, Channels const& ch, float const* in) {
    NyxImage::FormatInfo const& fi = img.info();
    int const bpp = fi.bits_per_pixel / 8;
    auto fit = [&](double v) {
        if (!ch.clamp) return v;
        v = std::nearbyint(v);
        // The limit is also needed without overshoot: 4294967295 becomes 4294967296 as a float and
        // is brought back to the top of the MONO_32 range here.
        return v < ch.lo ? ch.lo : (v > ch.hi ? ch.hi : v);
    };
    NyxImage::Format const f = img.format();
    if (f == NyxImage::RGB_24 || f == NyxImage::RGBA_32 || f == NyxImage::MONO_8) {
        int const k = n * bpp;
        for (int i = 0; i < k; ++i) {
            // Adding 0.5 and cutting the fraction rounds to nearest: 254.6 becomes 255.1 and then
            // 255. The limits are tested before the cast to int, so large sums never reach it.
            float const v = in[i] + 0.5f;
            row[i] = static_cast<unsigned char>(v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<int>(v)));
        }
        return;
    }
    for (int i = 0; i < n; ++i, row += bpp, in += ch.count) {
        if (ch.use_double) {
            NyxColor4d c(0, 0, 0, 255);
            for (int k = 0; k < ch.count; ++k) c[ch.comp[k]] = fit(in[k]);
            if (ch.count == 1) c.g = c.b = c.r;
            fi.set4d(row, c);
        } else {
            NyxColor4i c(0, 0, 0, 255);
            for (int k = 0; k < ch.count; ++k) c[ch.comp[k]] = static_cast<int>(fit(in[k]));
            // Spreads grey over the other colours for one or two components. With MONOA_16 alpha
            // is already in place, as comp sent it to position 3.
            if (ch.count < 3) c.g = c.b = c.r;
            fi.set4i(row, c);
        }
    }
}

// Index reflected back into 0..n-1: i < 0 becomes -i, i >= n becomes
// 2n - i - 1, repeated for images smaller than the kernel's reach.
int reflect(int i, int n) {
    // With n = 4, -1 becomes 1, 4 becomes 3 and 5 becomes 2. One pass may overshoot the other end
    // of a tiny image, hence the loop; the guard bounds the work for indices far outside.
    for (int guard = 0; guard < 64 && (i < 0 || i >= n); ++guard) {
        if (i < 0) i = -i;
        if (i >= n) i = 2 * n - i - 1;
    }
    // Catches what the guard left outside. n must be at least 1, which transform ensures.
    return std::clamp(i, 0, n - 1);
}

// Entry t of both vectors belongs together. An index may occur twice after reflection: enlarging 2
// pixels to 4 with the triangle kernel, output 3 lies at 1.5 and gets index 1 twice with weight
// 0.5 each.
struct Contrib {
    std::vector<int> index;
    std::vector<float> weight;
};

// Source indices and weights of every output position along one axis.
std::vector<Contrib> contributions(int dst, int src, Nyx::FilterKernel kernel, double support) {
    std::vector<Contrib> list(static_cast<size_t>(dst));
    double const scale = static_cast<double>(dst) / src;
    for (int j = 0; j < dst; ++j) {
        // Output j lies at source position j / scale, so pixel 0 maps onto pixel 0.
        double const center = j / scale;
        Contrib& c = list[static_cast<size_t>(j)];
        if (scale < 1.0) {
            // When shrinking, the kernel is stretched by f so that every source pixel is taken
            // into account. From 8 to 4 pixels with the triangle, output 1 has centre 2 and width
            // 2, and pixels 0 to 4 get 0, 0.25, 0.5, 0.25 and 0. Dividing by f keeps the sum at 1
            // despite the wider reach.
            double const width = support / scale, f = 1.0 / scale;
            for (int i = static_cast<int>(std::ceil(center - width)); i <= static_cast<int>(std::floor(center + width)); ++i) {
                c.index.push_back(reflect(i, src));
                c.weight.push_back(static_cast<float>(kernel((center - i) / f) / f));
            }
        } else {
            for (int i = static_cast<int>(std::ceil(center - support)); i <= static_cast<int>(std::floor(center + support));
                 ++i) {
                c.index.push_back(reflect(i, src));
                c.weight.push_back(static_cast<float>(kernel(center - i)));
            }
        }
    }
    return list;
}

}  // namespace

NyxScaleImage::NyxScaleImage() = default;

NyxScaleImage::NyxScaleImage(int width, int height, Nyx::ResampMethod method) : width_(width), height_(height) {
    setMethod(method);
}

// The range is checked before the value indexes the table. An invalid method leaves the previous
// one in force, with its kernel and reach, since the three are changed only together.
void NyxScaleImage::setMethod(int method) {
    if (method < Nyx::NEAREST || method > Nyx::MITCHELL) {
        std::fprintf(stderr, "NyxScaleImage: invalid method requested!\n");
        return;
    }
    method_ = static_cast<Nyx::ResampMethod>(method);
    kernel_ = methods[method].kernel;
    support_ = methods[method].support;
}

// in and out may be the same image, because out is not touched until the result is complete.
// Whenever false is returned, out is unchanged.
bool NyxScaleImage::transform(NyxImage const& in, NyxImage& out) {
    // Comes before the other checks, so block formats are accepted as long as the size stays the
    // same.
    if (width_ == in.width() && height_ == in.height()) {
        if (&out != &in) out.copy(in);
        return true;
    }
    if (width_ <= 0 || height_ <= 0) return false;
    if (NyxImage::isDXT(in.format()) || !in.hasPixels() || in.width() <= 0 || in.height() <= 0) return false;
    // The filters keep the row pass in floats: target width x input height.
    bool const filtered = method_ >= Nyx::HERMITE && kernel_;
    // 16 bytes stand for four float components, the most a format keeps. The widening to 64 bits
    // comes first, since the product of the sizes could overflow an int.
    if (filtered && static_cast<std::int64_t>(width_) * in.height() * 16 > NyxImage::max_mem_size) return false;
    NyxImage result;
    result.setSize(width_, height_);
    result.setFormat(in.format());
    if (!result.allocData()) return false;
    // Averaging is used only if neither axis grows; with BOX, 100x100 to 50x200 is done by
    // nearestScale.
    if (filtered) {
        scale(in, result, kernel_, support_);
    } else if (method_ == Nyx::BOX && in.width() >= width_ && in.height() >= height_) {
        boxScale(in, result);
    } else {
        nearestScale(in, result);
    }
    out.moveData(result);
    return true;
}

// Whole pixels are copied, so nothing is lost in any format.
void NyxScaleImage::nearestScale(NyxImage const& in, NyxImage& out) {
    double const sx = 1.0 / (static_cast<double>(out.width()) / in.width());
    double const sy = 1.0 / (static_cast<double>(out.height()) / in.height());
    size_t const px = static_cast<size_t>(NyxImage::pixelSize(in.format()));
    unsigned char const* src = in.getData(0);
    unsigned char* dst = out.getData(0);
    std::vector<int> cols(static_cast<size_t>(out.width()));
    // The column choice is the same for every row and is worked out once. From 8 to 3 pixels the
    // step is 2.667 and gives columns 0, 2 and 5. The minimum guards against rounding past the
    // last pixel.
    for (int x = 0; x < out.width(); ++x) cols[static_cast<size_t>(x)] = std::min(static_cast<int>(x * sx), in.width() - 1);
    for (int y = 0; y < out.height(); ++y) {
        int const sy_i = std::min(static_cast<int>(y * sy), in.height() - 1);
        unsigned char const* srow = src + static_cast<size_t>(sy_i) * in.width() * px;
        unsigned char* drow = dst + static_cast<size_t>(y) * out.width() * px;
        for (int x = 0; x < out.width(); ++x) std::memcpy(drow + x * px, srow + cols[static_cast<size_t>(x)] * px, px);
    }
}

void NyxScaleImage::boxScale(NyxImage const& in, NyxImage& out) {
    double const sx = 1.0 / (static_cast<double>(out.width()) / in.width());
    double const sy = 1.0 / (static_cast<double>(out.height()) / in.height());
    NyxImage::Format const f = in.format();
    NyxImage::FormatInfo const& fi = in.info();
    int const bpp = fi.bits_per_pixel / 8;
    int const iw = in.width();
    unsigned char const* src = in.getData(0);
    unsigned char* dst = out.getData(0);
    // Both ends are inclusive, so a span has at least one pixel and the later division by count is
    // never by zero. From 8 to 4 pixels the spans are 0..2, 2..4, 4..6 and 6..7: neighbours share
    // their border pixel, and last keeps the final one inside.
    auto span = [](int o, double s, int last, int& a, int& b) {
        a = std::min(static_cast<int>(o * s), last);
        b = std::min(static_cast<int>((o + 1) * s), last);
    };
    for (int y = 0; y < out.height(); ++y) {
        int y0, y1;
        span(y, sy, in.height() - 1, y0, y1);
        for (int x = 0; x < out.width(); ++x) {
            int x0, x1;
            span(x, sx, iw - 1, x0, x1);
            unsigned const count = static_cast<unsigned>((x1 - x0 + 1) * (y1 - y0 + 1));
            unsigned char* d = dst + (static_cast<size_t>(y) * out.width() + x) * bpp;
            if (f == NyxImage::RGB_24 || f == NyxImage::RGBA_32 || f == NyxImage::MONO_8) {
                unsigned sum[4] = {0, 0, 0, 0};
                for (int j = y0; j <= y1; ++j) {
                    unsigned char const* p = src + (static_cast<size_t>(j) * iw + x0) * bpp;
                    for (int i = x0; i <= x1; ++i)
                        for (int k = 0; k < bpp; ++k) sum[k] += *p++;
                }
                for (int k = 0; k < bpp; ++k) d[k] = static_cast<unsigned char>(sum[k] / count);
            } else if (f == NyxImage::RGB_16 || f == NyxImage::RGBA_16) {
                // These formats need their own branch because their double accessors only report
                // failure. The fields are summed in place without shifting.
                unsigned const masks16[2][4] = {{0xF800, 0x07E0, 0x001F, 0}, {0xF800, 0x07C0, 0x003E, 0x0001}};
                unsigned const* m = masks16[f == NyxImage::RGBA_16];
                unsigned sum[4] = {0, 0, 0, 0};
                for (int j = y0; j <= y1; ++j)
                    for (int i = x0; i <= x1; ++i) {
                        std::uint16_t w;
                        std::memcpy(&w, src + (static_cast<size_t>(j) * iw + i) * 2, 2);
                        for (int k = 0; k < 4; ++k) sum[k] += w & m[k];
                    }
                unsigned w = 0;
                // Masking again removes remainders that slid below the field: red 0xF800 and 0
                // average to 0x7C00, which is cut to 0x7800, or 15 of 31. The alpha bit survives
                // only if it is set in every pixel of the box.
                for (int k = 0; k < 4; ++k) w |= (sum[k] / count) & m[k];
                std::uint16_t const w16 = static_cast<std::uint16_t>(w);
                std::memcpy(d, &w16, 2);
            } else {
                // Double sums have room for the 32-bit formats. All four components are averaged,
                // and set4d stores those its format has.
                double sum[4] = {0, 0, 0, 0};
                for (int j = y0; j <= y1; ++j)
                    for (int i = x0; i <= x1; ++i) {
                        NyxColor4d c(0, 0, 0, 255);
                        fi.get4d(src + (static_cast<size_t>(j) * iw + i) * bpp, c);
                        for (int k = 0; k < 4; ++k) sum[k] += c[k];
                    }
                NyxColor4d c;
                for (int k = 0; k < 4; ++k) c[k] = std::trunc(sum[k] / count);
                fi.set4d(d, c);
            }
        }
    }
}

// Splitting the filter into a row pass and a column pass makes the cost per pixel grow with the
// sum of the two kernel widths instead of their product.
void NyxScaleImage::scale(NyxImage const& in, NyxImage& out, Nyx::FilterKernel kernel, double support) {
    Channels const ch = channelsOf(in.format());
    int const nc = ch.count;
    int const iw = in.width(), ih = in.height(), ow = out.width(), oh = out.height();
    int const bpp = NyxImage::pixelSize(in.format());
    std::vector<Contrib> const cx = contributions(ow, iw, kernel, support);
    std::vector<Contrib> const cy = contributions(oh, ih, kernel, support);

    // Rows: every input row filtered to the target width, kept in floats.
    std::vector<float> mid(static_cast<size_t>(ow) * ih * nc);
    std::vector<float> row(static_cast<size_t>(iw) * nc);
    unsigned char const* src = in.getData(0);
    for (int y = 0; y < ih; ++y) {
        readPixels(in, src + static_cast<size_t>(y) * iw * bpp, iw, ch, row.data());
        float* m = mid.data() + static_cast<size_t>(y) * ow * nc;
        for (int x = 0; x < ow; ++x) {
            Contrib const& c = cx[static_cast<size_t>(x)];
            float acc[4] = {0, 0, 0, 0};
            for (size_t t = 0; t < c.index.size(); ++t) {
                // Indices were reflected into the row by contributions, so no bounds check is
                // needed.
                float const* p = row.data() + static_cast<size_t>(c.index[t]) * nc;
                float const w = c.weight[t];
                for (int k = 0; k < nc; ++k) acc[k] += w * p[k];
            }
            for (int k = 0; k < nc; ++k) m[x * nc + k] = acc[k];
        }
    }

    // Columns: each output row sums whole intermediate rows.
    std::vector<float> acc(static_cast<size_t>(ow) * nc);
    unsigned char* dst = out.getData(0);
    size_t const mid_row = static_cast<size_t>(ow) * nc;
    for (int y = 0; y < oh; ++y) {
        // The buffer is reused for each output row and must start from zero.
        std::fill(acc.begin(), acc.end(), 0.0f);
        Contrib const& c = cy[static_cast<size_t>(y)];
        for (size_t t = 0; t < c.index.size(); ++t) {
            float const* m = mid.data() + static_cast<size_t>(c.index[t]) * mid_row;
            float const w = c.weight[t];
            // Adding row by row walks through memory in order, where going down one column at a
            // time would jump by a whole row for each value.
            for (size_t k = 0; k < mid_row; ++k) acc[k] += w * m[k];
        }
        writePixels(out, dst + static_cast<size_t>(y) * ow * bpp, ow, ch, acc.data());
    }
}
