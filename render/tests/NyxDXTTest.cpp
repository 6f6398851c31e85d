// The DXT codec: the encoder's choices on hand-made blocks, every level of a
// chain, and cross-checks of both directions against libsquish and against a
// reference decoder written here from the S3TC format description.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <squish.h>

#include "NyxDXT.h"
#include "NyxImage.h"
#include "TestSupport.h"

namespace {

using F = NyxImage::Format;

// Only sizes and allocates; the pixels are not written here, so a test that looks at values fills
// them first. A failed allocation is recorded by EXPECT_TRUE but does not stop the caller.
NyxImage rgbaImage(int w, int h, int levels = 1) {
    NyxImage img;
    img.setSize(w, h, levels);
    img.setFormat(NyxImage::RGBA_32);
    EXPECT_TRUE(img.allocData());
    return img;
}

void fill(NyxImage& img, NyxColor4i c) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, c);
}

// Generated test pictures: smooth gradients, hard edges, noise and an alpha
// ramp, so every block kind occurs.
NyxImage testPicture(int w, int h, unsigned seed, bool with_alpha) {
    // The seed alone drives the noise, so the same arguments give the same picture on every run
    // with a given standard library.
    NyxImage img = rgbaImage(w, h);
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    // One pointer walks the whole level, which relies on rows of exactly w * 4 bytes with no
    // padding between them.
    unsigned char* p = img.getData(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4) {
            double const u = double(x) / w, v = double(y) / h;
            int r = int(255 * u), g = int(255 * v), b = int(128 + 127 * std::sin(12 * u + 7 * v));
            // Red is inverted on every third diagonal of 16-pixel tiles, starting with the tile at
            // the origin. A picture no larger than 16x16 is therefore inverted as a whole.
            if ((x / 16 + y / 16) % 3 == 0) r = 255 - r;                 // hard edges
            // The noise adds up to 36 either way, which can leave the byte range; the clamps below
            // bring it back.
            if (((x * 7) ^ (y * 13)) % 5 == 0) g += noise(gen) * 3;       // noise
            if (x > w / 2 && y > h / 2) b = (x * y) % 2 ? 30 : 220;      // checker
            p[0] = static_cast<unsigned char>(std::clamp(r, 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp(g, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp(b, 0, 255));
            // The mask wraps the ramp instead of clamping it. With w = 128 and x = 127 the ramp is
            // 253; row 0 keeps that, row 1 adds 9 and gets 262, stored as 6. Nearly opaque and
            // nearly clear pixels thus meet in one block.
            p[3] = with_alpha ? static_cast<unsigned char>((x * 255 / w + (y % 8) * 9) & 0xFF) : 255;
        }
    return img;
}

// ------------------------------------------------------------ reference decoder
// From the S3TC description: colours are 5-6-5, expanded by bit replication;
// c2, c3 lie at 1/3 and 2/3 (or c2 halfway and c3 transparent black when
// c0 <= c1 in DXT1); DXT3 alpha is 4 bits scaled to 0..255; DXT5 alpha
// interpolates in 7ths, or in 5ths with 0 and 255 when a0 <= a1.

struct Px {
    // Red, green, blue, alpha on the 0..255 scale, kept as doubles so that thirds, fifths and
    // sevenths stay unrounded. The comparison then allows for the codec's rounding.
    double c[4];
};

// Reads eight bytes: two little-endian 16-bit end points, then sixteen 2-bit palette indices with
// pixel 0 in the lowest bits. It builds all four palette entries first and then looks each pixel
// up.
void refColour(unsigned char const* b, bool dxt1, Px out[16]) {
    unsigned const c0 = b[0] | (b[1] << 8), c1 = b[2] | (b[3] << 8);
    // Expanded by replicating the top bits into the low ones.
    auto expand = [](unsigned c, double rgb[3]) {
        // For example, 5-bit red 12 becomes 96 | 3 = 99 and 6-bit green 25 becomes 100 | 1 = 101.
        // Replication maps the largest value, 31 or 63, to exactly 255, which a plain shift would
        // not.
        unsigned const r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
        rgb[0] = (r << 3) | (r >> 2);
        rgb[1] = (g << 2) | (g >> 4);
        rgb[2] = (b << 3) | (b >> 2);
    };
    double p[4][4];
    expand(c0, p[0]);
    expand(c1, p[1]);
    p[0][3] = p[1][3] = 255;
    for (int k = 0; k < 3; ++k) {
        // The end points are compared as packed 16-bit numbers, not by brightness. In the colour
        // half of DXT3 and DXT5 their order carries no meaning, so those always get four colours.
        if (!dxt1 || c0 > c1) {
            p[2][k] = (2 * p[0][k] + p[1][k]) / 3;
            p[3][k] = (p[0][k] + 2 * p[1][k]) / 3;
        } else {
            p[2][k] = (p[0][k] + p[1][k]) / 2;
            p[3][k] = 0;
        }
    }
    p[2][3] = 255;
    p[3][3] = (!dxt1 || c0 > c1) ? 255 : 0;
    // The top byte is widened before its shift, because a value of 128 or more shifted by 24 would
    // not fit a signed int.
    std::uint32_t const bits = b[4] | (b[5] << 8) | (b[6] << 16) | (std::uint32_t(b[7]) << 24);
    for (int i = 0; i < 16; ++i) std::memcpy(out[i].c, p[(bits >> (2 * i)) & 3], sizeof out[i].c);
}

// Decodes one block to sixteen pixels in row order. DXT1 is a single 8-byte colour block; the
// other two put eight bytes of alpha in front of it. The colour half is decoded first and its
// alpha of 255 is then overwritten.
void refDecode(F f, unsigned char const* b, Px out[16]) {
    if (f == NyxImage::RGBA_DXT1) {
        refColour(b, true, out);
        return;
    }
    refColour(b + 8, false, out);
    if (f == NyxImage::RGBA_DXT3) {
        // The low nibble comes first, so byte 0 holds pixel 0 in bits 0..3 and pixel 1 in bits
        // 4..7. One step is worth 17: 12 gives 204 and 15 gives 255.
        for (int i = 0; i < 16; ++i) out[i].c[3] = ((b[i / 2] >> (4 * (i % 2))) & 15) * 255.0 / 15.0;
        return;
    }
    double const a0 = b[0], a1 = b[1];
    double pal[8] = {a0, a1};
    // Entries 2 to 7 are the seventh steps when a0 > a1. Otherwise they are zeroed here and all
    // replaced below.
    for (int i = 1; i <= 6; ++i) pal[i + 1] = a0 > a1 ? ((7 - i) * a0 + i * a1) / 7 : 0;
    if (a0 <= a1) {
        // With a0 = 0 and a1 = 255 this gives 51, 102, 153 and 204 as entries 2 to 5, followed by
        // the fixed 0 and 255.
        for (int i = 1; i <= 4; ++i) pal[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        pal[6] = 0;
        pal[7] = 255;
    }
    std::uint64_t bits = 0;
    // The 3-bit indices cross byte borders, pixel 2 taking bits 6 to 8, so the six bytes are
    // joined into one 48-bit number before any index is read.
    for (int i = 0; i < 6; ++i) bits |= std::uint64_t(b[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i].c[3] = pal[(bits >> (3 * i)) & 7];
}

// Anything that is not DXT1 or DXT3 counts as DXT5, here and in blockBytes, so only the three
// compressed formats may be passed.
int squishFlag(F f) {
    return f == NyxImage::RGBA_DXT1 ? squish::kDxt1 : f == NyxImage::RGBA_DXT3 ? squish::kDxt3 : squish::kDxt5;
}

int blockBytes(F f) { return f == NyxImage::RGBA_DXT1 ? 8 : 16; }

// Root mean square error over the first channels of each pixel. Both sides must hold four bytes
// per pixel and the same number of pixels; with channels = 3 alpha is stepped over and left out of
// the divisor too.
double rmse(NyxImage const& a, unsigned char const* b, int channels) {
    double sum = 0;
    unsigned char const* p = a.getData(0);
    for (std::int64_t i = 0; i < a.numPixels(); ++i)
        for (int k = 0; k < channels; ++k) {
            double const d = double(p[i * 4 + k]) - b[i * 4 + k];
            sum += d * d;
        }
    return std::sqrt(sum / (a.numPixels() * channels));
}

// ------------------------------------------------------------ encoder choices

TEST(NyxDXT, OnlyPowerOfTwoSidesAreCompressed) {
    // The output starts as a valid image of another format, so that the refusal below can be seen
    // to leave its format alone.
    NyxImage out;
    out.setSize(1, 1);
    out.setFormat(NyxImage::MONO_8);
    out.allocData();
    {
        NyxImage img = rgbaImage(64, 48);
        vttest::StderrCapture err;
        EXPECT_FALSE(Nyx::compressDXTC(img, out, NyxImage::RGBA_DXT1));
        EXPECT_EQ(err.text(), "DXT Compress: Image size must be power of 2!\n");
        EXPECT_EQ(out.format(), NyxImage::MONO_8);
    }
    // Sides need not be equal, nor reach the block size of 4: 1x1 and 2x8 must be accepted as
    // well.
    for (auto [w, h] : {std::pair{64, 64}, std::pair{256, 16}, std::pair{1, 1}, std::pair{2, 8}}) {
        NyxImage img = rgbaImage(w, h);
        EXPECT_TRUE(Nyx::compressDXTC(img, out, NyxImage::RGBA_DXT5)) << w << "x" << h;
    }
}

TEST(NyxDXT, OneColourBlockQuantisedAndWidened) {
    // Expected values are what 5-6-5 can hold: 100 is stored as 12 in red and blue and 25 in
    // green, and widens to 99, 101, 99.
    const struct {
        NyxColor4i in, out;
    } cases[] = {
        {{255, 0, 0, 255}, {255, 0, 0, 255}},
        {{100, 100, 100, 255}, {99, 101, 99, 255}},
        {{0, 0, 0, 255}, {0, 0, 0, 255}},
    };
    for (auto const& c : cases) {
        NyxImage img = rgbaImage(4, 4);
        fill(img, c.in);
        NyxImage dxt, back;
        ASSERT_TRUE(img.convert(NyxImage::RGBA_DXT1, dxt));
        unsigned char const* b = dxt.getData(0);
        EXPECT_EQ(b[0] | (b[1] << 8), b[2] | (b[3] << 8));
        // Equal end points select DXT1's three-colour mode, where index 3 means transparent black.
        // All-zero indices keep every pixel on the first end point and opaque.
        EXPECT_EQ(b[4] | b[5] | b[6] | b[7], 0);
        ASSERT_TRUE(dxt.convert(NyxImage::RGBA_32, back));
        NyxColor4i px;
        back.getPixel(3, 3, px);
        EXPECT_EQ(px, c.out);
    }
}

TEST(NyxDXT, Dxt1TransparencyChoosesThreeColourMode) {
    NyxImage img = rgbaImage(4, 4);
    fill(img, NyxColor4i(200, 40, 40, 255));
    img.setPixel(0, 0, NyxColor4i(10, 200, 10, 255));
    // Alpha 127 is the highest value that still counts as transparent; the second half of the test
    // takes 128, the lowest opaque one.
    img.setPixel(2, 1, NyxColor4i(120, 120, 120, 127));
    NyxImage dxt, back;
    ASSERT_TRUE(img.convert(NyxImage::RGBA_DXT1, dxt));
    unsigned char const* b = dxt.getData(0);
    EXPECT_LE(b[0] | (b[1] << 8), b[2] | (b[3] << 8));
    ASSERT_TRUE(dxt.convert(NyxImage::RGBA_32, back));
    NyxColor4i px;
    back.getPixel(2, 1, px);
    // The pixel's grey is lost: the transparent palette entry has no colour of its own and decodes
    // as black.
    EXPECT_EQ(px, NyxColor4i(0, 0, 0, 0));
    back.getPixel(0, 0, px);
    EXPECT_EQ(px.a, 255);

    // Alpha 128 everywhere is opaque: four-colour mode, first end point larger.
    unsigned char* p = img.getData(0);
    for (int i = 0; i < 16; ++i) p[i * 4 + 3] = 128;
    ASSERT_TRUE(img.convert(NyxImage::RGBA_DXT1, dxt));
    // The pointer is fetched again because the conversion has written dxt anew and its buffer may
    // have moved.
    b = dxt.getData(0);
    // The comparison is strict because equal end points would already mean three-colour mode.
    EXPECT_GT(b[0] | (b[1] << 8), b[2] | (b[3] << 8));
    ASSERT_TRUE(dxt.convert(NyxImage::RGBA_32, back));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back.getData(0)[i * 4 + 3], 255);
}

TEST(NyxDXT, ExplicitAndInterpolatedAlpha) {
    NyxImage img = rgbaImage(4, 4);
    fill(img, NyxColor4i(50, 60, 70, 255));
    img.setPixel(1, 0, NyxColor4i(50, 60, 70, 200));
    NyxImage dxt, back;
    ASSERT_TRUE(img.convert(NyxImage::RGBA_DXT3, dxt));
    // 200 / 17 is about 11.8 and rounds to 12, or 0xC, in the high nibble. It decodes to 12 * 17 =
    // 204, the value expected below.
    EXPECT_EQ(dxt.getData(0)[0], 0xCF);  // pixel 0: 15, pixel 1: 12
    ASSERT_TRUE(dxt.convert(NyxImage::RGBA_32, back));
    EXPECT_EQ(back.getData(0)[3], 255);
    EXPECT_EQ(back.getData(0)[7], 204);

    img.setPixel(1, 0, NyxColor4i(50, 60, 70, 0));
    ASSERT_TRUE(img.convert(NyxImage::RGBA_DXT5, dxt));
    // The larger end point first selects the eight-value palette, in which 255 and 0 are the end
    // points themselves and so come back exactly.
    EXPECT_EQ(dxt.getData(0)[0], 255);
    EXPECT_EQ(dxt.getData(0)[1], 0);
    ASSERT_TRUE(dxt.convert(NyxImage::RGBA_32, back));
    EXPECT_EQ(back.getData(0)[3], 255);
    EXPECT_EQ(back.getData(0)[7], 0);

    // Values between the extremes are held better by the six-value palette,
    // whose 0 and 255 stay exact.
    fill(img, NyxColor4i(0, 0, 0, 100));
    img.setPixel(0, 0, NyxColor4i(0, 0, 0, 0));
    img.setPixel(1, 0, NyxColor4i(0, 0, 0, 255));
    img.setPixel(2, 0, NyxColor4i(0, 0, 0, 110));
    ASSERT_TRUE(img.convert(NyxImage::RGBA_DXT5, dxt));
    ASSERT_TRUE(dxt.convert(NyxImage::RGBA_32, back));
    EXPECT_EQ(back.getData(0)[3], 0);
    EXPECT_EQ(back.getData(0)[7], 255);
    // All four values fit the six-value palette, with 100 and 110 as end points and 0 and 255
    // built in. Eight values spread over 0..255 would offer about 72.9 and 109.3 around 100,
    // missing it.
    EXPECT_EQ(back.getData(0)[11], 110);
    EXPECT_EQ(back.getData(0)[15], 100);
}

TEST(NyxDXT, EveryLevelOfAChain) {
    // Nine levels take 256 down to 1, so the last two, 2x2 and 1x1, are smaller than a block.
    NyxImage img = rgbaImage(256, 256, 9);
    for (int l = 0; l < 9; ++l) {
        unsigned char* p = img.getData(l);
        int const n = img.levelWidth(l) * img.levelHeight(l);
        for (int i = 0; i < n; ++i, p += 4) {
            // Each level gets its own red, 0 to 240 in steps of 30. The tolerance of 8 below is
            // far less than a step, so a level read from the wrong place fails.
            p[0] = static_cast<unsigned char>(l * 30);
            p[1] = 255;
            p[2] = 0;
            p[3] = 255;
        }
    }
    for (F f : {NyxImage::RGBA_DXT1, NyxImage::RGBA_DXT3, NyxImage::RGBA_DXT5}) {
        NyxImage dxt, back;
        ASSERT_TRUE(img.convert(f, dxt));
        ASSERT_EQ(dxt.numMipmaps(), 9);
        ASSERT_TRUE(dxt.convert(NyxImage::RGBA_32, back));
        for (int l = 0; l < 9; ++l) {
            unsigned char const* p = back.getData(l);
            int const n = back.levelWidth(l) * back.levelHeight(l);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(p[i * 4], l * 30, 8) << NyxImage::formatToString(f) << " level " << l << " pixel " << i;
        }
    }
    // DXT1 to DXT5 goes through RGBA_32 and keeps the levels.
    NyxImage d1, d5, back;
    ASSERT_TRUE(img.convert(NyxImage::RGBA_DXT1, d1));
    ASSERT_TRUE(d1.convert(NyxImage::RGBA_DXT5, d5));
    EXPECT_EQ(d5.numMipmaps(), 9);
    ASSERT_TRUE(d5.convert(NyxImage::RGBA_32, back));
    EXPECT_NEAR(back.getData(8)[0], 240, 8);
}

TEST(NyxDXT, LevelsSmallerThanABlock) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 4}, std::pair{2, 2}, std::pair{8, 2}}) {
        NyxImage img = testPicture(w, h, 3, true);
        for (F f : {NyxImage::RGBA_DXT1, NyxImage::RGBA_DXT3, NyxImage::RGBA_DXT5}) {
            NyxImage dxt, back;
            ASSERT_TRUE(img.convert(f, dxt));
            ASSERT_TRUE(dxt.convert(NyxImage::RGBA_32, back));
            // The decoded image has the picture's real size; the pixels that pad a block out to
            // 4x4 must not appear in it.
            ASSERT_EQ(back.memSize(), img.memSize());
            if (w * h > 2) continue;  // two colours fit any block up to 5-6-5
            for (int i = 0; i < w * h; ++i) {
                unsigned char const* in = img.getData(0) + i * 4;
                unsigned char const* out = back.getData(0) + i * 4;
                // Transparent pixels decode to black, so their colour cannot be compared. The
                // picture's alpha is 0 at 1x1 and 0 and 127 at 2x1, so in DXT1 every pixel
                // reaching this point goes this way and the colours are checked in DXT3 and DXT5.
                if (f == NyxImage::RGBA_DXT1 && in[3] < 128) {
                    EXPECT_EQ(out[3], 0);
                    continue;
                }
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], in[k], 8) << w << "x" << h;
            }
        }
    }
}

TEST(NyxDXT, DecodersRefuseWhatIsNotTheirs) {
    NyxImage img = rgbaImage(4, 4);
    NyxImage out;
    vttest::StderrCapture err;
    // The source is plain RGBA_32, so there is nothing to decompress.
    EXPECT_FALSE(Nyx::decompressDXTC(img, out, NyxImage::RGBA_32));
    EXPECT_EQ(err.text(), "decompress: unsupported DXTC compression format!\n");
    NyxImage dxt;
    ASSERT_TRUE(img.convert(NyxImage::RGBA_DXT3, dxt));
    // A DXT3 image is refused by the DXT1 decoder. The next two calls have a proper source but a
    // target that is itself compressed or undefined.
    EXPECT_FALSE(Nyx::decompressDXT1(dxt, out, NyxImage::RGBA_32));
    EXPECT_FALSE(Nyx::decompressDXTC(dxt, out, NyxImage::RGBA_DXT1));
    EXPECT_FALSE(Nyx::decompressDXTC(dxt, out, NyxImage::UNDEF));
    // Into a narrower format the writer cuts as usual.
    ASSERT_TRUE(Nyx::decompressDXTC(dxt, out, NyxImage::MONO_8));
    EXPECT_EQ(out.format(), NyxImage::MONO_8);
}

// ------------------------------------------------------------ cross-checks

TEST(NyxDXT, DecoderAgreesWithSquishAndTheReference) {
    std::mt19937 gen(20);
    std::uniform_int_distribution<int> byte(0, 255);
    int const w = 64, h = 64;
    for (F f : {NyxImage::RGBA_DXT1, NyxImage::RGBA_DXT3, NyxImage::RGBA_DXT5}) {
        // Random blocks hit every mode: c0 > c1 and c0 <= c1, both DXT5 palettes.
        NyxImage dxt;
        dxt.setSize(w, h);
        dxt.setFormat(f);
        ASSERT_TRUE(dxt.allocData());
        // Any byte pattern is a decodable block, so random bytes also reach end-point orders and
        // indices that an encoder might not produce.
        for (std::int64_t i = 0; i < dxt.memSize(); ++i) dxt.getData(0)[i] = static_cast<unsigned char>(byte(gen));
        NyxImage ours;
        ASSERT_TRUE(dxt.convert(NyxImage::RGBA_32, ours));
        std::vector<unsigned char> theirs(w * h * 4);
        squish::DecompressImage(theirs.data(), w, h, dxt.getData(0), squishFlag(f));
        int worst_squish = 0;
        double worst_ref = 0;
        for (int by = 0; by < h / 4; ++by)
            for (int bx = 0; bx < w / 4; ++bx) {
                Px ref[16];
                // Blocks are stored row by row, w / 4 = 16 to a row. Block column 2 of block row 1
                // is number 18, at byte 144 in DXT1 and 288 in the others.
                refDecode(f, dxt.getData(0) + (by * (w / 4) + bx) * blockBytes(f), ref);
                for (int i = 0; i < 16; ++i) {
                    // Pixel i runs along the block's rows: i = 6 is column 2 of row 1 within the
                    // block.
                    int const x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    for (int k = 0; k < 4; ++k) {
                        int const v = ours.getData(0)[(y * w + x) * 4 + k];
                        worst_squish = std::max(worst_squish, std::abs(v - theirs[(y * w + x) * 4 + k]));
                        worst_ref = std::max(worst_ref, std::fabs(v - ref[i].c[k]));
                    }
                }
            }
        // One step of difference is allowed because interpolated entries are fractions that each
        // decoder may round its own way.
        EXPECT_LE(worst_squish, 1) << NyxImage::formatToString(f);
        EXPECT_LE(worst_ref, 1.0) << NyxImage::formatToString(f);
    }
}

// Here the blocks come from the encoder, not from random bytes, and the sides differ, so a mix-up
// of width and height in the block order would show.
TEST(NyxDXT, SquishDecodesOurBlocksAsWeDo) {
    NyxImage img = testPicture(128, 64, 7, true);
    for (F f : {NyxImage::RGBA_DXT1, NyxImage::RGBA_DXT3, NyxImage::RGBA_DXT5}) {
        NyxImage dxt, ours;
        ASSERT_TRUE(img.convert(f, dxt));
        ASSERT_TRUE(dxt.convert(NyxImage::RGBA_32, ours));
        std::vector<unsigned char> theirs(128 * 64 * 4);
        squish::DecompressImage(theirs.data(), 128, 64, dxt.getData(0), squishFlag(f));
        int worst = 0;
        for (size_t i = 0; i < theirs.size(); ++i) worst = std::max(worst, std::abs(ours.getData(0)[i] - theirs[i]));
        EXPECT_LE(worst, 1) << NyxImage::formatToString(f);
    }
}

// The encoder's error on generated pictures against libsquish's range fit
// and cluster fit, with a uniform colour metric.
TEST(NyxDXT, EncoderErrorCloseToSquish) {
    // Equal weights make squish minimise the same plain RGB error that rmse measures.
    float uniform[3] = {1.0f, 1.0f, 1.0f};
    for (unsigned seed : {1u}) {
        NyxImage img = testPicture(128, 128, seed, true);
        for (F f : {NyxImage::RGBA_DXT1, NyxImage::RGBA_DXT3, NyxImage::RGBA_DXT5}) {
            NyxImage src(img);
            if (f == NyxImage::RGBA_DXT1) {  // opaque: DXT1 alpha is one bit
                for (std::int64_t i = 0; i < src.numPixels(); ++i) src.getData(0)[i * 4 + 3] = 255;
            }
            NyxImage dxt, ours;
            ASSERT_TRUE(src.convert(f, dxt));
            ASSERT_TRUE(dxt.convert(NyxImage::RGBA_32, ours));
            // Sized from our own compressed image, since both codecs produce the same number of
            // bytes for one format and size.
            std::vector<unsigned char> blocks(static_cast<size_t>(dxt.memSize()));
            std::vector<unsigned char> theirs(128 * 128 * 4);
            squish::CompressImage(src.getData(0), 128, 128, blocks.data(), squishFlag(f) | squish::kColourClusterFit,
                                  uniform);
            squish::DecompressImage(theirs.data(), 128, 128, blocks.data(), squishFlag(f));
            double const our_rgb = rmse(src, ours.getData(0), 3);
            NyxImage squished = rgbaImage(128, 128);
            std::memcpy(squished.getData(0), theirs.data(), theirs.size());
            double const their_rgb = rmse(src, squished.getData(0), 3);
            // The buffers are used again for the range fit, so the cluster-fit error has to be
            // computed before this call.
            squish::CompressImage(src.getData(0), 128, 128, blocks.data(), squishFlag(f) | squish::kColourRangeFit,
                                  uniform);
            squish::DecompressImage(theirs.data(), 128, 128, blocks.data(), squishFlag(f));
            std::memcpy(squished.getData(0), theirs.data(), theirs.size());
            double const range_rgb = rmse(src, squished.getData(0), 3);
            // The farthest pair of block colours as end points is a range fit:
            // on par with squish's, within twice its cluster fit.
            EXPECT_LT(our_rgb, range_rgb * 1.15) << NyxImage::formatToString(f) << " seed " << seed;
            // The bounds are relative to squish on the same picture, so they do not depend on how
            // hard the picture is to compress.
            EXPECT_LT(our_rgb, their_rgb * 2.0) << NyxImage::formatToString(f) << " seed " << seed;
            if (f == NyxImage::RGBA_DXT5) {
                // Alpha: both pick from the same palettes.
                double ours_a = 0, theirs_a = 0;
                for (std::int64_t i = 0; i < src.numPixels(); ++i) {
                    ours_a += std::pow(ours.getData(0)[i * 4 + 3] - src.getData(0)[i * 4 + 3], 2);
                    theirs_a += std::pow(theirs[i * 4 + 3] - src.getData(0)[i * 4 + 3], 2);
                }
                // Sums of squared differences over the whole picture. The added 1.0 keeps the
                // bound usable if squish's own sum were zero, when the 5 percent would allow
                // nothing.
                EXPECT_LE(ours_a, theirs_a * 1.05 + 1.0);
            }
        }
    }
}

}  // namespace
