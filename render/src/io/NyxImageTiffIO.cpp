/*
 * Loads TIFF files through libtiff as 8-bit RGBA, and saves images with their samples unchanged
 * where layoutOf knows the format. load first checks the sides and, through dataInFile, that the
 * strips or tiles lie within the file and hold enough data, and only then allocates. Plain 8-bit
 * files are read row by row; the rest go through libtiff's RGBA interface. TIFF rows run from the
 * top and the image's from the bottom, so the row-by-row loops reverse the order. The methods
 * share the handle tiff_.
 */
#include "NyxImageTiffIO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <tiffio.h>

#include "KbxFileUtil.h"

namespace {

TIFF* tiffOf(void* p) { return static_cast<TIFF*>(p); }

// How a format is stored: samples, bits per sample, sample format, colour.
struct Layout {
    int samples;
    int bits;
    int sample_format;
    bool rgb;
};

// Returns false and leaves l alone for a format that has to be converted first. RGB_FLOAT_96 gives
// 3 samples of 32 bits, 12 bytes a pixel.
bool layoutOf(NyxImage::Format f, Layout& l) {
    switch (f) {
        case NyxImage::RGB_24: l = {3, 8, SAMPLEFORMAT_UINT, true}; return true;
        case NyxImage::RGBA_32: l = {4, 8, SAMPLEFORMAT_UINT, true}; return true;
        case NyxImage::MONO_8: l = {1, 8, SAMPLEFORMAT_UINT, false}; return true;
        case NyxImage::MONO_8s: l = {1, 8, SAMPLEFORMAT_INT, false}; return true;
        case NyxImage::MONOA_16: l = {2, 8, SAMPLEFORMAT_UINT, false}; return true;
        case NyxImage::MONO_16: l = {1, 16, SAMPLEFORMAT_UINT, false}; return true;
        case NyxImage::MONO_16s: l = {1, 16, SAMPLEFORMAT_INT, false}; return true;
        case NyxImage::MONO_32: l = {1, 32, SAMPLEFORMAT_UINT, false}; return true;
        case NyxImage::MONO_32s: l = {1, 32, SAMPLEFORMAT_INT, false}; return true;
        case NyxImage::MONO_FLOAT_32: l = {1, 32, SAMPLEFORMAT_IEEEFP, false}; return true;
        case NyxImage::RGB_FLOAT_96: l = {3, 32, SAMPLEFORMAT_IEEEFP, true}; return true;
        default: return false;
    }
}

}  // namespace

NyxImageTiffIO::NyxImageTiffIO(char const* filename) : NyxImageIO(filename) {}

NyxImageTiffIO::~NyxImageTiffIO() {
    if (tiff_) close();
}

bool NyxImageTiffIO::open(OpenMode mode) {
    if (mode != READ && mode != WRITE) return false;
    if (tiff_) close();
    tiff_ = TIFFOpen(file_name_.c_str(), mode == READ ? "r" : "w");
    if (!tiff_) {
        std::fprintf(stderr, "couldn't open TIFF file: %s\n", file_name_.c_str());
        return false;
    }
    return true;
}

bool NyxImageTiffIO::close() {
    if (tiff_) TIFFClose(tiffOf(tiff_));
    tiff_ = nullptr;
    return true;
}

bool NyxImageTiffIO::readHeader(NyxImage& image) {
    if (!tiff_) return false;
    TIFF* t = tiffOf(tiff_);
    std::uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    if (!sideAllowed(w) || !sideAllowed(h)) {
        std::fprintf(stderr, "couldn't load TIFF image: illegal size %u x %u\n", w, h);
        return false;
    }
    if (!dataInFile(w, h)) return false;
    image.setSize(static_cast<int>(w), static_cast<int>(h));
    // The format does not depend on the file: both ways of reading in load deliver four bytes a
    // pixel.
    image.setFormat(NyxImage::RGBA_32);
    return true;
}

namespace {

// Bytes of decoded samples that one byte of a codec's data gives at most.
std::int64_t bestRatio(std::uint16_t compression, std::int64_t scanline) {
    // The figures are upper bounds: one set too low would refuse sound files, one set too high
    // only weakens the check.
    switch (compression) {
        case COMPRESSION_NONE: return 1;
        case COMPRESSION_PACKBITS: return 64;  // two bytes repeat one 128 times
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_PIXARLOG: return NyxImageIO::deflate_ratio;
        case COMPRESSION_LZW: return 2048;  // codes grow by a byte each until the table is reset
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG: return 512;  // a bit for every 8 x 8 block of samples
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTRLEW:
        case COMPRESSION_CCITTFAX3:
        // With rows of 216 bytes, one byte of data can stand for 8 rows, or 1728 bytes. The max
        // keeps the result above zero, as dataInFile divides by it.
        case COMPRESSION_CCITTFAX4: return 8 * std::max<std::int64_t>(scanline, 1);  // a bit for a row
        default: return std::int64_t(1) << 16;  // the most the other codecs reach
    }
}

}  // namespace

bool NyxImageTiffIO::dataInFile(std::uint32_t w, std::uint32_t h) {
    TIFF* t = tiffOf(tiff_);
    std::int64_t const size = Kbx::fileSize(TIFFFileno(t));
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    bool const tiled = TIFFIsTiled(t) != 0;
    std::uint32_t const count = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    std::uint32_t rows_per_strip = h;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    // Without the tag libtiff reports the largest 32-bit value, meaning a single strip; cutting it
    // to h also keeps the rounding sum below from overflowing. With h = 100 and 16 rows a strip,
    // there are 115 / 16 = 7 strips.
    if (rows_per_strip == 0 || rows_per_strip > h) rows_per_strip = h;
    std::uint32_t const strips_per_plane = (h + rows_per_strip - 1) / rows_per_strip;
    // The samples the pieces decode to, and the bytes the file has for them.
    std::int64_t raw = 0, data = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t const offset = TIFFGetStrileOffset(t, i), bytes = TIFFGetStrileByteCount(t, i);
        // The length is compared with what is left after offset, as offset + bytes could wrap
        // round in 64 bits. A negative size refuses the file at its first piece.
        if (size < 0 || offset > static_cast<std::uint64_t>(size) || bytes > static_cast<std::uint64_t>(size) - offset) {
            std::fprintf(stderr, "couldn't load TIFF image: %s: %s %u lies beyond the end of the file\n",
                         file_name_.c_str(), tiled ? "tile" : "strip", i);
            return false;
        }
        data += static_cast<std::int64_t>(bytes);
        if (tiled) {
            raw += static_cast<std::int64_t>(TIFFTileSize64(t));
        } else {
            // With separate planes the strips of one plane follow those of another, so the modulo
            // starts again at row 0. For 7 strips of 16 rows and h = 100, strip 13 is the last of
            // the second plane: first is 96, and 4 rows are left.
            std::uint32_t const first = i % std::max<std::uint32_t>(strips_per_plane, 1) * rows_per_strip;
            std::uint32_t const rows = first < h ? std::min(rows_per_strip, h - first) : 0;
            raw += static_cast<std::int64_t>(TIFFVStripSize64(t, rows));
        }
    }
    std::int64_t const ratio = bestRatio(compression, static_cast<std::int64_t>(TIFFScanlineSize64(t)));
    return dataSuffices("NyxImageTiffIO", (raw + ratio - 1) / ratio, data, w, h);
}

namespace {

// The value no means that nothing was read and the RGBA interface may try; failed means that a row
// could not be read, and load gives up rather than fall back.
enum class Plain { no, read, failed };

// 8-bit grey or RGB strips, with or without unassociated alpha, top row
// first: read as they are. libtiff's RGBA interface would premultiply the
// alpha of these files.
Plain readPlain8Bit(TIFF* t, NyxImage& image) {
    std::uint16_t bits = 0, spp = 0, photometric = 0, planar = 0, orientation = 0, sample_format = 0;
    std::uint16_t extra_count = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &sample_format);
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    // This tag has no default, so a file without it is left to the RGBA interface.
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric)) return Plain::no;
    int const colour = photometric == PHOTOMETRIC_RGB ? 3 : photometric == PHOTOMETRIC_MINISBLACK ? 1 : 0;
    bool const alpha = extra_count == 1 && extra && extra[0] == EXTRASAMPLE_UNASSALPHA;
    // The sample count has to add up, 3 + 1 for RGB with alpha, since the copy loop steps by spp
    // and takes alpha from src[colour].
    if (TIFFIsTiled(t) || bits != 8 || sample_format != SAMPLEFORMAT_UINT || planar != PLANARCONFIG_CONTIG ||
        orientation != ORIENTATION_TOPLEFT || colour == 0 || (extra_count != 0 && !alpha) ||
        spp != colour + (alpha ? 1 : 0))
        return Plain::no;
    int const w = image.width(), h = image.height();
    // TIFFReadScanline writes as many bytes as libtiff reckons, so row is sure to be big enough
    // only when the two sizes agree.
    if (TIFFScanlineSize(t) != static_cast<tmsize_t>(w) * spp) return Plain::no;
    std::vector<unsigned char> row(static_cast<size_t>(w) * spp);
    for (int y = 0; y < h; ++y) {
        if (TIFFReadScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) < 0) return Plain::failed;
        unsigned char* dst = image.getData(0) + static_cast<size_t>(h - 1 - y) * w * 4;
        unsigned char const* src = row.data();
        for (int x = 0; x < w; ++x, dst += 4, src += spp) {
            dst[0] = src[0];
            dst[1] = colour == 3 ? src[1] : src[0];
            dst[2] = colour == 3 ? src[2] : src[0];
            dst[3] = alpha ? src[colour] : 255;
        }
    }
    return Plain::read;
}

}  // namespace

bool NyxImageTiffIO::load(NyxImage& image) {
    if (!open(READ)) return false;
    if (!readHeader(image) || !image.allocData()) {
        close();
        return false;
    }
    Plain const plain = readPlain8Bit(tiffOf(tiff_), image);
    if (plain == Plain::read) return close();
    // The raster words go straight into the image's buffer: bottom row first.
    // A strip that cannot be read fails the load: libtiff would go on.
    std::uint32_t* raster = reinterpret_cast<std::uint32_t*>(image.getData(0));
    if (plain == Plain::failed || !TIFFReadRGBAImage(tiffOf(tiff_), static_cast<std::uint32_t>(image.width()),
                                                     static_cast<std::uint32_t>(image.height()), raster, 1)) {
        std::fprintf(stderr, "couldn't load TIFF image data: %s\n", file_name_.c_str());
        close();
        return false;
    }
    unsigned char* p = image.getData(0);
    for (std::int64_t i = 0; i < image.numPixels(); ++i, p += 4) {
        std::uint32_t v;
        // libtiff packs red in the low byte: v = 0x80FF4020 gives 0x20, 0x40, 0xFF, 0x80. Going
        // through the word makes the byte order the same on any host, and v has to be a copy
        // because the same four bytes are overwritten.
        std::memcpy(&v, p, 4);
        p[0] = static_cast<unsigned char>(TIFFGetR(v));
        p[1] = static_cast<unsigned char>(TIFFGetG(v));
        p[2] = static_cast<unsigned char>(TIFFGetB(v));
        p[3] = static_cast<unsigned char>(TIFFGetA(v));
    }
    return close();
}

bool NyxImageTiffIO::save(NyxImage const& image) {
    // Formats without whole-byte samples go as 8-bit colour.
    NyxImage converted;
    NyxImage const* img = &image;
    Layout l;
    if (!layoutOf(image.format(), l)) {
        // RGB_16 becomes RGB_24; other formats without a layout become RGBA_32. Both targets are
        // in layoutOf's table, so the second call always fills l.
        bool const alpha = image.format() != NyxImage::RGB_16;
        if (!image.convert(alpha ? NyxImage::RGBA_32 : NyxImage::RGB_24, converted)) return false;
        img = &converted;
        layoutOf(img->format(), l);
    }
    if (!img->hasPixels()) return false;
    // Opening empties an existing file, so the conversion and the pixel test come first.
    if (!open(WRITE)) return false;
    TIFF* t = tiffOf(tiff_);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(img->width()));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(img->height()));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, l.sample_format);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    int const colour = l.rgb ? 3 : 1;
    // Applies to RGBA_32 and MONOA_16. readPlain8Bit looks for this tag, so files saved from them
    // load again without premultiplied alpha.
    if (l.samples > colour) {
        std::uint16_t const extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    int const h = img->height();
    size_t const row = static_cast<size_t>(img->width()) * NyxImage::pixelSize(img->format());
    std::vector<unsigned char> buf(row);
    for (int r = 0; r < h; ++r) {
        // TIFFWriteScanline may change the buffer it is given, so it gets a copy and the const
        // image stays as it is.
        std::memcpy(buf.data(), img->getData(0) + static_cast<size_t>(h - 1 - r) * row, row);
        if (TIFFWriteScanline(t, buf.data(), static_cast<std::uint32_t>(r), 0) < 0) {
            std::fprintf(stderr, "TIFFWriteScanline failed!\n");
            close();
            return false;
        }
    }
    // TIFFClose returns nothing, so this is where a failed write of the remaining data or the
    // directory shows.
    bool const flushed = TIFFFlush(t) == 1;
    close();
    return flushed;
}
