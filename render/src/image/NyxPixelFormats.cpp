// The format table: one row per pixel format with its size and the four
// accessors that read and write one pixel. Multi-byte values are in host
// order and may sit at any address, so they are moved with memcpy.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "NyxImage.h"
#include "NyxNumeric.h"

namespace {

// Copies sizeof(T) bytes from p, so T decides both the width and the sign: the byte 0xFF loads as
// 255 with std::uint8_t and as -1 with std::int8_t.
template <class T>
T load(unsigned char const* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The type of v alone sets how many bytes are written, so callers cast to the stored type first. A
// plain int passed for a 16-bit pixel would run on into the next pixel.
template <class T>
void store(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Stretches 5 bits to 0..255 by adding the top bits again at the bottom: 31 gives 248 + 7 = 255
// and 16 gives 128 + 4 = 132. The added part is at most 7, so the division by 8 in the setters
// brings back the same 5 bits.
int widen5(int v) { return v * 8 + v / 4; }
// The 6-bit counterpart: 63 gives 252 + 3 = 255, and the added part is at most 3, so division by 4
// undoes it.
int widen6(int v) { return v * 4 + v / 16; }

// Grey has no alpha of its own, so alpha is set to opaque.
void setGrey(NyxColor4i& c, int v) {
    c.r = c.g = c.b = v;
    c.a = 255;
}
void setGrey(NyxColor4d& c, double v) {
    c.r = c.g = c.b = v;
    c.a = 255.0;
}

// Returns false so that an accessor can report and fail in one statement. The pixel and the colour
// stay untouched, and a caller looping over pixels gets one message for each call.
bool notImplemented(char const* what, char const* name) {
    std::fprintf(stderr, "%s not implemented for %s!\n", what, name);
    return false;
}

// RGB_16: red 15-11, green 10-5, blue 4-0.
bool getPixelRGB16(unsigned char const* p, NyxColor4i& c) {
    // The fields are taken from the 16-bit value, not from single bytes, so the shifts hold on any
    // host byte order. c.a is not written and keeps what the caller put there.
    unsigned const w = load<std::uint16_t>(p);
    c.r = widen5((w >> 11) & 31);
    c.g = widen6((w >> 5) & 63);
    c.b = widen5(w & 31);
    return true;
}
bool setPixelRGB16(unsigned char* p, NyxColor4i const& c) {
    // Each component is first cut to its low 8 bits, which keeps it inside its field but wraps
    // instead of clamping: 255 gives 31 in red, while 256 gives 0. Callers that may exceed 255
    // have to clamp before this.
    unsigned const w = (((c.r & 0xFF) / 8) << 11) | (((c.g & 0xFF) / 4) << 5) | ((c.b & 0xFF) / 8);
    store(p, static_cast<std::uint16_t>(w));
    return true;
}
bool getPixelRGB16_4d(unsigned char const*, NyxColor4d&) { return notImplemented("getPixel", "RGB16_4d"); }
bool setPixelRGB16_4d(unsigned char*, NyxColor4d const&) { return notImplemented("setPixel", "RGB16_4d"); }

// RGBA_16: red 15-11, green 10-6, blue 5-1, alpha bit 0.
bool getPixelRGBA16(unsigned char const* p, NyxColor4i& c) {
    unsigned const w = load<std::uint16_t>(p);
    c.r = widen5((w >> 11) & 31);
    c.g = widen5((w >> 6) & 31);
    c.b = widen5((w >> 1) & 31);
    // One bit of alpha can only mean clear or opaque, so it reads as 0 or 255 with nothing
    // between.
    c.a = (w & 1) ? 255 : 0;
    return true;
}
bool setPixelRGBA16(unsigned char* p, NyxColor4i const& c) {
    // Green has 5 bits here, so it is divided by 8 and not by 4 as in RGB_16. Alpha is compared
    // whole, without the 8-bit mask: 127 clears the bit and 128 sets it.
    unsigned const w = (((c.r & 0xFF) / 8) << 11) | (((c.g & 0xFF) / 8) << 6) | (((c.b & 0xFF) / 8) << 1) |
                       (c.a > 127 ? 1u : 0u);
    store(p, static_cast<std::uint16_t>(w));
    return true;
}
bool getPixelRGBA16_4d(unsigned char const*, NyxColor4d&) { return notImplemented("getPixel", "RGBA16_4d"); }
bool setPixelRGBA16_4d(unsigned char*, NyxColor4d const&) { return notImplemented("setPixel", "RGBA16_4d"); }

bool getPixelRGB24(unsigned char const* p, NyxColor4i& c) {
    c.r = p[0];
    c.g = p[1];
    c.b = p[2];
    c.a = 255;
    return true;
}
// The casts keep the low 8 bits, so 300 is stored as 44. Alpha has no place in this format and is
// dropped.
bool setPixelRGB24(unsigned char* p, NyxColor4i const& c) {
    p[0] = static_cast<unsigned char>(c.r);
    p[1] = static_cast<unsigned char>(c.g);
    p[2] = static_cast<unsigned char>(c.b);
    return true;
}
bool getPixelRGB24_4d(unsigned char const* p, NyxColor4d& c) {
    c.r = p[0];
    c.g = p[1];
    c.b = p[2];
    c.a = 255.0;
    return true;
}
// Fractions are cut, not rounded: 254.9 is stored as 254. truncToInt comes first because casting a
// NaN or a far too large double straight to an integer type is undefined.
bool setPixelRGB24_4d(unsigned char* p, NyxColor4d const& c) {
    p[0] = static_cast<unsigned char>(Nyx::truncToInt(c.r));
    p[1] = static_cast<unsigned char>(Nyx::truncToInt(c.g));
    p[2] = static_cast<unsigned char>(Nyx::truncToInt(c.b));
    return true;
}

bool getPixelRGBA32(unsigned char const* p, NyxColor4i& c) {
    c.r = p[0];
    c.g = p[1];
    c.b = p[2];
    c.a = p[3];
    return true;
}
bool setPixelRGBA32(unsigned char* p, NyxColor4i const& c) {
    p[0] = static_cast<unsigned char>(c.r);
    p[1] = static_cast<unsigned char>(c.g);
    p[2] = static_cast<unsigned char>(c.b);
    p[3] = static_cast<unsigned char>(c.a);
    return true;
}
bool getPixelRGBA32_4d(unsigned char const* p, NyxColor4d& c) {
    c.r = p[0];
    c.g = p[1];
    c.b = p[2];
    c.a = p[3];
    return true;
}
bool setPixelRGBA32_4d(unsigned char* p, NyxColor4d const& c) {
    p[0] = static_cast<unsigned char>(Nyx::truncToInt(c.r));
    p[1] = static_cast<unsigned char>(Nyx::truncToInt(c.g));
    p[2] = static_cast<unsigned char>(Nyx::truncToInt(c.b));
    p[3] = static_cast<unsigned char>(Nyx::truncToInt(c.a));
    return true;
}

// Grey formats of 8 and 16 bits and signed 32 bits: the value into red,
// green and blue; red cut to the width on writing.
template <class T>
bool getPixelMono(unsigned char const* p, NyxColor4i& c) {
    // Signed types are sign-extended by the cast to int, so MONO_8s yields -128..127 where MONO_8
    // yields 0..255.
    setGrey(c, static_cast<int>(load<T>(p)));
    return true;
}
template <class T>
bool setPixelMono(unsigned char* p, NyxColor4i const& c) {
    // Going through std::uint32_t keeps the low bits of negative values as well: -1 becomes
    // 0xFFFFFFFF and is stored as 0xFF in 8 bits, which the signed reader returns as -1. Too large
    // values wrap: 200 written to MONO_8s reads back as -56.
    store(p, static_cast<T>(static_cast<std::uint32_t>(c.r)));
    return true;
}
template <class T>
bool getPixelMono_4d(unsigned char const* p, NyxColor4d& c) {
    setGrey(c, static_cast<double>(load<T>(p)));
    return true;
}
template <class T>
bool setPixelMono_4d(unsigned char* p, NyxColor4d const& c) {
    // truncToInt limits the value to the int range before the low bits are taken, so NaN is stored
    // as 0 and 1e12 as the low bits of 2147483647.
    store(p, static_cast<T>(static_cast<std::uint32_t>(Nyx::truncToInt(c.r))));
    return true;
}

// Named wrappers around the templates, needed because the NYX_ACCESSORS macro builds accessor
// names by pasting the format name. Each wrapper only picks the stored type, and all four of a
// format must pick the same one.
bool getPixelMONO8(unsigned char const* p, NyxColor4i& c) { return getPixelMono<std::uint8_t>(p, c); }
bool setPixelMONO8(unsigned char* p, NyxColor4i const& c) { return setPixelMono<std::uint8_t>(p, c); }
bool getPixelMONO8_4d(unsigned char const* p, NyxColor4d& c) { return getPixelMono_4d<std::uint8_t>(p, c); }
bool setPixelMONO8_4d(unsigned char* p, NyxColor4d const& c) { return setPixelMono_4d<std::uint8_t>(p, c); }
bool getPixelMONO8s(unsigned char const* p, NyxColor4i& c) { return getPixelMono<std::int8_t>(p, c); }
bool setPixelMONO8s(unsigned char* p, NyxColor4i const& c) { return setPixelMono<std::int8_t>(p, c); }
bool getPixelMONO8s_4d(unsigned char const* p, NyxColor4d& c) { return getPixelMono_4d<std::int8_t>(p, c); }
bool setPixelMONO8s_4d(unsigned char* p, NyxColor4d const& c) { return setPixelMono_4d<std::int8_t>(p, c); }
bool getPixelMONO16(unsigned char const* p, NyxColor4i& c) { return getPixelMono<std::uint16_t>(p, c); }
bool setPixelMONO16(unsigned char* p, NyxColor4i const& c) { return setPixelMono<std::uint16_t>(p, c); }
bool getPixelMONO16_4d(unsigned char const* p, NyxColor4d& c) { return getPixelMono_4d<std::uint16_t>(p, c); }
bool setPixelMONO16_4d(unsigned char* p, NyxColor4d const& c) { return setPixelMono_4d<std::uint16_t>(p, c); }
bool getPixelMONO16s(unsigned char const* p, NyxColor4i& c) { return getPixelMono<std::int16_t>(p, c); }
bool setPixelMONO16s(unsigned char* p, NyxColor4i const& c) { return setPixelMono<std::int16_t>(p, c); }
bool getPixelMONO16s_4d(unsigned char const* p, NyxColor4d& c) { return getPixelMono_4d<std::int16_t>(p, c); }
bool setPixelMONO16s_4d(unsigned char* p, NyxColor4d const& c) { return setPixelMono_4d<std::int16_t>(p, c); }
bool getPixelMONO32s(unsigned char const* p, NyxColor4i& c) { return getPixelMono<std::int32_t>(p, c); }
bool setPixelMONO32s(unsigned char* p, NyxColor4i const& c) { return setPixelMono<std::int32_t>(p, c); }
bool getPixelMONO32s_4d(unsigned char const* p, NyxColor4d& c) { return getPixelMono_4d<std::int32_t>(p, c); }
bool setPixelMONO32s_4d(unsigned char* p, NyxColor4d const& c) { return setPixelMono_4d<std::int32_t>(p, c); }

// MONO_32: the integer form sees the word as signed, the double form as
// unsigned (0..4294967295).
bool getPixelMONO32(unsigned char const* p, NyxColor4i& c) { return getPixelMono<std::int32_t>(p, c); }
bool setPixelMONO32(unsigned char* p, NyxColor4i const& c) { return setPixelMono<std::int32_t>(p, c); }
bool getPixelMONO32_4d(unsigned char const* p, NyxColor4d& c) { return getPixelMono_4d<std::uint32_t>(p, c); }
bool setPixelMONO32_4d(unsigned char* p, NyxColor4d const& c) {
    // truncToInt would stop at 2147483647 and lose the upper half of the range, so the limits are
    // applied here in double. They must come before the cast, since converting an out-of-range
    // double to std::uint32_t is undefined. 3000000000.0 is stored whole, -5.0 and NaN as 0.
    double v = std::isnan(c.r) ? 0.0 : std::trunc(c.r);
    v = v < 0.0 ? 0.0 : (v > 4294967295.0 ? 4294967295.0 : v);
    store(p, static_cast<std::uint32_t>(v));
    return true;
}

// The first byte is the grey value and the second is alpha, so alpha comes from the pixel and
// setGrey, which forces 255, does not fit.
bool getPixelMONOA16(unsigned char const* p, NyxColor4i& c) {
    c.r = c.g = c.b = p[0];
    c.a = p[1];
    return true;
}
// Grey is taken from red alone; green and blue are ignored.
bool setPixelMONOA16(unsigned char* p, NyxColor4i const& c) {
    p[0] = static_cast<unsigned char>(c.r);
    p[1] = static_cast<unsigned char>(c.a);
    return true;
}
bool getPixelMONOA16_4d(unsigned char const* p, NyxColor4d& c) {
    c.r = c.g = c.b = p[0];
    c.a = p[1];
    return true;
}
bool setPixelMONOA16_4d(unsigned char* p, NyxColor4d const& c) {
    p[0] = static_cast<unsigned char>(Nyx::truncToInt(c.r));
    p[1] = static_cast<unsigned char>(Nyx::truncToInt(c.a));
    return true;
}

bool getPixelMONO_FLOAT_32(unsigned char const* p, NyxColor4i& c) {
    setGrey(c, Nyx::truncToInt(load<float>(p)));
    return true;
}
// A float holds integers exactly only up to 16777216, so 16777217 is stored as 16777216.
bool setPixelMONO_FLOAT_32(unsigned char* p, NyxColor4i const& c) {
    store(p, static_cast<float>(c.r));
    return true;
}
bool getPixelMONO_FLOAT_32_4d(unsigned char const* p, NyxColor4d& c) {
    setGrey(c, static_cast<double>(load<float>(p)));
    return true;
}
bool setPixelMONO_FLOAT_32_4d(unsigned char* p, NyxColor4d const& c) {
    store(p, static_cast<float>(c.r));
    return true;
}

// Three floats at byte offsets 0, 4 and 8. No alpha is stored, so reading supplies 255.
bool getPixelRGB_FLOAT_96(unsigned char const* p, NyxColor4i& c) {
    c.r = Nyx::truncToInt(load<float>(p));
    c.g = Nyx::truncToInt(load<float>(p + 4));
    c.b = Nyx::truncToInt(load<float>(p + 8));
    c.a = 255;
    return true;
}
bool setPixelRGB_FLOAT_96(unsigned char* p, NyxColor4i const& c) {
    store(p, static_cast<float>(c.r));
    store(p + 4, static_cast<float>(c.g));
    store(p + 8, static_cast<float>(c.b));
    return true;
}
bool getPixelRGB_FLOAT_96_4d(unsigned char const* p, NyxColor4d& c) {
    c.r = load<float>(p);
    c.g = load<float>(p + 4);
    c.b = load<float>(p + 8);
    c.a = 255.0;
    return true;
}
// Only the precision is reduced to float; fractions, negative values and values above 255 are
// kept.
bool setPixelRGB_FLOAT_96_4d(unsigned char* p, NyxColor4d const& c) {
    store(p, static_cast<float>(c.r));
    store(p + 4, static_cast<float>(c.g));
    store(p + 8, static_cast<float>(c.b));
    return true;
}

// The block formats have no per-pixel access.
bool getPixelRGBA_DXT1(unsigned char const*, NyxColor4i&) { return notImplemented("getPixel", "DXT1"); }
bool setPixelRGBA_DXT1(unsigned char*, NyxColor4i const&) { return notImplemented("setPixel", "DXT1"); }
bool getPixelRGBA_DXT1_4d(unsigned char const*, NyxColor4d&) { return notImplemented("getPixel", "DXT1"); }
bool setPixelRGBA_DXT1_4d(unsigned char*, NyxColor4d const&) { return notImplemented("setPixel", "DXT1"); }
bool getPixelRGBA_DXT3(unsigned char const*, NyxColor4i&) { return notImplemented("getPixel", "DXT3"); }
bool setPixelRGBA_DXT3(unsigned char*, NyxColor4i const&) { return notImplemented("setPixel", "DXT3"); }
bool getPixelRGBA_DXT3_4d(unsigned char const*, NyxColor4d&) { return notImplemented("getPixel", "DXT3"); }
bool setPixelRGBA_DXT3_4d(unsigned char*, NyxColor4d const&) { return notImplemented("setPixel", "DXT3"); }
bool getPixelRGBA_DXT5(unsigned char const*, NyxColor4i&) { return notImplemented("getPixel", "DXT5"); }
bool setPixelRGBA_DXT5(unsigned char*, NyxColor4i const&) { return notImplemented("setPixel", "DXT5"); }
bool getPixelRGBA_DXT5_4d(unsigned char const*, NyxColor4d&) { return notImplemented("getPixel", "DXT5"); }
bool setPixelRGBA_DXT5_4d(unsigned char*, NyxColor4d const&) { return notImplemented("setPixel", "DXT5"); }

// Expands to the four accessors in the order a table row needs: integer get, integer set, double
// get, double set. RGB16 gives getPixelRGB16, setPixelRGB16, getPixelRGB16_4d and
// setPixelRGB16_4d.
#define NYX_ACCESSORS(n) getPixel##n, setPixel##n, getPixel##n##_4d, setPixel##n##_4d

// Indexed directly by the Format value, so the rows must follow the order of the enum. A format
// added there without a row here would leave a zeroed row whose null name stringToFormat passes to
// strcmp. Row 0 has null accessors, so callers must not read or write pixels of an UNDEF image
// through it.
NyxImage::FormatInfo const fmt_info_[NyxImage::NUM_FORMATS] = {
    {"UNDEF", 0, 0, nullptr, nullptr, nullptr, nullptr},
    {"RGB_16", 16, 3, NYX_ACCESSORS(RGB16)},
    {"RGB_24", 24, 3, NYX_ACCESSORS(RGB24)},
    {"RGBA_32", 32, 4, NYX_ACCESSORS(RGBA32)},
    {"RGBA_16", 16, 4, NYX_ACCESSORS(RGBA16)},
    {"MONO_8", 8, 1, NYX_ACCESSORS(MONO8)},
    {"MONO_8s", 8, 1, NYX_ACCESSORS(MONO8s)},
    {"MONO_16", 16, 1, NYX_ACCESSORS(MONO16)},
    {"MONO_16s", 16, 1, NYX_ACCESSORS(MONO16s)},
    {"MONO_32", 32, 1, NYX_ACCESSORS(MONO32)},
    {"MONO_32s", 32, 1, NYX_ACCESSORS(MONO32s)},
    {"RGBA_DXT1", 4, 4, NYX_ACCESSORS(RGBA_DXT1)},
    {"RGBA_DXT3", 8, 4, NYX_ACCESSORS(RGBA_DXT3)},
    {"RGBA_DXT5", 8, 4, NYX_ACCESSORS(RGBA_DXT5)},
    {"MONOA_16", 16, 2, NYX_ACCESSORS(MONOA16)},
    {"MONO_FLOAT_32", 32, 1, NYX_ACCESSORS(MONO_FLOAT_32)},
    {"RGB_FLOAT_96", 96, 3, NYX_ACCESSORS(RGB_FLOAT_96)},
};

#undef NYX_ACCESSORS

}  // namespace

// A value outside the table falls back to row 0, so the reference is valid for any argument and
// refers to static data.
NyxImage::FormatInfo const& NyxImage::formatInfo(Format format) {
    int const f = static_cast<int>(format);
    return fmt_info_[(f > 0 && f < NUM_FORMATS) ? f : 0];
}

// Integer division gives whole bytes only: RGB_16 gives 2, but RGBA_DXT1 with 4 bits gives 0, as
// does UNDEF. The result cannot be used to size DXT1 data.
int NyxImage::pixelSize(Format format) { return formatInfo(format).bits_per_pixel / 8; }

char const* NyxImage::formatToString(Format format) { return formatInfo(format).name; }

// The match is exact, including case. The search starts at 1 because "UNDEF", null and unknown
// names all end in the same result.
NyxImage::Format NyxImage::stringToFormat(char const* text) {
    if (!text) return UNDEF;
    for (int f = 1; f < NUM_FORMATS; ++f)
        if (std::strcmp(text, fmt_info_[f].name) == 0) return static_cast<Format>(f);
    return UNDEF;
}
