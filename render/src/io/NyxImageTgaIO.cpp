/*
 * Reads and writes TGA images of 24 and 32-bit colour and 8-bit grey; reading also takes
 * run-length packed files. load lets readHeader fill the header fields and the image's format,
 * checks that enough data follows, fills the buffer in file order with BGR turned to RGB, and
 * flips it last if the descriptor asks. The packet methods depend on bytes_per_pixel_ and
 * pixel_data_size_, so readHeader has to succeed before they run. save writes unpacked pixels and
 * sets these fields from its image.
 */
#include "NyxImageTgaIO.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "KbxFileUtil.h"

NyxImageTgaIO::NyxImageTgaIO(char const* filename) : NyxImageIO(filename) {}

NyxImageTgaIO::~NyxImageTgaIO() { close(); }

bool NyxImageTgaIO::open(OpenMode mode) {
    close();
    file_ = std::fopen(file_name_.c_str(), mode == WRITE ? "wb" : "rb");
    if (!file_) {
        std::fprintf(stderr, "couldn't open TGA file: %s: %s\n", file_name_.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool NyxImageTgaIO::close() {
    if (!file_) return true;
    bool const ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

bool NyxImageTgaIO::readHeader(NyxImage& image) {
    if (!file_) return false;
    unsigned char h[18];
    if (!Kbx::readAll(file_, h, sizeof h)) {
        std::fprintf(stderr, "Premature EOF in '%s'\n", file_name_.c_str());
        return false;
    }
    auto le16 = [&](int i) { return Kbx::getLE16(h + i); };
    id_length_ = h[0];
    color_map_type_ = h[1];
    image_type_ = h[2];
    cmap_first_ = le16(3);
    cmap_length_ = le16(5);
    cmap_entry_size_ = h[7];
    x_origin_ = le16(8);
    y_origin_ = le16(10);
    width_ = le16(12);
    height_ = le16(14);
    pixel_depth_ = h[16];
    descriptor_ = h[17];
    bytes_per_pixel_ = static_cast<int>(pixel_depth_ / 8);
    // The cast comes first so that the whole product is taken in 64 bits: 65535 x 65535 x 4 is
    // 17179344900, far past 32 bits.
    pixel_data_size_ = static_cast<std::int64_t>(bytes_per_pixel_) * width_ * height_;
    std::fprintf(stderr, "TGA: width  = %u\nTGA: height = %u\nTGA: depth  = %u\n", width_, height_, pixel_depth_);
    if (!sideAllowed(width_) || !sideAllowed(height_)) {
        std::fprintf(stderr, "NyxImageTgaIO: illegal image size %u x %u\n", width_, height_);
        return false;
    }
    image.setSize(static_cast<int>(width_), static_cast<int>(height_));
    // On success pixel_depth_ is 8, 24 or 32, so bytes_per_pixel_ is 1, 3 or 4: load divides by
    // it, and putPacketTuples handles no other value. Types 9, 10 and 11 are the packed forms of
    // 1, 2 and 3.
    switch (image_type_) {
        case 1:
        case 9:
            std::fprintf(stderr, "NyxImageTgaIO: 8-bit colour no longer supported\n");
            return false;
        case 2:
        case 10:
            if (pixel_depth_ == 24) {
                image.setFormat(NyxImage::RGB_24);
            } else if (pixel_depth_ == 32) {
                image.setFormat(NyxImage::RGBA_32);
            } else {
                std::fprintf(stderr, image_type_ == 2 ? "NyxImageTgaIO: Unsupported RGB format:%u\n"
                                                      : "NyxImageTgaIO: Unsupported compressed RGB format:%u\n",
                             image_type_);
                return false;
            }
            return true;
        case 3:
        case 11:
            if (pixel_depth_ != 8) {
                std::fprintf(stderr, "NyxImageTgaIO: Unsupported grey format:%u\n", image_type_);
                return false;
            }
            image.setFormat(NyxImage::MONO_8);
            return true;
        default:
            std::fprintf(stderr, "NyxImageTgaIO: unsupported image type %u\n", image_type_);
            return false;
    }
}

// Stores one pixel and moves pos on by its size; alpha, when there is one, stays last. The caller
// makes sure that pos is below pixel_data_size_, and since both are multiples of the pixel size, a
// whole pixel then fits.
void NyxImageTgaIO::putPacketTuples(unsigned char* pixels, unsigned char const* tuple, std::int64_t& pos) {
    unsigned char* p = pixels + pos;
    if (bytes_per_pixel_ == 1) {
        p[0] = tuple[0];
    } else {
        p[0] = tuple[2];
        p[1] = tuple[1];
        p[2] = tuple[0];
        if (bytes_per_pixel_ == 4) p[3] = tuple[3];
    }
    pos += bytes_per_pixel_;
}

bool NyxImageTgaIO::getPacket(std::vector<unsigned char> const& packed, std::size_t& in, std::int64_t& pos,
                              unsigned char* pixels) {
    if (in >= packed.size()) return false;
    unsigned const header = packed[in++];
    // The low seven bits hold the count less one and the top bit marks a run: 0x83 repeats the
    // next pixel 4 times, 0x02 is followed by 3 separate pixels.
    int const count = static_cast<int>(header & 0x7F) + 1;
    size_t const bpp = static_cast<size_t>(bytes_per_pixel_);
    if (header & 0x80) {
        // in never passes packed.size(), so the unsigned difference cannot wrap.
        if (packed.size() - in < bpp) return false;
        unsigned char const* tuple = packed.data() + in;
        in += bpp;
        // A run never writes past the image, whatever its count says.
        for (int i = 0; i < count && pos < pixel_data_size_; ++i) putPacketTuples(pixels, tuple, pos);
    } else {
        for (int i = 0; i < count && pos < pixel_data_size_; ++i) {
            if (packed.size() - in < bpp) return false;
            putPacketTuples(pixels, packed.data() + in, pos);
            in += bpp;
        }
    }
    return true;
}

bool NyxImageTgaIO::load(NyxImage& image) {
    if (!open(READ)) return false;
    auto fail = [&]() {
        close();
        return false;
    };
    auto premature = [&]() {
        std::fprintf(stderr, "Premature EOF in '%s'\n", file_name_.c_str());
        return fail();
    };
    if (!readHeader(image)) return fail();
    // The image ID and the colour map come between header and pixels.
    long const cmap_bytes = color_map_type_ ? static_cast<long>(cmap_length_) * ((cmap_entry_size_ + 7) / 8) : 0;
    // A map entry takes whole bytes: 256 entries of 15 bits count as 256 * 2 = 512 bytes. A map is
    // skipped whatever the image type, as colour files may carry one too.
    if (std::fseek(file_, 18 + static_cast<long>(id_length_) + cmap_bytes, SEEK_SET) != 0) return premature();
    std::int64_t const left = Kbx::bytesLeft(file_);
    bool const rle = image_type_ >= 9;
    // A packet of 1 + bpp bytes gives at most 128 pixels.
    std::int64_t const least = rle ? (pixel_data_size_ / bytes_per_pixel_ + 127) / 128 * (1 + bytes_per_pixel_)
                                   : pixel_data_size_;
    // For a packed 100 x 100 image of 24 bits, least is 79 packets of 4 bytes, 316 in all;
    // unpacked it is 30000. The test stands before allocData so that a short file cannot ask for a
    // large buffer.
    if (left < least) return premature();
    if (!image.allocData()) return fail();
    unsigned char* pixels = image.getData(0);
    if (!rle) {
        if (!Kbx::readAll(file_, pixels, static_cast<size_t>(pixel_data_size_))) return premature();
        if (bytes_per_pixel_ >= 3)
            for (std::int64_t i = 0; i < pixel_data_size_; i += bytes_per_pixel_) std::swap(pixels[i], pixels[i + 2]);
    } else {
        // Takes everything up to the end of the file, as the header does not give the packed
        // length; bytes after the last packet needed are ignored.
        std::vector<unsigned char> packed(static_cast<size_t>(left));
        if (!Kbx::readAll(file_, packed.data(), packed.size())) return premature();
        std::size_t in = 0;
        std::int64_t pos = 0;
        // Each good packet adds at least one pixel, so the loop ends.
        while (pos < pixel_data_size_)
            if (!getPacket(packed, in, pos, pixels)) return premature();
    }
    // Descriptor bit 5: first row at the top; bit 4: first pixel at the right.
    if (descriptor_ & 0x20) image.flipVertical();
    // Both flips act on the finished buffer and are independent: 0x28 means top row first with 8
    // alpha bits and flips vertically only.
    if (descriptor_ & 0x10) image.flipHorizontal();
    return close();
}

bool NyxImageTgaIO::save(NyxImage const& image) {
    unsigned type = 0, depth = 0;
    switch (image.format()) {
        case NyxImage::RGBA_32:
            type = 2;
            depth = 32;
            break;
        case NyxImage::MONO_8:
            type = 3;
            depth = 8;
            break;
        case NyxImage::RGB_24:
            type = 2;
            depth = 24;
            break;
        default:
            std::fprintf(stderr, "NyxImageTgaIO (save): unsupported image format!\n");
            return false;
    }
    // The header keeps each side in 16 bits. These tests precede open, so a refused image does not
    // empty an existing file.
    if (!image.hasPixels() || image.width() > 65535 || image.height() > 65535) return false;
    if (!open(WRITE)) return false;
    unsigned char h[18] = {};
    h[2] = static_cast<unsigned char>(type);
    Kbx::putLE16(h + 12, static_cast<unsigned>(image.width()));
    Kbx::putLE16(h + 14, static_cast<unsigned>(image.height()));
    h[16] = static_cast<unsigned char>(depth);
    // The alpha bits of a 32-bit pixel, as the format asks.
    h[17] = depth == 32 ? 8 : 0;
    id_length_ = color_map_type_ = 0;
    image_type_ = type;
    width_ = static_cast<unsigned>(image.width());
    height_ = static_cast<unsigned>(image.height());
    pixel_depth_ = depth;
    descriptor_ = h[17];
    bytes_per_pixel_ = static_cast<int>(depth / 8);
    pixel_data_size_ = image.numPixels() * bytes_per_pixel_;
    bool ok = Kbx::writeAll(file_, h, sizeof h);
    // The swap to BGR works on a copy because the caller's image is const.
    std::vector<unsigned char> copy(image.getData(0), image.getData(0) + pixel_data_size_);
    if (bytes_per_pixel_ >= 3)
        for (size_t i = 0; i < copy.size(); i += static_cast<size_t>(bytes_per_pixel_)) std::swap(copy[i], copy[i + 2]);
    ok = ok && Kbx::writeAll(file_, copy.data(), copy.size());
    // Closed even after a failed write. The result counts too, since fclose may be the call that
    // writes the last buffered bytes.
    bool const closed = close();
    return ok && closed;
}
