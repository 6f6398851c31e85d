// S3TC encoder and decoders. The encoder is exhaustive within a block: the
// colour end points are the two block colours farthest apart, every pixel
// takes the nearest palette entry. Blocks are little-endian as the format
// defines them: two 5-6-5 end points and 2-bit indices (pixel k at bits 2k),
// DXT3 4-bit alpha (pixel k at bits 4k), DXT5 two alpha end points and 3-bit
// indices (pixel k at bits 3k of 48).

#include "NyxDXT.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KbxFileUtil.h"

#include "AmxTools.h"

namespace {

using Format = NyxImage::Format;

// Signed ints let channel differences go negative in colorDist().
struct Rgb {
    int r, g, b;
};

// Refills the low bits from the high ones, so both ends of the range are kept: 0 stays 0, 31 gives
// 248 + 7 = 255 and 63 gives 252 + 3 = 255. Encoder and decoder share it, so distances are
// measured against the colours that decoding will produce.
Rgb widen565(unsigned w) {
    int const r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
    return {r * 8 + r / 4, g * 4 + g / 16, b * 8 + b / 4};
}

// Squared distance is enough because results are only compared with each other. The largest, black
// to white, is 3 * 255 * 255 = 195075.
int colorDist(Rgb const& a, Rgb const& b) {
    int const dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// One level as 5-6-5 words and alpha bytes, read through the source's
// integer accessor (or straight from the bytes of the common formats).
void quantiseLevel(NyxImage const& src, int level, std::vector<std::uint16_t>& words, std::vector<unsigned char>& alpha) {
    int const w = src.levelWidth(level), h = src.levelHeight(level);
    size_t const n = static_cast<size_t>(w) * h;
    words.resize(n);
    alpha.resize(n);
    unsigned char const* p = src.getData(level);
    Format const f = src.format();
    // Drops the low bits of each component without rounding: (255, 128, 7) becomes 31, 32, 0,
    // which is the word 0xFC00. The masks keep a component from spilling into its neighbour's
    // bits.
    auto pack = [](int r, int g, int b) {
        return static_cast<std::uint16_t>((((r & 0xFF) >> 3) << 11) | (((g & 0xFF) >> 2) << 5) | ((b & 0xFF) >> 3));
    };
    // These two formats are plain bytes in red, green, blue order, so they are read without an
    // accessor call per pixel.
    if (f == NyxImage::RGBA_32 || f == NyxImage::RGB_24) {
        int const bpp = f == NyxImage::RGBA_32 ? 4 : 3;
        for (size_t i = 0; i < n; ++i, p += bpp) {
            words[i] = pack(p[0], p[1], p[2]);
            // Without an alpha byte the pixel counts as opaque, which keeps DXT1 blocks in the
            // four-colour mode.
            alpha[i] = bpp == 4 ? p[3] : 255;
        }
        return;
    }
    NyxImage::FormatInfo const& fi = src.info();
    int const bpp = fi.bits_per_pixel / 8;
    for (size_t i = 0; i < n; ++i, p += bpp) {
        // Preset to opaque black, so a component that the accessor leaves alone has a defined
        // value.
        NyxColor4i c(0, 0, 0, 255);
        fi.get4i(p, c);
        words[i] = pack(c.r, c.g, c.b);
        alpha[i] = static_cast<unsigned char>(c.a);
    }
}

// The 16 words and alphas of the block at (x0, y0). Entries of pixels beyond
// a level narrower or lower than 4 repeat the nearest existing pixel, so they
// change neither the end points nor the transparency test.
void getBlock(std::vector<std::uint16_t> const& words, std::vector<unsigned char> const& alpha, int w, int h, int x0,
              int y0, std::uint16_t block[16], unsigned char ablock[16]) {
    for (int j = 0; j < 4; ++j) {
        // Clamping repeats the last row, and the line for x does the same with the last column: a
        // level 2 pixels wide is read at x = 0, 1, 1, 1.
        int const y = y0 + j < h ? y0 + j : h - 1;
        for (int i = 0; i < 4; ++i) {
            int const x = x0 + i < w ? x0 + i : w - 1;
            size_t const k = static_cast<size_t>(y) * w + x;
            block[4 * j + i] = words[k];
            ablock[4 * j + i] = alpha[k];
        }
    }
}

void chooseEndpoints(Rgb const colors[16], std::uint16_t const block[16], std::uint16_t& c0, std::uint16_t& c1) {
    // Starting at -1 lets a distance of 0 win, so a block of one colour still yields a valid pair,
    // pixels 0 and 1. All 120 pairs are tried, and on a tie the first one found stays.
    int best = -1, bi = 0, bj = 1;
    for (int i = 0; i < 15; ++i)
        for (int j = i + 1; j < 16; ++j) {
            int const d = colorDist(colors[i], colors[j]);
            if (d > best) {
                best = d;
                bi = i;
                bj = j;
            }
        }
    // The original words are returned rather than the widened colours, so the end points are
    // stored without another conversion.
    c0 = block[bi];
    c1 = block[bj];
}

// A DXT1 decoder reads the mode from the order of the words: c0 > c1 means four colours, anything
// else three colours plus a transparent entry. Opaque blocks therefore need the larger word first
// and transparent ones the smaller. This must run before genBitMask(), because a swap changes what
// the indices refer to.
void correctEndDXT1(std::uint16_t& c0, std::uint16_t& c1, bool transparent) {
    if (transparent ? c1 < c0 : c0 < c1) {
        std::uint16_t const t = c0;
        c0 = c1;
        c1 = t;
    }
}

// Builds the palette with the same arithmetic as colourPalette(), then gives each pixel the index
// of its nearest entry. If the two formulas drifted apart, the chosen index might no longer be the
// best one after decoding.
std::uint32_t genBitMask(std::uint16_t c0, std::uint16_t c1, Rgb const colors[16], bool three_colour,
                         unsigned char const* alpha) {
    Rgb pal[4];
    pal[0] = widen565(c0);
    pal[1] = widen565(c1);
    if (three_colour) {
        pal[2] = {(pal[0].r + pal[1].r) / 2, (pal[0].g + pal[1].g) / 2, (pal[0].b + pal[1].b) / 2};
        // Only fills the slot: with three colours the search stops before entry 3, which stands
        // for transparent.
        pal[3] = pal[2];
    } else {
        // Adding 1 before dividing by 3 rounds to the nearest whole number: between 0 and 100 the
        // two steps are 101 / 3 = 33 and 201 / 3 = 67.
        pal[2] = {(2 * pal[0].r + pal[1].r + 1) / 3, (2 * pal[0].g + pal[1].g + 1) / 3, (2 * pal[0].b + pal[1].b + 1) / 3};
        pal[3] = {(pal[0].r + 2 * pal[1].r + 1) / 3, (pal[0].g + 2 * pal[1].g + 1) / 3, (pal[0].b + 2 * pal[1].b + 1) / 3};
    }
    int const entries = three_colour ? 3 : 4;
    std::uint32_t mask = 0;
    for (int k = 0; k < 16; ++k) {
        std::uint32_t idx;
        // The caller passes alpha only for a DXT1 block with at least one pixel below 128, so
        // index 3 is not forced on other blocks.
        if (alpha && alpha[k] < 128) {
            idx = 3;
        } else {
            idx = 0;
            int best = colorDist(colors[k], pal[0]);
            for (int e = 1; e < entries; ++e) {
                int const d = colorDist(colors[k], pal[e]);
                // A strict comparison gives ties to the lowest index. When both end points are
                // equal, index 0 is chosen throughout.
                if (d < best) {
                    best = d;
                    idx = static_cast<std::uint32_t>(e);
                }
            }
        }
        mask |= idx << (2 * k);
    }
    return mask;
}

// Colour half of a block: end points, then the index word.
void encodeColour(std::uint16_t const block[16], unsigned char const* ablock, bool dxt1, unsigned char* out) {
    Rgb colors[16];
    for (int k = 0; k < 16; ++k) colors[k] = widen565(block[k]);
    std::uint16_t c0, c1;
    chooseEndpoints(colors, block, c0, c1);
    bool transparent = false;
    // Only DXT1 carries transparency in its colour half. For DXT3 and DXT5 the end points stay in
    // the order found, since colourPalette() reads those as four colours whatever the order.
    if (dxt1) {
        for (int k = 0; k < 16; ++k) transparent = transparent || ablock[k] < 128;
        correctEndDXT1(c0, c1, transparent);
    }
    // An opaque DXT1 block can still have c0 == c1, which decodes in the three-colour mode. That
    // happens only when its 16 words are identical, and then each index is 0, which means the same
    // colour in both modes.
    std::uint32_t const mask = genBitMask(c0, c1, colors, transparent, transparent ? ablock : nullptr);
    Kbx::putLE16(out, c0);
    Kbx::putLE16(out + 2, c1);
    Kbx::putLE32(out + 4, mask);
}

// DXT5 alpha palettes: eight values when a0 > a1, else six plus 0 and 255.
void alphaPalette(int a0, int a1, int pal[8]) {
    pal[0] = a0;
    pal[1] = a1;
    if (a0 > a1) {
        // The added 3 rounds the division by 7. For a0 = 255 and a1 = 0 the first step is (6 * 255
        // + 3) / 7 = 219 and the last (255 + 3) / 7 = 36.
        for (int i = 1; i <= 6; ++i) pal[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        // Equal end points come here too. For 10 and 20 the steps are 12, 14, 16 and 18, followed
        // by the fixed 0 and 255.
        for (int i = 1; i <= 4; ++i) pal[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        pal[6] = 0;
        pal[7] = 255;
    }
}

// Indices against one palette; returns the summed absolute error.
int genAlphaBitMask(int a0, int a1, unsigned char const ablock[16], std::uint64_t& bits) {
    int pal[8];
    alphaPalette(a0, a1, pal);
    bits = 0;
    int err = 0;
    for (int k = 0; k < 16; ++k) {
        int best = std::abs(ablock[k] - pal[0]), idx = 0;
        for (int e = 1; e < 8; ++e) {
            int const d = std::abs(ablock[k] - pal[e]);
            if (d < best) {
                best = d;
                idx = e;
            }
        }
        err += best;
        // The index is widened before the shift, because the last pixel's bits start at 45, beyond
        // a 32-bit integer.
        bits |= static_cast<std::uint64_t>(idx) << (3 * k);
    }
    return err;
}

// Finds the range of all values and the range of those strictly between 0 and 255. The inner pair
// starts reversed, so inner_lo > inner_hi afterwards means that the block holds nothing but 0 and
// 255.
void chooseAlphaEndpoints(unsigned char const ablock[16], int& lo, int& hi, int& inner_lo, int& inner_hi) {
    lo = 255, hi = 0, inner_lo = 255, inner_hi = 0;
    for (int k = 0; k < 16; ++k) {
        int const a = ablock[k];
        lo = a < lo ? a : lo;
        hi = a > hi ? a : hi;
        if (a != 0 && a != 255) {
            inner_lo = a < inner_lo ? a : inner_lo;
            inner_hi = a > inner_hi ? a : inner_hi;
        }
    }
}

// The eight-value palette over the block's range, or the six-value one over
// the values between 0 and 255 (which it holds exactly) when that fits better.
void encodeAlphaDXT5(unsigned char const ablock[16], unsigned char* out) {
    int lo, hi, inner_lo, inner_hi;
    chooseAlphaEndpoints(ablock, lo, hi, inner_lo, inner_hi);
    // The higher value goes first, as a0 > a1 is what selects the eight-value palette.
    int a0 = hi, a1 = lo;
    std::uint64_t bits;
    int err = genAlphaBitMask(a0, a1, ablock, bits);
    // An exact first fit needs no second try. For 0, 100, 110 and 255 the eight-value palette
    // misses 100 by 9 and 110 by 1, while the six-value one with ends 100 and 110 holds all four
    // exactly and wins.
    if (err > 0 || a0 == a1) {
        // A flat block of 0 or 255 has no inner values, so both ends take the block's own value.
        // The ends must not stay reversed, or a0 > a1 would select the other palette.
        if (inner_lo > inner_hi) inner_lo = inner_hi = (lo == hi ? lo : 0);
        std::uint64_t bits6;
        int const err6 = genAlphaBitMask(inner_lo, inner_hi, ablock, bits6);
        if (err6 < err || a0 == a1) {
            a0 = inner_lo;
            a1 = inner_hi;
            bits = bits6;
        }
    }
    out[0] = static_cast<unsigned char>(a0);
    out[1] = static_cast<unsigned char>(a1);
    // Stores the 48 index bits lowest byte first, the order in which decodeBlock() collects them.
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<unsigned char>(bits >> (8 * i));
}

// Keeps the upper four bits of each alpha, the even pixel in the low half of the byte. An alpha of
// 200 is stored as 12 and decodes to 12 * 17 = 204.
void encodeAlphaDXT3(unsigned char const ablock[16], unsigned char* out) {
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>((ablock[2 * i] >> 4) | ((ablock[2 * i + 1] >> 4) << 4));
}

bool isPow2(int side) { return side >= 1 && AmxTools::nearestPow2(side) == side; }

// ---------------------------------------------------------------- decoding

// The four palette colours of a colour block as red, green, blue, alpha.
void colourPalette(unsigned char const* blk, bool dxt1, unsigned char pal[4][4]) {
    unsigned const c0 = Kbx::getLE16(blk), c1 = Kbx::getLE16(blk + 2);
    Rgb const p0 = widen565(c0), p1 = widen565(c1);
    auto set = [&](int e, int r, int g, int b, int a) {
        pal[e][0] = static_cast<unsigned char>(r);
        pal[e][1] = static_cast<unsigned char>(g);
        pal[e][2] = static_cast<unsigned char>(b);
        pal[e][3] = static_cast<unsigned char>(a);
    };
    set(0, p0.r, p0.g, p0.b, 255);
    set(1, p1.r, p1.g, p1.b, 255);
    // Only DXT1 gives the order of the words a meaning, and equal words count as the three-colour
    // mode. Its entry 3 is black with alpha 0.
    if (!dxt1 || c0 > c1) {
        set(2, (2 * p0.r + p1.r + 1) / 3, (2 * p0.g + p1.g + 1) / 3, (2 * p0.b + p1.b + 1) / 3, 255);
        set(3, (p0.r + 2 * p1.r + 1) / 3, (p0.g + 2 * p1.g + 1) / 3, (p0.b + 2 * p1.b + 1) / 3, 255);
    } else {
        set(2, (p0.r + p1.r) / 2, (p0.g + p1.g) / 2, (p0.b + p1.b) / 2, 255);
        set(3, 0, 0, 0, 0);
    }
}

// Decodes one block into 16 RGBA pixels.
void decodeBlock(Format f, unsigned char const* blk, unsigned char px[16][4]) {
    // In DXT3 and DXT5 the 8 alpha bytes come first and the colour half follows.
    unsigned char const* colour = f == NyxImage::RGBA_DXT1 ? blk : blk + 8;
    unsigned char pal[4][4];
    colourPalette(colour, f == NyxImage::RGBA_DXT1, pal);
    std::uint32_t const idx = Kbx::getLE32(colour + 4);
    // Copies alpha along with the colour. For DXT1 that is the final alpha; the other two formats
    // overwrite it below.
    for (int k = 0; k < 16; ++k) std::memcpy(px[k], pal[(idx >> (2 * k)) & 3], 4);
    if (f == NyxImage::RGBA_DXT3) {
        // Multiplying by 17 spreads 0 to 15 evenly over 0 to 255. Pixel 5 sits in the high half of
        // byte 2.
        for (int k = 0; k < 16; ++k) px[k][3] = static_cast<unsigned char>(((blk[k / 2] >> (4 * (k & 1))) & 15) * 17);
    } else if (f == NyxImage::RGBA_DXT5) {
        int apal[8];
        alphaPalette(blk[0], blk[1], apal);
        std::uint64_t bits = 0;
        for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(blk[2 + i]) << (8 * i);
        for (int k = 0; k < 16; ++k) px[k][3] = static_cast<unsigned char>(apal[(bits >> (3 * k)) & 7]);
    }
}

// Common worker of the three public decoders. The image is built in a separate result, so out
// keeps its contents on failure and may be the source itself.
bool decompress(NyxImage const& src, NyxImage& out, Format target, Format expected) {
    if (src.format() != expected || !src.hasPixels()) return false;
    if (target <= NyxImage::UNDEF || target >= NyxImage::NUM_FORMATS || NyxImage::isDXT(target)) return false;
    NyxImage result;
    result.copyHeader(src);
    // Size and level count come from the source and setFormat() then recomputes the byte size, so
    // both must precede allocData().
    result.setFormat(target);
    if (!result.allocData()) return false;
    NyxImage::FormatInfo const& fi = result.info();
    int const bpp = fi.bits_per_pixel / 8;
    int const block_bytes = expected == NyxImage::RGBA_DXT1 ? 8 : 16;
    for (int l = 0; l < src.numMipmaps(); ++l) {
        int const w = result.levelWidth(l), h = result.levelHeight(l);
        // The source's level sides are already rounded up to multiples of 4, while w and h are
        // true pixel sizes. A level of 6 x 6 has 2 x 2 blocks.
        int const bw = src.levelWidth(l) / 4, bh = src.levelHeight(l) / 4;
        unsigned char const* blk = src.getData(l);
        unsigned char* dst = result.getData(l);
        for (int by = 0; by < bh; ++by)
            for (int bx = 0; bx < bw; ++bx, blk += block_bytes) {
                unsigned char px[16][4];
                decodeBlock(expected, blk, px);
                for (int j = 0; j < 4; ++j) {
                    int const y = 4 * by + j;
                    // Pixels past the true edge exist only as block padding. In a level 6 pixels
                    // wide the second block writes x = 4 and 5 and drops the rest.
                    if (y >= h) break;
                    for (int i = 0; i < 4; ++i) {
                        int const x = 4 * bx + i;
                        if (x >= w) break;
                        unsigned char* p = dst + (static_cast<size_t>(y) * w + x) * bpp;
                        unsigned char const* c = px[4 * j + i];
                        if (target == NyxImage::RGBA_32) {
                            std::memcpy(p, c, 4);
                        } else {
                            fi.set4i(p, NyxColor4i(c[0], c[1], c[2], c[3]));
                        }
                    }
                }
            }
    }
    out.moveData(result);
    return true;
}

}  // namespace

namespace Nyx {

// Encodes each mipmap level of an uncompressed source whose sides are powers of two. The output is
// replaced only after the last level is done, so on failure it stays as it was.
bool compressDXTC(NyxImage const& source, NyxImage& output, NyxImage::Format target) {
    if (!isPow2(source.width()) || !isPow2(source.height())) {
        std::fprintf(stderr, "DXT Compress: Image size must be power of 2!\n");
        return false;
    }
    // A compressed source is refused here; NyxImage::convert() goes through RGBA_32 for that case.
    if (!NyxImage::isDXT(target) || NyxImage::isDXT(source.format()) || source.format() == NyxImage::UNDEF ||
        !source.hasPixels())
        return false;
    NyxImage result;
    result.copyHeader(source);
    result.setFormat(target);
    if (!result.allocData()) return false;
    int const block_bytes = target == NyxImage::RGBA_DXT1 ? 8 : 16;
    std::vector<std::uint16_t> words;
    std::vector<unsigned char> alpha;
    for (int l = 0; l < source.numMipmaps(); ++l) {
        int const w = source.levelWidth(l), h = source.levelHeight(l);
        quantiseLevel(source, l, words, alpha);
        unsigned char* out = result.getData(l);
        // A level smaller than 4 x 4 still produces one whole block, which agrees with the
        // rounding in levelWidth() and levelHeight() that sized the result.
        for (int y0 = 0; y0 < h; y0 += 4)
            for (int x0 = 0; x0 < w; x0 += 4, out += block_bytes) {
                std::uint16_t block[16];
                unsigned char ablock[16];
                getBlock(words, alpha, w, h, x0, y0, block, ablock);
                switch (target) {
                    case NyxImage::RGBA_DXT1:
                        encodeColour(block, ablock, true, out);
                        break;
                    case NyxImage::RGBA_DXT3:
                        encodeAlphaDXT3(ablock, out);
                        encodeColour(block, ablock, false, out + 8);
                        break;
                    default:
                        encodeAlphaDXT5(ablock, out);
                        encodeColour(block, ablock, false, out + 8);
                        break;
                }
            }
    }
    output.moveData(result);
    return true;
}

// Picks the decoder by the source's format. Called directly, each of the three decoders instead
// returns false if the source has another format.
bool decompressDXTC(NyxImage const& source, NyxImage& output, NyxImage::Format target) {
    switch (source.format()) {
        case NyxImage::RGBA_DXT1:
            return decompressDXT1(source, output, target);
        case NyxImage::RGBA_DXT3:
            return decompressDXT3(source, output, target);
        case NyxImage::RGBA_DXT5:
            return decompressDXT5(source, output, target);
        default:
            std::fprintf(stderr, "decompress: unsupported DXTC compression format!\n");
            return false;
    }
}

bool decompressDXT1(NyxImage const& source, NyxImage& output, NyxImage::Format target) {
    return decompress(source, output, target, NyxImage::RGBA_DXT1);
}

bool decompressDXT3(NyxImage const& source, NyxImage& output, NyxImage::Format target) {
    return decompress(source, output, target, NyxImage::RGBA_DXT3);
}

bool decompressDXT5(NyxImage const& source, NyxImage& output, NyxImage::Format target) {
    return decompress(source, output, target, NyxImage::RGBA_DXT5);
}

}  // namespace Nyx
