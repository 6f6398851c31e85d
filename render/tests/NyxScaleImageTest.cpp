// Image scaling: nearest pixel, box averages and the six filter kernels,
// the filters against a double-precision reference written here from the
// resampling rules.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "NyxImage.h"
#include "NyxScaleImage.h"
#include "TestSupport.h"

namespace {

using F = NyxImage::Format;

// Sets size and format before allocating, since the buffer depends on both. The pixels are not
// filled in here, so each caller writes them. A failed allocation is reported with EXPECT because
// ASSERT cannot be used in a function that returns a value.
NyxImage makeImage(int w, int h, F f) {
    NyxImage img;
    img.setSize(w, h);
    img.setFormat(f);
    EXPECT_TRUE(img.allocData());
    return img;
}

// The generator is seeded from the argument, so a run can be repeated. Library distributions may
// draw other numbers elsewhere, so tests compare against values computed from this same image, not
// stored ones.
NyxImage randomImage(int w, int h, F f, unsigned seed) {
    NyxImage img = makeImage(w, h, f);
    std::mt19937 gen(seed);
    // Smooth areas and hard edges: the negative lobes overshoot at the edges.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int const edge = ((x / 5 + y / 3) % 2) ? 255 : 0;
            int const v = std::uniform_int_distribution<int>(0, 255)(gen);
            // Each channel stresses something else: red is hard 5 x 3 blocks, green a ramp from 0
            // to 255, blue noise, alpha a mix of block and noise. The max keeps a one-pixel-wide
            // image from dividing by zero.
            img.setPixel(x, y, NyxColor4i(edge, (x * 255) / std::max(w - 1, 1), v, (edge + v) / 2));
        }
    return img;
}

// The filter in doubles: the same contributions, no rounding between passes.
double reflectRef(int i, int n) {
    // The two ends mirror differently: -1 becomes 1, so pixel 0 is not repeated, while n becomes n
    // - 1, so the last pixel is. One pass may land outside the other end, hence the loop: with n =
    // 1, -2 goes to 2, then -1, then 1, then 0.
    while (i < 0 || i >= n) {
        if (i < 0) i = -i;
        if (i >= n) i = 2 * n - i - 1;
    }
    return i;
}

// Lists, for each output position along one axis, the source indices and their weights. An index
// may occur twice after reflection; the entries simply add up. The weights are not normalised to a
// sum of one.
std::vector<std::vector<std::pair<int, double>>> weightsRef(int dst, int src, Nyx::FilterKernel k, double support) {
    std::vector<std::vector<std::pair<int, double>>> out(dst);
    double const scale = double(dst) / src;
    for (int j = 0; j < dst; ++j) {
        // No half-pixel offset: output 0 is centred exactly on source 0.
        double const center = j / scale;
        // When shrinking, the kernel is stretched to cover the skipped pixels and its height
        // divided by the same factor. From 4 to 2 with support 1, output 1 has centre 2, width 2
        // and f = 2, so it visits sources 0 to 4, and 4 reflects to 3.
        double const width = scale < 1 ? support / scale : support;
        double const f = scale < 1 ? 1 / scale : 1;
        for (int i = int(std::ceil(center - width)); i <= int(std::floor(center + width)); ++i)
            out[j].push_back({int(reflectRef(i, src)), k((center - i) / f) / f});
    }
    return out;
}

// Component c of pixel (x, y) of the filtered image, before rounding.
std::vector<double> filterRef(NyxImage const& in, int ow, int oh, Nyx::FilterKernel k, double support, int c) {
    auto const wx = weightsRef(ow, in.width(), k, support);
    auto const wy = weightsRef(oh, in.height(), k, support);
    // Rows first, then columns: mid has the output width but still the input height. Its values
    // stay unrounded and unclamped, so overshoot from the first pass reaches the second.
    std::vector<double> mid(size_t(ow) * in.height());
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < ow; ++x) {
            double s = 0;
            for (auto [i, w] : wx[x]) {
                NyxColor4i px;
                in.getPixel(i, y, px);
                s += w * px[c];
            }
            mid[size_t(y) * ow + x] = s;
        }
    std::vector<double> out(size_t(ow) * oh);
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            double s = 0;
            for (auto [i, w] : wy[y]) s += w * mid[size_t(i) * ow + x];
            out[size_t(y) * ow + x] = s;
        }
    return out;
}

TEST(NyxScaleImage, KernelsAtZeroAndBeyondTheirSupport) {
    EXPECT_DOUBLE_EQ(Nyx::filter(0), 1.0);
    EXPECT_DOUBLE_EQ(Nyx::triangle_filter(0), 1.0);
    EXPECT_DOUBLE_EQ(Nyx::lanczos3_filter(0), 1.0);
    EXPECT_DOUBLE_EQ(Nyx::bell_filter(0), 0.75);
    EXPECT_DOUBLE_EQ(Nyx::b_spline_filter(0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(Nyx::mitchell_filter(0), 8.0 / 9.0);
    const struct {
        Nyx::ResampMethod m;
        double support;
    } methods[] = {{Nyx::HERMITE, 1.0}, {Nyx::TRIANGLE, 1.0}, {Nyx::BELL, 1.5},
                   {Nyx::B_SPLINE, 2.0}, {Nyx::LANCZOS3, 3.0}, {Nyx::MITCHELL, 2.0}};
    for (auto const& m : methods) {
        NyxScaleImage s(1, 1, m.m);
        EXPECT_EQ(s.support(), m.support);
        ASSERT_NE(s.kernel(), nullptr);
        for (double x : {0.3, 0.9, 1.4, 2.5}) EXPECT_DOUBLE_EQ(s.kernel()(x), s.kernel()(-x)) << m.m;
        // Exact equality: the support itself must already count as outside. Evaluating the Lanczos
        // sines at 3 in floating point would leave a tiny nonzero value.
        EXPECT_EQ(s.kernel()(m.support), 0.0) << m.m;
        EXPECT_EQ(s.kernel()(m.support + 0.5), 0.0) << m.m;
    }
    // Spot values inside the support.
    EXPECT_NEAR(Nyx::mitchell_filter(1.5), (-7.0 / 3 * 3.375 + 12 * 2.25 - 30 + 32.0 / 3) / 6, 1e-12);
    // The product of two sincs, at x and at x / 3, about 0.608 here.
    EXPECT_NEAR(Nyx::lanczos3_filter(0.5), std::sin(M_PI / 2) / (M_PI / 2) * std::sin(M_PI / 6) / (M_PI / 6), 1e-12);
    EXPECT_NEAR(Nyx::bell_filter(1.0), 0.125, 1e-12);
}

TEST(NyxScaleImage, InvalidMethodKeepsThePrevious) {
    NyxScaleImage s(4, 4, Nyx::MITCHELL);
    // The capture has to exist before the calls whose messages it collects.
    vttest::StderrCapture err;
    s.setMethod(8);
    s.setMethod(-1);
    EXPECT_EQ(err.text(), "NyxScaleImage: invalid method requested!\nNyxScaleImage: invalid method requested!\n");
    EXPECT_EQ(s.method(), Nyx::MITCHELL);
    // A refused method must leave the support alone too, or it would no longer match the kernel.
    EXPECT_EQ(s.support(), 2.0);
    EXPECT_EQ(NyxScaleImage().method(), Nyx::BOX);
}

TEST(NyxScaleImage, BoxAveragesShareTheirBorders) {
    NyxImage img = makeImage(4, 4, NyxImage::MONO_8);
    for (int i = 0; i < 16; ++i) img.getData(0)[i] = static_cast<unsigned char>(i * 10 + (i % 3));
    NyxScaleImage box(2, 2, Nyx::BOX);
    NyxImage out;
    ASSERT_TRUE(img.transform(box, out));
    int s00 = 0, s11 = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) s00 += img.getData(0)[y * 4 + x];
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x) s11 += img.getData(0)[y * 4 + x];
    // Row and column 2 count in both boxes: the first averages 3 x 3 pixels, the last 2 x 2.
    // Integer division drops the fraction: 459 / 9 = 51 and 505 / 4 = 126.
    EXPECT_EQ(out.getData(0)[0], s00 / 9);
    EXPECT_EQ(out.getData(0)[3], s11 / 4);

    // RGBA_16: the alpha bit survives only when every pixel has it.
    NyxImage a16 = makeImage(2, 2, NyxImage::RGBA_16);
    for (int i = 0; i < 4; ++i) a16.setPixel(i % 2, i / 2, NyxColor4i(200, 100, 50, 255));
    NyxScaleImage one(1, 1, Nyx::BOX);
    ASSERT_TRUE(a16.transform(one, out));
    NyxColor4i c;
    out.getPixel(0, 0, c);
    EXPECT_EQ(c.a, 255);
    a16.setPixel(1, 1, NyxColor4i(200, 100, 50, 0));
    ASSERT_TRUE(a16.transform(one, out));
    out.getPixel(0, 0, c);
    EXPECT_EQ(c.a, 0);
    // Five bits hold 200 as 25; reading it back fills the low bits from the top ones, 25 * 8 + 25
    // / 4 = 206. All four pixels share the colour, so averaging must not change it.
    EXPECT_EQ(c.r, 200 / 8 * 8 + 200 / 8 / 4);
}

TEST(NyxScaleImage, NearestAndBoxGrowingRepeatPixels) {
    NyxImage img = makeImage(3, 1, NyxImage::RGB_FLOAT_96);
    float const v[9] = {1.5f, 2, 3, 4.25f, 5, 6, 7.75f, 8, 9};
    std::memcpy(img.getData(0), v, sizeof v);
    for (Nyx::ResampMethod m : {Nyx::NEAREST, Nyx::BOX}) {
        NyxScaleImage s(6, 1, m);
        NyxImage out;
        ASSERT_TRUE(img.transform(s, out));
        float const* o = reinterpret_cast<float const*>(out.getData(0));
        // Doubling the width shows each source pixel twice, x / 2, with floats bit for bit equal.
        // Only the first component of each pixel is compared.
        for (int x = 0; x < 6; ++x) EXPECT_EQ(o[x * 3], v[(x / 2) * 3]) << m;
    }
}

TEST(NyxScaleImage, SameSizeCopiesAndInPlaceKeeps) {
    NyxImage img = randomImage(5, 4, NyxImage::RGBA_32, 2);
    NyxImage orig(img);
    NyxScaleImage s(5, 4, Nyx::LANCZOS3);
    NyxImage out;
    ASSERT_TRUE(img.transform(s, out));
    // 5 x 4 pixels of 4 bytes. Equal sizes must bypass the filter arithmetic, so the comparison is
    // exact.
    EXPECT_EQ(std::memcmp(out.getData(0), orig.getData(0), 80), 0);
    ASSERT_TRUE(img.transform(s));
    EXPECT_EQ(std::memcmp(img.getData(0), orig.getData(0), 80), 0);
    // In place to another size.
    NyxScaleImage half(3, 2, Nyx::BOX);
    ASSERT_TRUE(img.transform(half));
    EXPECT_EQ(img.width(), 3);
    EXPECT_EQ(img.height(), 2);
}

TEST(NyxScaleImage, FiltersMatchTheDoubleReference) {
    NyxImage const img = randomImage(37, 23, NyxImage::RGBA_32, 5);
    Nyx::ResampMethod const methods[] = {Nyx::HERMITE, Nyx::TRIANGLE, Nyx::BELL,
                                         Nyx::B_SPLINE, Nyx::LANCZOS3, Nyx::MITCHELL};
    // Both axes growing, both shrinking, then one axis unchanged in turn. The reference still
    // filters an unchanged axis, which matters for kernels below 1 at zero such as the B-spline.
    std::pair<int, int> const sizes[] = {{61, 45}, {13, 9}, {37, 11}, {80, 23}};
    for (Nyx::ResampMethod m : methods)
        for (auto [ow, oh] : sizes) {
            NyxScaleImage s(ow, oh, m);
            NyxImage out;
            ASSERT_TRUE(img.transform(s, out));
            ASSERT_EQ(out.width(), ow);
            ASSERT_EQ(out.numMipmaps(), 1);
            for (int c = 0; c < 4; ++c) {
                std::vector<double> const ref = filterRef(img, ow, oh, s.kernel(), s.support(), c);
                int worst = 0;
                for (int y = 0; y < oh; ++y)
                    for (int x = 0; x < ow; ++x) {
                        // Clamped only here, after both passes, as the negative lobes can push a
                        // sum outside the byte range.
                        double const r = std::clamp(ref[size_t(y) * ow + x], 0.0, 255.0);
                        NyxColor4i px;
                        out.getPixel(x, y, px);
                        // Half a unit is ordinary rounding and counts as 0; a distance up to 1.5
                        // counts as 1, the most allowed.
                        worst = std::max(worst, int(std::ceil(std::fabs(px[c] - r) - 0.5)));
                    }
                EXPECT_LE(worst, 1) << "method " << m << " to " << ow << "x" << oh << " component " << c;
            }
        }
}

TEST(NyxScaleImage, WideAndFloatFormatsKeepTheirRange) {
    // MONO_16 beyond 255, clamped to its own range; floats unclamped.
    NyxImage m16 = makeImage(8, 1, NyxImage::MONO_16);
    for (int x = 0; x < 8; ++x) m16.setPixel(x, 0, NyxColor4i(x % 2 ? 65535 : 0, 0, 0, 0));
    NyxScaleImage up(16, 1, Nyx::LANCZOS3);
    NyxImage out;
    ASSERT_TRUE(m16.transform(up, out));
    NyxColor4i c;
    int hi = 0;
    for (int x = 0; x < 16; ++x) {
        out.getPixel(x, 0, c);
        hi = std::max(hi, c.r);
    }
    // Even outputs fall on source pixels, where Lanczos weighs that pixel 1 and its neighbours 0,
    // so output 2 reproduces source 1 at 65535. A clamp to 255 would show here.
    EXPECT_EQ(hi, 65535);

    NyxImage f = makeImage(4, 4, NyxImage::MONO_FLOAT_32);
    float* p = reinterpret_cast<float*>(f.getData(0));
    for (int i = 0; i < 16; ++i) p[i] = 1000.5f;
    NyxScaleImage tri(2, 2, Nyx::TRIANGLE);
    ASSERT_TRUE(f.transform(tri, out));
    EXPECT_NEAR(reinterpret_cast<float const*>(out.getData(0))[0], 1000.5f, 1.0f);
}

// Images smaller than the kernel's reach, and outputs of one pixel: indices
// reflected back inside, every result within the format's range.
TEST(NyxScaleImage, TinySizesStayInside) {
    std::pair<int, int> const sizes[] = {{1, 1}, {2, 1}, {1, 3}, {3, 2}};
    for (auto [iw, ih] : sizes)
        for (auto [ow, oh] : sizes)
            for (int m = Nyx::NEAREST; m <= Nyx::MITCHELL; ++m)
                for (F f : {NyxImage::RGBA_32, NyxImage::RGB_16, NyxImage::MONOA_16, NyxImage::MONO_8s}) {
                    NyxImage img = randomImage(iw, ih, f, 9);
                    NyxScaleImage s(ow, oh, static_cast<Nyx::ResampMethod>(m));
                    NyxImage out;
                    ASSERT_TRUE(img.transform(s, out));
                    // Tightly packed rows and a single level, in the source's format.
                    ASSERT_EQ(out.memSize(), std::int64_t(ow) * oh * NyxImage::pixelSize(f));
                }
    // A 1-pixel-wide column scaled wide with Lanczos stays a constant colour.
    NyxImage col = makeImage(1, 4, NyxImage::MONO_8);
    std::memset(col.getData(0), 200, 4);
    NyxScaleImage wide(9, 4, Nyx::LANCZOS3);
    NyxImage out;
    ASSERT_TRUE(col.transform(wide, out));
    // Every reflected index is 0, so each output is 200 times the sum of its weights. The
    // tolerance covers Lanczos weights not adding up to exactly one.
    for (int i = 0; i < 36; ++i) EXPECT_NEAR(out.getData(0)[i], 200, 2);
}

TEST(NyxScaleImage, RefusedInputs) {
    NyxImage out;
    NyxScaleImage s(4, 4, Nyx::BOX);
    EXPECT_FALSE(NyxImage().transform(s, out));
    NyxImage dxt = makeImage(8, 8, NyxImage::RGBA_DXT1);
    EXPECT_FALSE(dxt.transform(s, out));
    NyxImage img = makeImage(8, 8, NyxImage::RGB_24);
    NyxScaleImage none(0, 4, Nyx::BOX);
    EXPECT_FALSE(img.transform(none, out));
    // The in-place form leaves the image alone when refused.
    EXPECT_FALSE(img.transform(none));
    EXPECT_EQ(img.width(), 8);
    // A base transform transforms nothing.
    NyxImageTransform base;
    EXPECT_FALSE(img.transform(base));
    EXPECT_TRUE(img.hasPixels());
}

}  // namespace
