/*
 * Reads and writes Windows bitmaps through one stdio stream, file_, that open sets and close
 * clears. On loading, readHeader runs first: it fills the header members, picks the image's format
 * and size and leaves the masks and the palette in members, which the pixel loop of load then
 * uses. load seeks to the pixel data, checks that the stream still holds enough of it before the
 * image allocates, and converts row by row from the file's blue-first order to the image's
 * red-first one. save goes the other way, building the header in memory and writing it, then any
 * masks or palette, then padded rows.
 */
#include "NyxImageBmpIO.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "KbxFileUtil.h"

namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

// Packs four characters in file order, so that the result compares directly with a compression
// field read little-endian: "DXT1" gives 0x31545844. The string needs at least four characters.
std::uint32_t fourCC(char const* s) { return Kbx::getLE32(reinterpret_cast<unsigned char const*>(s)); }

// Reverses the byte order: 0x11223344 becomes 0x44332211.
std::uint32_t swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// A channel of a bit-field pixel scaled to 0..255.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // shift is the number of zero bits below the mask and max the largest value the field can
    // hold: 0x3FF00000 gives shift 20 and max 1023. An empty mask returns early, since the loop
    // that looks for the lowest set bit would never find one.
    explicit Field(std::uint32_t m) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        max = m >> shift;
    }
    // Scales with rounding to nearest: with a 10-bit mask the field value 512 gives (512 * 255 +
    // 511) / 1023 = 128. The product is taken in 64 bits because a wide mask times 255 overflows
    // 32. An empty mask yields the caller's value for an absent channel, which also keeps max = 0
    // out of the division.
    int get(std::uint32_t v, int absent) const {
        if (!mask) return absent;
        return static_cast<int>((static_cast<std::uint64_t>((v & mask) >> shift) * 255 + max / 2) / max);
    }
};

// Must be called right after the failed fopen, before another library call can change errno.
void openError(std::string const& name) {
    std::fprintf(stderr, "couldn't open BMP file: %s: %s\n", name.c_str(), std::strerror(errno));
}

}  // namespace

NyxImageBmpIO::NyxImageBmpIO(char const* filename) : NyxImageIO(filename) {}

NyxImageBmpIO::~NyxImageBmpIO() { close(); }

// Drops a stream left from an earlier call first, so the object holds at most one. WRITE truncates
// an existing file, which is why save makes its checks before it comes here.
bool NyxImageBmpIO::open(OpenMode mode) {
    close();
    file_ = std::fopen(file_name_.c_str(), mode == WRITE ? "wb" : "rb");
    if (!file_) {
        openError(file_name_);
        return false;
    }
    return true;
}

// Having nothing open counts as success, so open, the destructor and the error paths can call this
// freely. file_ is cleared even when fclose fails, because the stream is gone either way.
bool NyxImageBmpIO::close() {
    if (!file_) return true;
    bool const ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

// A failed read returns 0 and sets eof_, which stays set until the next readHeader. That lets a
// caller read a run of fields and test eof_ once at the end instead of after each byte.
unsigned NyxImageBmpIO::readByte(FILE* file) {
    int const c = std::fgetc(file);
    if (c == EOF) {
        eof_ = true;
        return 0;
    }
    return static_cast<unsigned>(c);
}

unsigned NyxImageBmpIO::readShort(FILE* file) {
    // The two initialisers run from left to right, so the low byte is the one that comes first in
    // the file.
    unsigned const lo = readByte(file), hi = readByte(file);
    unsigned const v = lo | (hi << 8);
    return is_swapped_ ? ((v >> 8) | ((v & 0xFF) << 8)) : v;
}

// Assembles the value low byte first and reverses it for a swapped file, so is_swapped_ must be
// settled before the first call.
std::uint32_t NyxImageBmpIO::readInt(FILE* file) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(readByte(file)) << (8 * i);
    return is_swapped_ ? swap32(v) : v;
}

bool NyxImageBmpIO::readHeader(NyxImage& image) {
    if (!file_) return false;
    eof_ = false;
    // The magic itself has to be read unswapped, as it is what decides the byte order: the bytes
    // "BM" give 0x4D42, "MB" give 0x424D and switch swapping on for the reads that follow.
    is_swapped_ = false;
    magic_ = readShort(file_);
    if (magic_ == 0x424D) {
        is_swapped_ = true;
    } else if (magic_ != 0x4D42) {
        std::fprintf(stderr, "%s: Unrecognised magic number 0x%04x\n", file_name_.c_str(), magic_);
        return false;
    }
    std::fprintf(stderr, is_swapped_ ? "isSwapped = true\n" : "isSwapped = false\n");
    file_size_ = readInt(file_);
    reserved1_ = readShort(file_);
    reserved2_ = readShort(file_);
    offset_ = readInt(file_);
    info_size_ = readInt(file_);
    width_ = static_cast<std::int32_t>(readInt(file_));
    height_ = static_cast<std::int32_t>(readInt(file_));
    planes_ = readShort(file_);
    bit_count_ = readShort(file_);
    compression_ = readInt(file_);
    image_size_ = readInt(file_);
    x_resolution_ = readInt(file_);
    y_resolution_ = readInt(file_);
    colors_used_ = readInt(file_);
    colors_important_ = readInt(file_);
    // One test covers all the fields above, since eof_ is sticky. It comes before the values are
    // used, because missing bytes have read as zeros.
    if (eof_) {
        std::fprintf(stderr, "Premature EOF in '%s'\n", file_name_.c_str());
        return false;
    }
    // Negative heights are top-down files.
    std::int64_t const rows = height_ < 0 ? -static_cast<std::int64_t>(height_) : height_;
    // Height is tested by its magnitude, negated in 64 bits because the lowest 32-bit value has no
    // positive counterpart in 32. The narrowing to int below relies on this test.
    if (!sideAllowed(width_) || !sideAllowed(rows)) {
        std::fprintf(stderr, "NyxImageBmpIO: illegal image size %d x %d\n", width_, height_);
        return false;
    }
    image.setSize(width_, static_cast<int>(rows));

    unsigned const depth = planes_ * bit_count_;
    bool const fields = compression_ == BI_BITFIELDS || compression_ == BI_ALPHABITFIELDS;
    std::memset(masks_, 0, sizeof masks_);
    if (fields) {
        // The masks follow the 40-byte info header, inside the larger ones.
        int const count = (compression_ == BI_ALPHABITFIELDS || info_size_ >= 56) ? 4 : 3;
        // At this point the stream stands at byte 54, just past the 14-byte file header and the 40
        // bytes of info. Entries that are not read stay 0, which Field takes as an absent channel,
        // so a file with three masks gets its alpha from the default.
        for (int i = 0; i < count; ++i) masks_[i] = readInt(file_);
        if (eof_) {
            std::fprintf(stderr, "Premature EOF in '%s'\n", file_name_.c_str());
            return false;
        }
    }

    NyxImage::Format format = NyxImage::UNDEF;
    if (depth <= 8 && depth > 0) {
        // The palette follows the whole info header; as many entries as the
        // file says it uses, the rest black.
        std::memset(palette_, 0, sizeof palette_);
        // Zero means a full palette, so a depth of 4 gives 16 entries. The cap of 256 is as many
        // as an 8-bit index can reach.
        std::uint32_t entries = colors_used_ ? colors_used_ : (1u << depth);
        if (entries > 256) entries = 256;
        // The seek is needed because the info header may be longer than the 40 bytes read so far.
        if (info_size_ < 12 || std::fseek(file_, 14 + static_cast<long>(info_size_), SEEK_SET) != 0) {
            std::fprintf(stderr, "Premature EOF in '%s'\n", file_name_.c_str());
            return false;
        }
        grey_palette_ = true;
        for (std::uint32_t i = 0; i < entries; ++i) {
            unsigned char bgrx[4];
            if (!Kbx::readAll(file_, bgrx, 4)) {
                std::fprintf(stderr, "Premature EOF in '%s'\n", file_name_.c_str());
                return false;
            }
            palette_[i][0] = bgrx[2];
            palette_[i][1] = bgrx[1];
            palette_[i][2] = bgrx[0];
            palette_[i][3] = bgrx[3];
            // Stays true only while the entries read have equal blue, green and red. Unread
            // entries are black and so grey too, which lets one byte per pixel stand for the whole
            // palette.
            grey_palette_ = grey_palette_ && bgrx[0] == bgrx[1] && bgrx[1] == bgrx[2];
        }
        format = grey_palette_ ? NyxImage::MONO_8 : NyxImage::RGB_24;
    } else if (depth == 24) {
        format = NyxImage::RGB_24;
    } else if (depth == 32) {
        format = NyxImage::RGBA_32;
    } else if (depth == 16) {
        // 5-6-5 fields are RGB_16 as it is; X1R5G5B5 becomes RGBA_16.
        if (fields && masks_[0] == 0xF800 && masks_[1] == 0x07E0 && masks_[2] == 0x001F) {
            format = NyxImage::RGB_16;
        } else if (!fields || (masks_[0] == 0x7C00 && masks_[1] == 0x03E0 && masks_[2] == 0x001F)) {
            format = NyxImage::RGBA_16;
        } else {
            std::fprintf(stderr, "NyxImageBmpIO: unsupported 16-bit fields\n");
            return false;
        }
    } else {
        std::fprintf(stderr, "NyxImageBmpIO: illegal image depth = %u\n", depth);
        return false;
    }
    if (compression_ == fourCC("DXT1")) {
        format = NyxImage::RGBA_DXT1;
    } else if (compression_ == fourCC("DXT3")) {
        // Rejects run-length coding, and also bit fields at depths other than 16 and 32. The two
        // DXT codes replace the format chosen from the depth above, but that depth must still have
        // been one of the accepted ones.
        format = NyxImage::RGBA_DXT3;
    } else if (compression_ != BI_RGB && !(fields && (depth == 16 || depth == 32))) {
        std::fprintf(stderr, "NyxImageBmpIO: unsupported compression %u\n", compression_);
        return false;
    }
    if (NyxImage::isDXT(format) && height_ < 0) {
        std::fprintf(stderr, "NyxImageBmpIO: top-down DXT rows\n");
        return false;
    }
    image.setFormat(format);
    return true;
}

bool NyxImageBmpIO::load(NyxImage& image) {
    if (!open(READ)) return false;
    // Pixel data starts where the header says, not where the header reads stopped; there may be a
    // gap between them.
    if (!readHeader(image) || std::fseek(file_, offset_, SEEK_SET) != 0) {
        close();
        return false;
    }
    unsigned const depth = planes_ * bit_count_;
    int const w = image.width(), h = image.height();
    // Taken after the seek, so it counts from the first pixel byte. An offset beyond the end gives
    // a negative number, which fails the size tests below like a short file.
    std::int64_t const left = Kbx::bytesLeft(file_);
    auto premature = [&]() {
        std::fprintf(stderr, "Premature EOF in '%s'", file_name_.c_str());
        std::fprintf(stderr, "\n");
        close();
        return false;
    };

    if (NyxImage::isDXT(image.format())) {
        std::fprintf(stderr, "DXT Compressed BMP\n");
        // Tested before allocData, so that a header promising more than the file holds costs no
        // memory. The blocks are then read straight into the image without conversion.
        if (left < image.memSize()) return premature();
        if (!image.allocData()) {
            close();
            return false;
        }
        if (!Kbx::readAll(file_, image.getData(0), static_cast<size_t>(image.memSize()))) return premature();
        return close();
    }
    // Depths below 8 get through readHeader with their palette but stop here, since the loop below
    // reads whole bytes per pixel.
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        std::fprintf(stderr, "NyxImageBmpIO: Can't load %u bpp BMP textures.\n", depth);
        close();
        return false;
    }
    // Rows are padded to whole 32-bit words.
    std::int64_t const stride = (static_cast<std::int64_t>(w) * depth + 31) / 32 * 4;
    // A stream of unknown length (-1) cannot be seen to hold them either.
    if (left < stride * h) return premature();
    if (!image.allocData()) {
        close();
        return false;
    }
    bool const fields = compression_ == BI_BITFIELDS || compression_ == BI_ALPHABITFIELDS;
    Field const fr(masks_[0]), fg(masks_[1]), fb(masks_[2]), fa(masks_[3]);
    std::vector<unsigned char> row(static_cast<size_t>(stride));
    // Bytes per pixel in the image, which can differ from the file's: an 8-bit file takes 1 with a
    // grey palette and 3 with a coloured one.
    int const px = NyxImage::pixelSize(image.format());
    for (int r = 0; r < h; ++r) {
        if (!Kbx::readAll(file_, row.data(), row.size())) return premature();
        // Image row 0 is the bottom one. A bottom-up file already has that order; a top-down file
        // of 4 rows puts its first row at y = 3.
        int const y = height_ < 0 ? h - 1 - r : r;
        unsigned char* dst = image.getData(0) + static_cast<size_t>(y) * w * px;
        unsigned char const* src = row.data();
        for (int x = 0; x < w; ++x, dst += px) {
            switch (depth) {
                case 8: {
                    unsigned char const* c = palette_[src[x]];
                    if (grey_palette_) {
                        dst[0] = c[0];
                    } else {
                        dst[0] = c[0];
                        dst[1] = c[1];
                        dst[2] = c[2];
                    }
                    break;
                }
                case 16: {
                    // For example 0x7C00, full red, becomes 0xF801. The file's own top bit is
                    // masked off and does not reach the alpha.
                    unsigned const v = Kbx::getLE16(src + 2 * x);
                    // X1R5G5B5 moves up one bit and is opaque; 5-6-5 stays.
                    std::uint16_t const w16 = static_cast<std::uint16_t>(
                        image.format() == NyxImage::RGB_16 ? v : (((v & 0x7FFF) << 1) | 1));
                    std::memcpy(dst, &w16, 2);
                    break;
                }
                case 24:
                    dst[0] = src[3 * x + 2];
                    dst[1] = src[3 * x + 1];
                    dst[2] = src[3 * x];
                    break;
                default: {
                    unsigned char const* s = src + 4 * x;
                    if (fields) {
                        std::uint32_t const v = Kbx::getLE32(s);
                        dst[0] = static_cast<unsigned char>(fr.get(v, 0));
                        dst[1] = static_cast<unsigned char>(fg.get(v, 0));
                        dst[2] = static_cast<unsigned char>(fb.get(v, 0));
                        // Without an alpha mask the pixel is opaque.
                        dst[3] = static_cast<unsigned char>(fa.get(v, 255));
                    } else {
                        // Plain 32-bit pixels are blue, green, red and a fourth byte that is taken
                        // as alpha as it stands.
                        dst[0] = s[2];
                        dst[1] = s[1];
                        dst[2] = s[0];
                        dst[3] = s[3];
                    }
                    break;
                }
            }
        }
    }
    return close();
}

bool NyxImageBmpIO::save(NyxImage const& image) {
    unsigned bits = 0;
    switch (image.format()) {
        case NyxImage::RGB_16:
            bits = 16;
            break;
        case NyxImage::RGB_24:
            bits = 24;
            break;
        case NyxImage::RGBA_32:
            bits = 32;
            break;
        case NyxImage::MONO_8:
            bits = 8;
            break;
        default:
            std::fprintf(stderr, "NyxImageBmpIO: unsupported output pixel format!\n");
            return false;
    }
    // This and the format switch come before open, so a refused image leaves an existing file
    // untouched.
    if (!image.hasPixels()) return false;
    if (!open(WRITE)) return false;

    int const w = image.width(), h = image.height();
    std::uint32_t const stride = static_cast<std::uint32_t>((static_cast<std::int64_t>(w) * bits + 31) / 32 * 4);
    std::uint32_t const data_size = stride * static_cast<std::uint32_t>(h);
    // 5-6-5 needs its bit fields, grey its palette.
    std::uint32_t const extra = bits == 16 ? 12 : (bits == 8 ? 1024 : 0);
    // Bytes not set below stay zero. That includes the count of colours used, which readHeader
    // takes as a full palette of 256.
    unsigned char hdr[54] = {};
    hdr[0] = 'B';
    hdr[1] = 'M';
    Kbx::putLE32(hdr + 2, 54 + extra + data_size);
    // Pixels start at 54 for 24 and 32 bits, at 66 behind the three masks and at 1078 behind the
    // grey palette.
    Kbx::putLE32(hdr + 10, 54 + extra);
    Kbx::putLE32(hdr + 14, 40);
    Kbx::putLE32(hdr + 18, static_cast<std::uint32_t>(w));
    // The positive height marks the rows as bottom-up, matching the loop below, which writes image
    // row 0 first.
    Kbx::putLE32(hdr + 22, static_cast<std::uint32_t>(h));
    Kbx::putLE16(hdr + 26, 1);
    Kbx::putLE16(hdr + 28, bits);
    Kbx::putLE32(hdr + 30, bits == 16 ? BI_BITFIELDS : BI_RGB);
    Kbx::putLE32(hdr + 34, data_size);
    magic_ = 0x4D42;
    file_size_ = 54 + extra + data_size;
    offset_ = 54 + extra;
    info_size_ = 40;
    width_ = w;
    height_ = h;
    planes_ = 1;
    bit_count_ = bits;
    compression_ = bits == 16 ? BI_BITFIELDS : BI_RGB;
    image_size_ = data_size;
    // From here ok gathers the result of each write; after a failure the later writes are skipped,
    // but the stream is still closed.
    bool ok = Kbx::writeAll(file_, hdr, sizeof hdr);
    if (bits == 16) {
        unsigned char m[12];
        Kbx::putLE32(m, 0xF800);
        Kbx::putLE32(m + 4, 0x07E0);
        Kbx::putLE32(m + 8, 0x001F);
        ok = ok && Kbx::writeAll(file_, m, sizeof m);
    } else if (bits == 8) {
        unsigned char pal[1024];
        for (int i = 0; i < 256; ++i) {
            pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = static_cast<unsigned char>(i);
            pal[4 * i + 3] = 255;
        }
        ok = ok && Kbx::writeAll(file_, pal, sizeof pal);
    }
    // Only the first w * px bytes are overwritten for each row, so the padding stays zero: 5 grey
    // pixels go out as 5 bytes and 3 zeros.
    std::vector<unsigned char> row(stride, 0);
    int const px = NyxImage::pixelSize(image.format());
    for (int y = 0; y < h && ok; ++y) {
        unsigned char const* src = image.getData(0) + static_cast<size_t>(y) * w * px;
        for (int x = 0; x < w; ++x, src += px) {
            unsigned char* d = row.data() + static_cast<size_t>(x) * px;
            switch (bits) {
                case 8:
                    d[0] = src[0];
                    break;
                case 16: {
                    // The pixel is a 16-bit number in the machine's order, so it is copied out as
                    // one and then stored low byte first.
                    std::uint16_t v;
                    std::memcpy(&v, src, 2);
                    Kbx::putLE16(d, v);
                    break;
                }
                case 24:
                    d[0] = src[2];
                    d[1] = src[1];
                    d[2] = src[0];
                    break;
                default:
                    d[0] = src[2];
                    d[1] = src[1];
                    d[2] = src[0];
                    d[3] = src[3];
                    break;
            }
        }
        ok = Kbx::writeAll(file_, row.data(), row.size());
    }
    // Closed in its own statement so that a failed write cannot skip it. Buffered bytes may reach
    // the disk only here, so its result counts as well.
    bool const closed = close();
    return ok && closed;
}
