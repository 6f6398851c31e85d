/*
 * Reads PNG files through libpng into an image whose first row in memory is the bottom one, and
 * writes images as 8-bit RGB. A read opens the file, checks the header's size against the limits
 * and the file's length, sets up conversions to one of the image formats and decodes straight into
 * the image's memory. The libpng structs and the file handle are kept between calls, and close
 * releases whichever exist. libpng reports errors by longjmp, so reading and writing run under a
 * setjmp in the calling method.
 */
#include "NyxImagePngIO.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

#include "KbxFileUtil.h"
#include "KbxLogger.h"

namespace {

// Library errors end the call through the error return point with a line
// naming the file (the error pointer); warnings stay quiet.
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    // Must not return, as libpng cannot go on after an error. png_longjmp lands in the function
    // that last called setjmp on this struct, so that function has to be still running.
    auto const* name = static_cast<std::string const*>(png_get_error_ptr(png));
    std::fprintf(stderr, "NyxImagePngIO: %s: %s\n", name ? name->c_str() : "", message);
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

bool hostLittleEndian() {
    unsigned short const one = 1;
    return *reinterpret_cast<unsigned char const*>(&one) == 1;
}

}  // namespace

NyxImagePngIO::NyxImagePngIO(char const* filename) : NyxImageIO(filename) {}

NyxImagePngIO::~NyxImagePngIO() { close(); }

bool NyxImagePngIO::open(OpenMode mode) {
    if (mode != READ && mode != WRITE) return false;
    close();
    file_ = std::fopen(file_name_.c_str(), mode == READ ? "rb" : "wb");
    if (!file_) return false;
    if (mode == READ) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &file_name_, pngError, pngWarning);
        png_read_ = png;
        png_read_info_ = png ? png_create_info_struct(png) : nullptr;
        if (!png_read_info_) {
            close();
            return false;
        }
        png_init_io(png, file_);
        // libpng's own guard; the setting is checked with the header.
        png_set_user_limits(png, max_side_limit, max_side_limit);
    } else {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &file_name_, pngError, pngWarning);
        png_write_ = png;
        png_write_info_ = png ? png_create_info_struct(png) : nullptr;
        if (!png_write_info_) {
            close();
            return false;
        }
        png_init_io(png, file_);
    }
    return true;
}

// Copes with a half-finished open: an info struct that was never made is passed as null, and
// cleared pointers make a second call harmless. The result of fclose is not passed on, which is
// why save closes its file itself.
bool NyxImagePngIO::close() {
    if (png_read_) {
        png_structp png = static_cast<png_structp>(png_read_);
        png_infop info = static_cast<png_infop>(png_read_info_);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    if (png_write_) {
        png_structp png = static_cast<png_structp>(png_write_);
        png_infop info = static_cast<png_infop>(png_write_info_);
        png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    if (file_) std::fclose(file_);
    file_ = nullptr;
    png_read_ = png_read_info_ = png_write_ = png_write_info_ = nullptr;
    return true;
}

// Needs an active setjmp in the caller, because the libpng calls here may jump out. load calls
// this rather than readHeader: a setjmp made in readHeader would belong to a function that has
// returned by the time the rows are read.
bool NyxImagePngIO::readHeaderUnguarded(NyxImage& image) {
    png_structp png = static_cast<png_structp>(png_read_);
    png_infop info = static_cast<png_infop>(png_read_info_);
    png_read_info(png, info);
    png_uint_32 const w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    int const depth = png_get_bit_depth(png, info);
    int const color = png_get_color_type(png, info);
    int const interlace = png_get_interlace_type(png, info);
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "PNG: w = %u, h = %u, depth = %d", w, h, depth);
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "color_type = %d", color);
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "channels = %d", png_get_channels(png, info));
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "interlace = %d", interlace);
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "filter = %d", png_get_filter_type(png, info));
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "compression = %d", png_get_compression_type(png, info));
    if (!sideAllowed(w) || !sideAllowed(h)) {
        std::fprintf(stderr, "NyxImagePngIO: illegal image size %u x %u\n", w, h);
        return false;
    }
    // The filtered rows, a filter byte each, inflate from the file's bytes.
    std::int64_t const raw =
        static_cast<std::int64_t>(h) * (1 + static_cast<std::int64_t>(png_get_rowbytes(png, info)));
    // An 8-bit RGB image of 100 x 100 has rows of 1 + 300 bytes, so raw is 30100; divided by
    // deflate_ratio and rounded up, that is the least the file must hold. The test comes before
    // load allocates any pixels.
    if (!dataSuffices("NyxImagePngIO", (raw + deflate_ratio - 1) / deflate_ratio, Kbx::fileSize(file_), w, h))
        return false;

    bool const trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    bool const grey = (color & PNG_COLOR_MASK_COLOR) == 0;
    NyxImage::Format format;
    // Grey with a tRNS entry needs an alpha channel, so it takes the other branch and is cut to 8
    // bits a sample.
    if (color == PNG_COLOR_TYPE_GRAY && depth == 16 && !trns) {
        // 16-bit grey keeps its precision; samples in host order.
        if (hostLittleEndian()) png_set_swap(png);
        format = NyxImage::MONO_16;
    } else {
        if (color == PNG_COLOR_TYPE_PALETTE) {
            Kbx::log.logPuts(Kbx::LOG_DEBUG, "PNG: color type = PNG_COLOR_TYPE_PALETTE");
            png_set_palette_to_rgb(png);
        }
        if (grey) {
            Kbx::log.logPuts(Kbx::LOG_DEBUG, "PNG: color type = PNG_COLOR_TYPE_GRAY");
            if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
            png_set_gray_to_rgb(png);
        }
        if (depth == 16) png_set_strip_16(png);
        if (color & PNG_COLOR_MASK_ALPHA) {
            Kbx::log.logPuts(Kbx::LOG_DEBUG, "PNG: color type = PNG_COLOR_RGBA");
            format = NyxImage::RGBA_32;
        } else if (trns) {
            Kbx::log.logPuts(Kbx::LOG_DEBUG, "PNG: color type = PNG_COLOR_RGBA (tRNS)");
            png_set_tRNS_to_alpha(png);
            format = NyxImage::RGBA_32;
        } else {
            Kbx::log.logPuts(Kbx::LOG_DEBUG, "PNG: color type = PNG_COLOR_RGB");
            format = NyxImage::RGB_24;
        }
    }
    // Has to come before png_read_update_info, which fixes the transformations and the row size
    // tested below.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.setSize(static_cast<int>(w), static_cast<int>(h));
    image.setFormat(format);
    // The rows libpng will deliver must be the image's rows exactly.
    return png_get_rowbytes(png, info) == static_cast<size_t>(w) * NyxImage::pixelSize(format);
}

bool NyxImagePngIO::readHeader(NyxImage& image) {
    if (!png_read_) return false;
    if (setjmp(png_jmpbuf(static_cast<png_structp>(png_read_)))) return false;
    return readHeaderUnguarded(image);
}

bool NyxImagePngIO::load(NyxImage& image) {
    if (!open(READ)) return false;
    png_structp png = static_cast<png_structp>(png_read_);
    if (setjmp(png_jmpbuf(png))) {
        rows_.clear();
        close();
        return false;
    }
    if (!readHeaderUnguarded(image) || !image.allocData()) {
        close();
        return false;
    }
    int const h = image.height();
    size_t const row = static_cast<size_t>(image.width()) * NyxImage::pixelSize(image.format());
    // The row table is a member because its size is known only after the setjmp, and a longjmp
    // would skip the destructor of a local created since then.
    rows_.resize(static_cast<size_t>(h));
    // PNG starts at the top and the image at the bottom: with h = 3, rows 0, 1 and 2 go to offsets
    // 2 * row, row and 0.
    for (int i = 0; i < h; ++i) rows_[static_cast<size_t>(i)] = image.getData(0) + static_cast<size_t>(h - 1 - i) * row;
    png_read_image(png, rows_.data());
    png_read_end(png, nullptr);
    rows_.clear();
    return close();
}

bool NyxImagePngIO::save(NyxImage const& image) {
    NyxImage rgb;
    // Conversion comes before open, so a failure here leaves an existing file of that name
    // untouched. Alpha and 16-bit precision do not survive the RGB_24 copy.
    if (!image.convert(NyxImage::RGB_24, rgb) || !rgb.hasPixels()) return false;
    if (!open(WRITE)) return false;
    png_structp png = static_cast<png_structp>(png_write_);
    png_infop info = static_cast<png_infop>(png_write_info_);
    std::vector<png_bytep> rows(static_cast<size_t>(rgb.height()));
    if (setjmp(png_jmpbuf(png))) {
        close();
        return false;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgb.width()), static_cast<png_uint_32>(rgb.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    int const h = rgb.height();
    size_t const row = static_cast<size_t>(rgb.width()) * 3;
    for (int i = 0; i < h; ++i) rows[static_cast<size_t>(i)] = rgb.getData(0) + static_cast<size_t>(h - 1 - i) * row;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    // The file is closed here so that a failed flush is seen.
    png_structp p = png;
    png_destroy_write_struct(&p, &info);
    png_write_ = png_write_info_ = nullptr;
    bool const ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}
