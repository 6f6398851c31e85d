// The image class: sizes of every format and level, the accessors' number
// rules, conversions, flips, histograms, channel planes and sub-images.

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NyxImage.h"
#include "TestSupport.h"

namespace {

using F = NyxImage::Format;

// Size goes in before the format, and allocData comes last because it needs both. The check is an
// EXPECT because gtest's ASSERT macros cannot return from a function with a result, so a failed
// allocation still hands back the image.
NyxImage makeImage(int w, int h, F f, int levels = 1) {
    NyxImage img;
    img.setSize(w, h, levels);
    img.setFormat(f);
    EXPECT_TRUE(img.allocData());
    return img;
}

// A byte pattern that differs from pixel to pixel.
void fillPattern(NyxImage& img, unsigned seed = 1) {
    unsigned char* p = img.getData(0);
    // The loop runs over memSize, so it fills the levels behind level 0 too. 37 is odd, so the low
    // byte of the product passes through all 256 values before it repeats, and the shifted index
    // then alters the next rounds. With seed 1 the first bytes are 11, 48 and 85.
    for (std::int64_t i = 0; i < img.memSize(); ++i) p[i] = static_cast<unsigned char>((i * 37 + seed * 11) ^ (i >> 7));
}

// An image without size still reports one level, so code that loops over levels has to cope with a
// null getData(0). allocData counts an empty size as a failure.
TEST(NyxImage, EmptyImage) {
    NyxImage img;
    EXPECT_EQ(img.width(), 0);
    EXPECT_EQ(img.height(), 0);
    EXPECT_EQ(img.format(), NyxImage::UNDEF);
    EXPECT_EQ(img.numMipmaps(), 1);
    EXPECT_EQ(img.memSize(), 0);
    EXPECT_EQ(img.getData(0), nullptr);
    EXPECT_FALSE(img.allocData());
}

// Sides halve from level to level, rounded down but never below 1: 3 x 1 in RGB_24 gives 9 bytes
// plus 3 for the 1 x 1 level. The nine DXT1 levels give 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 +
// 8 + 8 = 43704, since the 2 x 2 and 1 x 1 levels still take a whole block.
TEST(NyxImage, MemorySizesOfLevelsAndBlockFormats) {
    struct Case {
        int w, h, levels;
        F f;
        std::int64_t bytes;
    } cases[] = {
        {640, 480, 1, NyxImage::RGB_24, 640 * 480 * 3},
        {3, 1, 2, NyxImage::RGB_24, 12},
        {256, 256, 9, NyxImage::RGBA_DXT1, 43704},
        {256, 256, 9, NyxImage::RGBA_DXT5, 87408},
        {2, 2, 1, NyxImage::RGBA_DXT1, 8},
        // Sides that are no multiple of 4 still hold whole blocks.
        {6, 6, 1, NyxImage::RGBA_DXT1, 32},
        {5, 9, 1, NyxImage::RGBA_DXT5, 2 * 3 * 16},
        {7, 3, 1, NyxImage::RGB_FLOAT_96, 7 * 3 * 12},
        {16384, 16384, 1, NyxImage::RGB_FLOAT_96, std::int64_t(16384) * 16384 * 12},
    };
    // No allocData is called here, so memSize has to answer from size and format alone. The last
    // case comes to 3221225472 bytes, more than a signed 32-bit number holds, which is why sizes
    // are counted in std::int64_t.
    for (Case const& c : cases) {
        NyxImage img;
        img.setSize(c.w, c.h, c.levels);
        img.setFormat(c.f);
        EXPECT_EQ(img.memSize(), c.bytes) << c.w << "x" << c.h << " " << NyxImage::formatToString(c.f);
        EXPECT_EQ(img.numPixels(), std::int64_t(c.w) * c.h);
    }
}

TEST(NyxImage, LevelAddressesFollowEachOther) {
    NyxImage img = makeImage(256, 256, NyxImage::RGBA_DXT1, 9);
    // Level 0 has 64 x 64 blocks of 8 bytes, which puts level 1 at 32768. Levels 7 and 8 are one
    // block each, and the end of level 8 must meet the end of the buffer, so there is no padding
    // between or after levels.
    EXPECT_EQ(img.getData(1) - img.getData(0), 32768);
    EXPECT_EQ(img.getData(8) - img.getData(7), 8);
    EXPECT_EQ(img.getData(8) + 8, img.getData(0) + img.memSize());
    // Levels run from 0 to 8; an index on either side of that gives null instead of an address
    // outside the buffer.
    EXPECT_EQ(img.getData(9), nullptr);
    EXPECT_EQ(img.getData(-1), nullptr);
}

TEST(NyxImage, FormatNamesAndPixelSizes) {
    // A block format has no whole number of bytes per pixel, so its size is 0. Code that steps
    // through pixels by pixelSize must handle these formats apart.
    EXPECT_EQ(NyxImage::pixelSize(NyxImage::RGBA_DXT1), 0);
    EXPECT_EQ(NyxImage::pixelSize(NyxImage::RGB_FLOAT_96), 12);
    // The number itself is pinned: a format inserted ahead of MONO_8s in the enum fails here.
    // Names are case-sensitive, and an unknown or null name gives UNDEF.
    EXPECT_EQ(NyxImage::stringToFormat("MONO_8s"), 6);
    EXPECT_EQ(NyxImage::stringToFormat("mono_8s"), NyxImage::UNDEF);
    EXPECT_EQ(NyxImage::stringToFormat("UNDEF"), NyxImage::UNDEF);
    EXPECT_EQ(NyxImage::stringToFormat(nullptr), NyxImage::UNDEF);
    EXPECT_STREQ(NyxImage::formatToString(NyxImage::RGBA_DXT5), "RGBA_DXT5");
    // Each number has to survive the way to its name and back, so a format added to the enum
    // without a matching name, or with a name used twice, is caught.
    for (int f = 1; f < NyxImage::NUM_FORMATS; ++f)
        EXPECT_EQ(NyxImage::stringToFormat(NyxImage::formatToString(static_cast<F>(f))), f);
}

TEST(NyxImage, SixteenBitAccessors) {
    NyxImage rgb16 = makeImage(1, 1, NyxImage::RGB_16);
    // 0xF800 sets the top five of the 16 bits. They have to read as full red, 255 and not 248, so
    // the few bits are stretched to the whole byte range. The format has no alpha, and reading
    // gives 255 for it.
    std::uint16_t w = 0xF800;
    std::memcpy(rgb16.getData(0), &w, 2);
    NyxColor4i c;
    ASSERT_TRUE(rgb16.getPixel(0, 0, c));
    EXPECT_EQ(c, NyxColor4i(255, 0, 0, 255));
    w = 0xFFFF;
    std::memcpy(rgb16.getData(0), &w, 2);
    rgb16.getPixel(0, 0, c);
    EXPECT_EQ(c, NyxColor4i(255, 255, 255, 255));
    // The alpha of 0 has nowhere to go in RGB_16, so the word stays 0xFFFF.
    rgb16.setPixel(0, 0, NyxColor4i(255, 255, 255, 0));
    std::memcpy(&w, rgb16.getData(0), 2);
    EXPECT_EQ(w, 0xFFFF);

    NyxImage rgba16 = makeImage(1, 1, NyxImage::RGBA_16);
    // Alpha is the lowest bit of the word and is set from 128 upwards: 127 leaves it 0, 128 makes
    // it 1. The second colour is black, so there the whole word can be compared with 1.
    rgba16.setPixel(0, 0, NyxColor4i(255, 255, 255, 127));
    std::memcpy(&w, rgba16.getData(0), 2);
    EXPECT_EQ(w & 1, 0);
    rgba16.setPixel(0, 0, NyxColor4i(0, 0, 0, 128));
    std::memcpy(&w, rgba16.getData(0), 2);
    EXPECT_EQ(w, 1);

    // The double forms of the 16-bit colour formats do not exist.
    vttest::StderrCapture err;
    // The colour starts with four different values to show that a refused get4d writes nothing
    // into it.
    NyxColor4d d(1, 2, 3, 4);
    EXPECT_FALSE(rgb16.info().get4d(rgb16.getData(0), d));
    EXPECT_EQ(d, NyxColor4d(1, 2, 3, 4));
    EXPECT_EQ(err.text(), "getPixel not implemented for RGB16_4d!\n");
}

TEST(NyxImage, ValuesCarryOverAndAreCutByTheTarget) {
    NyxImage m16 = makeImage(2, 1, NyxImage::MONO_16);
    // A value too large for the target keeps its low byte and is not limited: 300 is 256 + 44 and
    // arrives as 44. 65535 alone could not tell the two rules apart, as both give 255.
    m16.setPixel(0, 0, NyxColor4i(300, 0, 0, 0));
    m16.setPixel(1, 0, NyxColor4i(65535, 0, 0, 0));
    NyxImage m8;
    ASSERT_TRUE(m16.convert(NyxImage::MONO_8, m8));
    EXPECT_EQ(m8.getData(0)[0], 44);
    EXPECT_EQ(m8.getData(0)[1], 255);

    NyxImage rgb = makeImage(1, 1, NyxImage::RGB_24);
    // Grey is taken from the red channel. The average of 10, 20 and 30 would be 20, but the target
    // has to hold 10.
    rgb.setPixel(0, 0, NyxColor4i(10, 20, 30, 0));
    ASSERT_TRUE(rgb.convert(NyxImage::MONO_8, m8));
    EXPECT_EQ(m8.getData(0)[0], 10);

    // Signed and float formats through the integer colour.
    NyxImage s8 = makeImage(1, 1, NyxImage::MONO_8s);
    // 0xFE is -2 as a signed byte. A grey format repeats its value in red, green and blue and
    // reports an alpha of 255.
    s8.getData(0)[0] = 0xFE;
    NyxColor4i c;
    s8.getPixel(0, 0, c);
    EXPECT_EQ(c, NyxColor4i(-2, -2, -2, 255));
    NyxImage f32 = makeImage(1, 1, NyxImage::MONO_FLOAT_32);
    // The integer form cuts towards zero, so -2.75 gives -2, where rounding would give -3. The
    // double form keeps the fraction, and -2.75 is exact in a float, so the value comes back
    // whole.
    float v = -2.75f;
    std::memcpy(f32.getData(0), &v, 4);
    f32.getPixel(0, 0, c);
    EXPECT_EQ(c.r, -2);
    NyxColor4d d;
    f32.info().get4d(f32.getData(0), d);
    EXPECT_DOUBLE_EQ(d.r, -2.75);
    // MONO_32: signed in the integer form, unsigned in the double form.
    NyxImage m32 = makeImage(1, 1, NyxImage::MONO_32);
    std::uint32_t u = 0xFFFFFFFFu;
    std::memcpy(m32.getData(0), &u, 4);
    m32.getPixel(0, 0, c);
    EXPECT_EQ(c.r, -1);
    m32.info().get4d(m32.getData(0), d);
    EXPECT_DOUBLE_EQ(d.r, 4294967295.0);
    // The double form is unsigned when writing as well, so a negative value has to end at 0 and
    // not wrap round to a huge number.
    m32.info().set4d(m32.getData(0), NyxColor4d(-5.0, 0, 0, 0));
    std::memcpy(&u, m32.getData(0), 4);
    EXPECT_EQ(u, 0u);
    // Huge and NaN doubles stay defined.
    NyxImage rgba = makeImage(1, 1, NyxImage::RGBA_32);
    // In C++ the cast of a double outside the integer's range, or of NaN, is undefined, so such
    // values need handling before any cast. Only the last channel is compared: 255.9 has to end as
    // 255, the largest value a byte holds.
    rgba.info().set4d(rgba.getData(0), NyxColor4d(1e300, -1e300, std::nan(""), 255.9));
    EXPECT_EQ(rgba.getData(0)[3], 255);
}

TEST(NyxImage, ConvertKeepsEveryLevelAndRoundTrips) {
    F const formats[] = {NyxImage::RGB_24, NyxImage::RGBA_32, NyxImage::MONOA_16, NyxImage::RGB_FLOAT_96,
                         NyxImage::MONO_16, NyxImage::MONO_32s};
    // The four levels are 8 x 4, 4 x 2, 2 x 1 and 1 x 1 pixels, so the width reaches 1 one step
    // after the height does.
    NyxImage src = makeImage(8, 4, NyxImage::RGBA_32, 4);
    fillPattern(src);
    for (F f : formats) {
        NyxImage out;
        ASSERT_TRUE(src.convert(f, out)) << NyxImage::formatToString(f);
        EXPECT_EQ(out.numMipmaps(), 4);
        EXPECT_EQ(out.format(), f);
        for (int l = 0; l < 4; ++l) {
            int const w = src.levelWidth(l);
            unsigned char const* a = src.getData(l);
            unsigned char const* b = out.getData(l);
            NyxColor4i cb(0, 0, 0, 255);
            // The last pixel of each level is compared, because a wrong level offset or row length
            // shows there first. Red is the channel to check, since the grey formats keep only
            // that one.
            out.info().get4i(b + (w * src.levelHeight(l) - 1) * NyxImage::pixelSize(f), cb);
            unsigned char const* last = a + (w * src.levelHeight(l) - 1) * 4;
            EXPECT_EQ(cb.r, last[0]) << NyxImage::formatToString(f) << " level " << l;
        }
    }
    // RGBA_32 -> RGB_FLOAT_96 -> RGBA_32 keeps the colour; alpha becomes 255.
    NyxImage f96, back;
    ASSERT_TRUE(src.convert(NyxImage::RGB_FLOAT_96, f96));
    ASSERT_TRUE(f96.convert(NyxImage::RGBA_32, back));
    // memSize spans all four levels, so the round trip is checked beyond level 0. ASSERT stops at
    // the first difference instead of printing one failure per pixel.
    for (std::int64_t i = 0; i < src.memSize(); i += 4) {
        ASSERT_EQ(std::memcmp(back.getData(0) + i, src.getData(0) + i, 3), 0);
        ASSERT_EQ(back.getData(0)[i + 3], 255);
    }
}

TEST(NyxImage, ConvertToOwnFormatCopiesAndInPlaceLeavesData) {
    NyxImage src = makeImage(4, 4, NyxImage::RGB_24);
    fillPattern(src);
    NyxImage out;
    ASSERT_TRUE(src.convert(NyxImage::RGB_24, out));
    EXPECT_NE(out.getData(0), src.getData(0));
    EXPECT_EQ(std::memcmp(out.getData(0), src.getData(0), 48), 0);
    // Converting in place to the format the image already has must not move the pixels: the
    // address taken before stays valid afterwards.
    unsigned char const* before = src.getData(0);
    EXPECT_TRUE(src.convert(NyxImage::RGB_24));
    EXPECT_EQ(src.getData(0), before);

    // A refused conversion leaves the image as it was.
    NyxImage odd = makeImage(6, 4, NyxImage::RGBA_32);
    fillPattern(odd);
    NyxImage copy(odd);
    vttest::StderrCapture err;
    EXPECT_FALSE(odd.convert(NyxImage::RGBA_DXT1));
    EXPECT_EQ(err.text(), "DXT Compress: Image size must be power of 2!\n");
    EXPECT_EQ(odd.format(), NyxImage::RGBA_32);
    EXPECT_EQ(std::memcmp(odd.getData(0), copy.getData(0), static_cast<size_t>(odd.memSize())), 0);
    EXPECT_FALSE(odd.convert(NyxImage::UNDEF, out));
}

TEST(NyxImage, ColourConversionForTheImagesFormat) {
    NyxImage rgb = makeImage(1, 1, NyxImage::RGB_24);
    // 2.5 gives 3 and 254.49 gives 254, so this conversion rounds, unlike the integer read of a
    // float pixel, which cuts. -0.7 has to end at 0 and not at the nearest integer, -1.
    EXPECT_EQ(rgb.convertToColor4i(NyxColor4d(2.5, -0.7, 254.49, 1.0)), NyxColor4i(3, 0, 254, 1));
    EXPECT_EQ(rgb.convertToColor4d(NyxColor4i(1, 2, 3, 4)), NyxColor4d(1, 2, 3, 4));
    // Float formats carry float bit patterns in the integer colour.
    NyxImage fl = makeImage(1, 1, NyxImage::MONO_FLOAT_32);
    // 1e10 is beyond the range of an int, so it can only come back if the integer colour carries
    // the float's 32 bits and not its value.
    NyxColor4d const d(1.5, -2.25, 0.0, 1e10);
    EXPECT_EQ(fl.convertToColor4d(fl.convertToColor4i(d)), NyxColor4d(1.5, -2.25, 0.0, static_cast<float>(1e10)));
}

TEST(NyxImage, FlipsMoveWholePixels) {
    // One row, an even count and odd counts: with an odd height the middle row must stay where it
    // is.
    for (int h : {1, 2, 3, 5}) {
        NyxImage img = makeImage(3, h, NyxImage::RGB_FLOAT_96);
        // Arbitrary bytes can form NaN floats, which are unequal even to themselves, so the checks
        // below compare memory and not numbers.
        fillPattern(img);
        NyxImage orig(img);
        img.flipVertical();
        size_t const row = 3 * 12;
        for (int y = 0; y < h; ++y)
            EXPECT_EQ(std::memcmp(img.getData(0) + y * row, orig.getData(0) + (h - 1 - y) * row, row), 0);
        // The second vertical flip has to undo the first, because the horizontal check compares
        // with the original rows.
        img.flipVertical();
        img.flipHorizontal();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(std::memcmp(img.getData(0) + y * row + x * 12, orig.getData(0) + y * row + (2 - x) * 12, 12), 0);
    }
    // Block formats stay as they are.
    NyxImage dxt = makeImage(4, 4, NyxImage::RGBA_DXT1);
    fillPattern(dxt);
    NyxImage orig(dxt);
    vttest::StderrCapture err;
    dxt.flipVertical();
    EXPECT_EQ(std::memcmp(dxt.getData(0), orig.getData(0), 8), 0);
    // The comparison is for the whole text, so the message may come only once and not once per
    // pixel.
    EXPECT_EQ(err.text(), "getPixel not implemented for DXT1!\n");
}

TEST(NyxImage, MipmapsAreCopiedOnlyWhereTheyFit) {
    // The levels hold 16, 4 and 1 bytes. The second argument of setMipmap is the byte count and
    // the third the level, and a count larger than the level is refused instead of cut.
    NyxImage img = makeImage(4, 4, NyxImage::MONO_8, 3);
    unsigned char const four[4] = {1, 2, 3, 4};
    EXPECT_TRUE(img.setMipmap(four, 4, 1));
    EXPECT_EQ(img.getData(1)[3], 4);
    EXPECT_FALSE(img.setMipmap(four, 4, 3));  // no level 3
    EXPECT_FALSE(img.setMipmap(four, 4, 2));  // level 2 is one byte
    EXPECT_TRUE(img.setMipmap(four, 1, 2));
    EXPECT_FALSE(img.setMipmap(four, -1, 0));
    // An image given as the source follows the same rule: 8 x 8 is too large for level 0, 2 x 2
    // fits level 1, and an empty image is refused.
    NyxImage big = makeImage(8, 8, NyxImage::MONO_8);
    EXPECT_FALSE(img.setMipmap(big, 0));
    NyxImage small = makeImage(2, 2, NyxImage::MONO_8);
    EXPECT_TRUE(img.setMipmap(small, 1));
    EXPECT_FALSE(img.setMipmap(NyxImage(), 0));
}

TEST(NyxImage, HistogramsCountEveryChannel) {
    NyxImage img = makeImage(5, 3, NyxImage::RGB_24);
    fillPattern(img);
    std::vector<int> h = img.histogram();
    ASSERT_EQ(h.size(), 768u);
    for (int c = 0; c < 3; ++c) {
        int sum = 0;
        // The bins lie channel after channel, 256 for each, so value i of channel c is at c * 256
        // + i. Each channel must count all 5 * 3 = 15 pixels.
        for (int i = 0; i < 256; ++i) sum += h[c * 256 + i];
        EXPECT_EQ(sum, 15);
    }
    std::vector<double> cdf = img.CDF();
    // The last bin of each channel's running sum is the share of all pixels, so it has to reach 1;
    // the tolerance allows for rounding in the additions.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(cdf[c * 256 + 255], 1.0, 1e-12);

    // Values beyond 0..255 count at the ends; grey with alpha counts its alpha.
    NyxImage m16 = makeImage(2, 1, NyxImage::MONO_16);
    // A histogram limits where a conversion cuts: 1000 is counted in bin 255, while its low byte
    // would be 232.
    m16.setPixel(0, 0, NyxColor4i(1000, 0, 0, 0));
    m16.setPixel(1, 0, NyxColor4i(7, 0, 0, 0));
    h = m16.histogram();
    ASSERT_EQ(h.size(), 256u);
    EXPECT_EQ(h[255], 1);
    EXPECT_EQ(h[7], 1);
    NyxImage ga = makeImage(1, 1, NyxImage::MONOA_16);
    ga.setPixel(0, 0, NyxColor4i(10, 10, 10, 200));
    h = ga.histogram();
    EXPECT_EQ(h[10], 1);
    EXPECT_EQ(h[256 + 200], 1);
    // A 1 x 1 image and an image without pixels.
    std::vector<int> v(3, 9);
    NyxImage().histogram(v);
    EXPECT_TRUE(v.empty());
}

TEST(NyxImage, ChannelPlanes) {
    NyxImage img = makeImage(3, 2, NyxImage::RGBA_32, 2);
    fillPattern(img);
    NyxImage r, g, b, a;
    ASSERT_TRUE(img.decompose(r, g, b, a));
    EXPECT_EQ(r.format(), NyxImage::MONO_8);
    EXPECT_EQ(r.numMipmaps(), 1);
    NyxImage back;
    ASSERT_TRUE(back.compose(r, g, b, a));
    EXPECT_EQ(back.format(), NyxImage::RGBA_32);
    // The 24 bytes are level 0 only, 3 * 2 pixels of 4 bytes. The planes hold a single level, so
    // the second level of the source is not carried through.
    EXPECT_EQ(std::memcmp(back.getData(0), img.getData(0), 24), 0);
    ASSERT_TRUE(back.compose(r, g, b));
    EXPECT_EQ(back.format(), NyxImage::RGB_24);

    // Planes of another size are refused.
    NyxImage small = makeImage(2, 2, NyxImage::MONO_8);
    EXPECT_FALSE(back.compose(r, g, small));
    EXPECT_FALSE(back.compose(r, g, NyxImage()));
    // Composing into one of its own sources.
    ASSERT_TRUE(r.compose(r, g, b));
    EXPECT_EQ(r.format(), NyxImage::RGB_24);

    NyxImage hsv = makeImage(3, 1, NyxImage::RGB_24);
    hsv.setPixel(0, 0, NyxColor4i(255, 0, 0, 0));
    hsv.setPixel(1, 0, NyxColor4i(0, 0, 255, 0));
    hsv.setPixel(2, 0, NyxColor4i(100, 100, 100, 0));
    NyxImage h, s, v;
    // Hue is scaled from 0..360 to 0..255, so blue gives 240 / 360 * 255 = 170. getHSV marks the
    // missing hue of black with the largest double, which no byte can hold, so a pixel without
    // saturation is stored as 0.
    ASSERT_TRUE(hsv.decomposeHSV(h, s, v));
    EXPECT_EQ(h.getData(0)[0], 0);
    EXPECT_EQ(h.getData(0)[1], 170);  // 240 degrees
    EXPECT_EQ(h.getData(0)[2], 0);    // no saturation
    EXPECT_EQ(s.getData(0)[0], 255);
    EXPECT_EQ(s.getData(0)[2], 0);
    EXPECT_EQ(v.getData(0)[2], 100);
}

TEST(NyxImage, HsvOfPrimaryColours) {
    double h, s, v;
    NyxColor4i(0, 255, 0, 0).getHSV(h, s, v);
    EXPECT_DOUBLE_EQ(h, 120.0);
    // Red is the largest channel and blue exceeds green, so the hue falls below 0 by 60 * 128 /
    // 255 degrees and is moved up by 360, to about 329.9.
    NyxColor4i(255, 0, 128, 0).getHSV(h, s, v);
    EXPECT_NEAR(h, 360.0 - 60.0 * 128.0 / 255.0, 1e-9);
    // Black has a maximum of 0, and saturation divides by that maximum, so it needs a case of its
    // own.
    NyxColor4i(0, 0, 0, 0).getHSV(h, s, v);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(h, std::numeric_limits<double>::max());
}

TEST(NyxImage, RgbFromHsv) {
    // Values of the usual hexcone conversion (as Python's colorsys gives
    // them), times 255 and truncated.
    struct Case {
        double h, s, v;
        NyxColor4i rgb;
    } const cases[] = {
        {0, 1, 1, {255, 0, 0, 7}},        {60, 1, 1, {255, 255, 0, 7}},    {120, 1, 1, {0, 255, 0, 7}},
        {180, 1, 1, {0, 255, 255, 7}},    {240, 1, 1, {0, 0, 255, 7}},     {300, 1, 1, {255, 0, 255, 7}},
        {360, 1, 1, {255, 0, 0, 7}},      {30, 1, 1, {255, 127, 0, 7}},    {210, 0.5, 0.8, {102, 153, 204, 7}},
        {330, 0.25, 0.6, {153, 114, 133, 7}}, {90, 0.75, 0.4, {63, 102, 25, 7}}, {0, 0, 0.5, {127, 127, 127, 7}},
        {std::numeric_limits<double>::max(), 0, 128 / 255.0, {128, 128, 128, 7}},
        {-90, 1, 1, {127, 0, 255, 7}},    {450, 1, 1, {127, 255, 0, 7}},  // wrapped into 0..360
    };
    for (Case const& c : cases) {
        // Red, green and blue start with values that must all be replaced, while the alpha of 7
        // has to survive. In the table, a hue of 30 gives green 0.5 * 255 = 127.5, cut to 127.
        NyxColor4i got(1, 2, 3, 7);
        got.setHSV(c.h, c.s, c.v);
        EXPECT_EQ(got, c.rgb) << c.h << " " << c.s << " " << c.v;
    }
}

TEST(NyxImage, HsvRoundTripGivesEveryColourBack) {
    // Steps of 3 include both 0 and 255 and give 86 values per channel. The quotients in between
    // are rounded, and a product a hair below a whole number would lose 1 when cut, so setHSV has
    // to allow for that.
    int wrong = 0;
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 3) {
                NyxColor4i const c(r, g, b, 9);
                double h, s, v;
                c.getHSV(h, s, v);
                NyxColor4i back(0, 0, 0, 9);
                back.setHSV(h, s, v);
                // The right side runs only on a mismatch: it counts every one but reports the
                // first five, which keeps a broken conversion from flooding the log.
                if (!(back == c) && wrong++ < 5) ADD_FAILURE() << r << " " << g << " " << b;
            }
    EXPECT_EQ(wrong, 0);
}

TEST(NyxImage, SetAlphaOnMatchingColours) {
    NyxImage img = makeImage(2, 1, NyxImage::RGB_24);
    img.setPixel(0, 0, NyxColor4i(1, 2, 3, 0));
    img.setPixel(1, 0, NyxColor4i(1, 2, 4, 0));
    // An image without alpha is converted first, which gives every pixel 255; then the pixels
    // matching all three channels get the new value. The second pixel differs in blue alone and
    // keeps its 255 at byte 7.
    img.setAlpha(1, 2, 3, 0);
    ASSERT_EQ(img.format(), NyxImage::RGBA_32);
    EXPECT_EQ(img.getData(0)[3], 0);
    EXPECT_EQ(img.getData(0)[7], 255);

    NyxImage m16 = makeImage(1, 1, NyxImage::RGB_16);
    m16.setPixel(0, 0, NyxColor4i(255, 255, 255, 0));
    // The 100 is below 128, so the single alpha bit of RGBA_16 stays 0 and reads back as 0. White
    // is used because it comes through the 16-bit format unchanged and so still matches.
    m16.setAlpha(255, 255, 255, 100);
    ASSERT_EQ(m16.format(), NyxImage::RGBA_16);
    NyxColor4i c;
    m16.getPixel(0, 0, c);
    EXPECT_EQ(c.a, 0);
}

TEST(NyxImage, SubImagesStayInside) {
    NyxImage img = makeImage(4, 3, NyxImage::RGB_24, 2);
    fillPattern(img);
    NyxImage out;
    ASSERT_TRUE(img.getSubImage(0, 0, 4, 3, out));
    EXPECT_EQ(std::memcmp(out.getData(0), img.getData(0), 36), 0);
    EXPECT_EQ(out.numMipmaps(), 1);
    ASSERT_TRUE(img.getSubImage(1, 2, 2, 1, out));
    // Row 2, column 1 of a 4-pixel row starts at byte (2 * 4 + 1) * 3 = 27, and two pixels take 6
    // bytes.
    EXPECT_EQ(std::memcmp(out.getData(0), img.getData(0) + (2 * 4 + 1) * 3, 6), 0);

    NyxImage keep = makeImage(1, 1, NyxImage::MONO_8);
    keep.getData(0)[0] = 77;
    // The last two rectangles overflow an int if position and size are simply added, and the
    // wrapped sum would look as if it were inside. The 77 in keep shows that a refused call leaves
    // the target alone.
    const struct {
        int x, y, w, h;
    } bad[] = {{0, 0, 5, 3}, {0, 0, 4, 4}, {-1, 0, 2, 2}, {0, -1, 2, 2}, {1, 1, 0, 1},
               {2147483647, 0, 1, 1}, {3, 0, 2147483647, 1}};
    for (auto const& r : bad) {
        EXPECT_FALSE(img.getSubImage(r.x, r.y, r.w, r.h, keep)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        EXPECT_EQ(keep.getData(0)[0], 77);
    }
}

TEST(NyxImage, MoveCopyAndClear) {
    NyxImage a = makeImage(2, 2, NyxImage::MONO_16, 2);
    fillPattern(a);
    NyxImage b(a);
    EXPECT_EQ(b.memSize(), a.memSize());
    EXPECT_EQ(std::memcmp(b.getData(0), a.getData(0), static_cast<size_t>(a.memSize())), 0);
    NyxImage c;
    c.moveData(a);
    EXPECT_EQ(c.numMipmaps(), 2);
    EXPECT_EQ(a.format(), NyxImage::UNDEF);
    EXPECT_EQ(a.width(), 0);
    EXPECT_EQ(a.memSize(), 0);
    EXPECT_EQ(a.getData(0), nullptr);
    // Going through a reference makes this a self-assignment the compiler does not warn about. The
    // pixels must still be there after it.
    NyxImage& same = b;
    b = same;
    EXPECT_TRUE(b.hasPixels());
    b.clear();
    EXPECT_EQ(b.format(), NyxImage::UNDEF);
    EXPECT_FALSE(b.hasPixels());

    // A format set on a buffer too small for it reads no pixels.
    NyxImage d = makeImage(2, 2, NyxImage::MONO_8);
    // The buffer holds 4 bytes and RGBA_32 needs 16. getData then gives null, so each method that
    // touches pixels has to check for that; flipVertical returns nothing and just must not crash.
    d.setFormat(NyxImage::RGBA_32);
    NyxColor4i px;
    EXPECT_FALSE(d.getPixel(1, 1, px));
    EXPECT_EQ(d.getData(0), nullptr);
    d.flipVertical();
    NyxImage out;
    EXPECT_FALSE(d.convert(NyxImage::RGB_24, out));
    EXPECT_FALSE(d.getSubImage(0, 0, 1, 1, out));

    // Bytes handed to the constructor, filled up to the size.
    NyxImage e(std::vector<unsigned char>{1, 2, 3}, 2, 1, NyxImage::RGB_24);
    EXPECT_EQ(e.memSize(), 6);
    EXPECT_EQ(e.getData(0)[5], 0);
}

}  // namespace
