/*
 * Reads and writes DDS textures, plain or gzipped, the name's ending deciding which. Data comes
 * from one of three sources: a gzip file inflated whole into inflated_, a zlib stream or a stdio
 * stream; read hides the difference and close releases the one in use. load tries the whole
 * inflation first and falls back to open, then has readHeader set the image's size, levels and
 * format, and checks the data's size before the image allocates. save accepts only the DXT
 * formats, fills header_ from the image and writes it ahead of the blocks.
 */
#include "NyxImageDdsIO.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>
#include <libdeflate.h>
#include <zlib.h>

#include "KbxUtil.h"
#include "KbxFileUtil.h"

namespace {

constexpr std::uint32_t DDSD_REQUIRED = 0x1007;  // caps, height, width, pixel format
constexpr std::uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr std::uint32_t DDSD_LINEARSIZE = 0x80000;
constexpr std::uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr std::uint32_t DDPF_FOURCC = 0x4;

// The length test keeps size() - 3 from wrapping on shorter names. Case matters: "a.GZ" counts as
// plain.
bool endsWithGz(std::string const& name) { return name.size() >= 3 && name.compare(name.size() - 3, 3, ".gz") == 0; }

// Levels of a full chain down to 1 x 1.
int fullChain(int w, int h) {
    // Starts at 1 for the top level and halves each side, holding it at 1: 256 x 64 gives 9
    // levels. The count stops at max_mipmaps.
    int n = 1;
    while ((w > 1 || h > 1) && n < NyxImage::max_mipmaps) {
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        ++n;
    }
    return n;
}

// The whole of a gzip file of one member, sized by its trailer, inflated in
// one call: libdeflate does that about twice as fast as zlib's stream, and
// tile textures are most of what a prefetch spends its time on. False for
// anything else (several members, damage, sizes out of bounds), which the
// stream then reads and judges as before.
bool inflateWhole(std::string const& name, std::unique_ptr<unsigned char[]>& out, std::size_t& out_size) {
    // Past this the stream's bounded chunks are the better way.
    constexpr std::int64_t max_bytes = 256 << 20;
    std::FILE* const f = std::fopen(name.c_str(), "rbe");
    if (!f) return false;
    std::int64_t const n = Kbx::fileSize(f);
    bool ok = n >= 18 && n <= max_bytes;  // a gzip member's head and trailer
    std::unique_ptr<unsigned char[]> in;
    if (ok) {
        in.reset(new unsigned char[std::size_t(n)]);
        ok = Kbx::readAll(f, in.get(), std::size_t(n));
    }
    std::fclose(f);
    if (!ok) return false;
    // The last four bytes of a gzip member hold its unpacked length modulo 2^32. The file can
    // claim any number here, so it is bounded by the smallest useful size, by what deflate can
    // reach from n bytes and by max_bytes before memory is taken for it.
    std::uint32_t const isize = Kbx::getLE32(in.get() + n - 4);
    if (isize < sizeof(NyxImageDdsIO::Header) || isize > n * NyxImageIO::deflate_ratio || isize > max_bytes)
        return false;
    // One decompressor per thread: it is kept between calls to save setting it up for each
    // texture, and threads never share it.
    thread_local std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater) return false;
    std::unique_ptr<unsigned char[]> data(new unsigned char[isize]);
    std::size_t used = 0, made = 0;
    // Success alone is not enough. used must cover the whole file, which rules out a second member
    // or trailing bytes, and made must match the trailer. out is set only after that, so on
    // failure the caller's buffer is as it was.
    if (libdeflate_gzip_decompress_ex(inflater.get(), in.get(), std::size_t(n), data.get(), isize, &used, &made) !=
            LIBDEFLATE_SUCCESS ||
        used != std::size_t(n) || made != isize)
        return false;
    out = std::move(data);
    out_size = made;
    return true;
}

}  // namespace

NyxImageDdsIO::NyxImageDdsIO() : NyxImageDdsIO("") {}

NyxImageDdsIO::NyxImageDdsIO(char const* filename) : NyxImageIO(filename) {
    std::memset(&header_, 0, sizeof header_);
    std::memcpy(header_.magic, "DDS ", 4);
    // Header sizes the format prescribes, for the whole header without its magic and for the pixel
    // format part. save writes them without setting them itself.
    header_.size = 124;
    header_.pf_size = 32;
    compressed_ = endsWithGz(file_name_);
}

NyxImageDdsIO::~NyxImageDdsIO() {
    // The test is the same as in open and load, since close reports false when there is nothing to
    // close.
    if (file_ || gz_file_ || inflated_) close();
}

bool NyxImageDdsIO::open(OpenMode mode) {
    if (mode != READ && mode != WRITE) return false;
    // Releasing the old source first keeps at most one of the three in use, which close relies on,
    // as it returns after the first it finds. It also matters for read, which would go on serving
    // a leftover inflated_ ahead of a new stream.
    if (file_ || gz_file_ || inflated_) close();
    compressed_ = endsWithGz(file_name_);
    char const* how = mode == WRITE ? "wb" : "rb";
    if (compressed_) {
        gz_file_ = gzopen(file_name_.c_str(), how);
        return gz_file_ != nullptr;
    }
    file_ = std::fopen(file_name_.c_str(), how);
    return file_ != nullptr;
}

bool NyxImageDdsIO::close() {
    if (inflated_) {
        inflated_.reset();
        // The position has to go back to 0 here, because load fills inflated_ and its size without
        // touching it.
        inflated_size_ = inflated_pos_ = 0;
        return true;
    }
    if (gz_file_) {
        bool const ok = gzclose(static_cast<gzFile>(gz_file_)) == Z_OK;
        gz_file_ = nullptr;
        return ok;
    }
    if (file_) {
        bool const ok = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }
    return false;
}

// Reads count elements of size bytes and succeeds only when all of them are there. Elements wider
// than a byte are little-endian in the file, so the size passed must be that of the field, not of
// the block as a whole.
bool NyxImageDdsIO::read(void* buffer, int size, int count) {
    if (size < 0 || count < 0) return false;
    if (inflated_) {
        std::size_t const n = std::size_t(size) * std::size_t(count);
        // Subtracting cannot wrap, as the position never passes the size. A short read uses up the
        // rest, so a later one cannot pick up in the middle.
        if (inflated_size_ - inflated_pos_ < n) {
            inflated_pos_ = inflated_size_;
            return false;
        }
        std::memcpy(buffer, inflated_.get() + inflated_pos_, n);
        inflated_pos_ += n;
        if constexpr (std::endian::native == std::endian::big)
            if (size > 1) Kbx::byteswap(static_cast<unsigned char*>(buffer), size, count);
        return true;
    }
    // The gzip helper's result is compared in bytes, the stdio one's in elements: for 7 words they
    // are 28 and 7.
    if (compressed_) return gz_file_ && Kbx::gzreadLE(gz_file_, buffer, size, count) == size * count;
    return file_ && Kbx::freadLE(buffer, size, count, file_) == count;
}

bool NyxImageDdsIO::write(void const* buffer, int size, int count) {
    if (size < 0 || count < 0) return false;
    if (compressed_) return gz_file_ && Kbx::gzwriteLE(gz_file_, buffer, size, count) == size * count;
    return file_ && Kbx::fwriteLE(buffer, size, count, file_) == count;
}

bool NyxImageDdsIO::readHeader(NyxImage& image) {
    Header& h = header_;
    // The header's 128 bytes are read in runs of neighbouring fields, so the order of Header's
    // members must match the file. Text goes in as single bytes and numbers as 4-byte words, which
    // keeps byte swapping away from the magic and the four-character code.
    bool ok = read(h.magic, 1, 4) && read(&h.size, 4, 7) && read(h.reserved1, 4, 11) && read(&h.pf_size, 4, 2) &&
              read(h.four_cc, 1, 4) && read(&h.rgb_bit_count, 4, 10);
    if (!ok) {
        std::fprintf(stderr, "Premature EOF in '%s'\n", file_name_.c_str());
        return false;
    }
    if (std::memcmp(h.magic, "DDS ", 4) != 0) {
        std::fprintf(stderr, "NyxImageDdsIO: '%s' is no DDS file\n", file_name_.c_str());
        return false;
    }
    // Sides are checked while still unsigned, before the conversions to int further down.
    if (!sideAllowed(h.width) || !sideAllowed(h.height)) {
        std::fprintf(stderr, "NyxImageDdsIO: illegal image size %u x %u\n", h.width, h.height);
        return false;
    }
    NyxImage::Format format;
    if (h.pf_flags & DDPF_FOURCC) {
        if (std::memcmp(h.four_cc, "DXT3", 4) == 0) {
            format = NyxImage::RGBA_DXT3;
        } else if (std::memcmp(h.four_cc, "DXT5", 4) == 0) {
            format = NyxImage::RGBA_DXT5;
        } else if (std::memcmp(h.four_cc, "DXT1", 4) == 0) {
            format = NyxImage::RGBA_DXT1;
        } else {
            std::fprintf(stderr, "unsupported pixel format\n");
            return false;
        }
    } else if (h.pf_flags & DDPF_ALPHAPIXELS) {
        format = h.rgb_bit_count == 16 ? NyxImage::RGBA_16 : NyxImage::RGBA_32;
    } else {
        format = h.rgb_bit_count == 16 ? NyxImage::RGB_16 : NyxImage::RGB_24;
    }
    int const w = static_cast<int>(h.width), ht = static_cast<int>(h.height);
    // A level count beyond the full chain is cut to it.
    int levels = 1;
    // A count of 0 means just the top level. The minimum is taken unsigned, so a huge count cannot
    // turn negative on its way to int.
    if (h.mip_map_count != 0) levels = static_cast<int>(std::min<std::uint32_t>(h.mip_map_count, fullChain(w, ht)));
    image.setSize(w, ht, levels);
    image.setFormat(format);
    return true;
}

bool NyxImageDdsIO::load(NyxImage& image) {
    if (file_ || gz_file_ || inflated_) close();
    compressed_ = endsWithGz(file_name_);
    // open is skipped when the whole file could be inflated. compressed_ is therefore set above
    // and not left to open.
    if (!(compressed_ && inflateWhole(file_name_, inflated_, inflated_size_)) && !open(READ)) return false;
    if (!readHeader(image)) {
        close();
        return false;
    }
    if (!(header_.flags & DDSD_LINEARSIZE)) {
        std::fprintf(stderr, "Non-DXT formats not supported yet!\n");
        close();
        return false;
    }
    std::int64_t const size = image.memSize();
    if (!compressed_) {
        std::int64_t const left = Kbx::bytesLeft(file_);
        // An unknown length (-1) is let through here; the piecewise read below then finds out
        // whether the data suffices.
        if (left >= 0 && left < size) {
            std::fprintf(stderr, "Premature EOF in '%s'\n", file_name_.c_str());
            close();
            return false;
        }
    } else {
        // gzip holds deflate data; gzopen opened the file by name.
        std::int64_t const least = (size + deflate_ratio - 1) / deflate_ratio;
        // The fewest compressed bytes that could unpack to size, rounded up, against the file's
        // length on disk. It needs no inflating, so a tiny file that claims a huge image is turned
        // away early.
        if (!dataSuffices("NyxImageDdsIO", least, Kbx::fileSize(file_name_), image.width(), image.height())) {
            close();
            return false;
        }
    }
    if (inflated_) {
        // All there is is at hand: a short stream fails before the image takes a buffer.
        if (std::int64_t(inflated_size_ - inflated_pos_) < size) {
            std::fprintf(stderr, "Premature EOF in '%s'\n", file_name_.c_str());
            close();
            return false;
        }
        bool const ok = image.allocData();
        // The position stands just behind the header, so this copies the pixels of all levels at
        // once; bytes beyond size are ignored.
        if (ok) std::memcpy(image.getData(0), inflated_.get() + inflated_pos_, std::size_t(size));
        close();
        return ok;
    }
    // Read in pieces before the image takes the buffer, so that a header
    // that promises more than the stream holds costs no more than it holds.
    std::vector<unsigned char> data;
    constexpr std::int64_t chunk = 1 << 20;
    for (std::int64_t got = 0; got < size; got += chunk) {
        int const n = static_cast<int>(std::min(chunk, size - got));
        // Grown one piece at a time: 2.5 MiB takes two reads of 1 MiB and one of half that. The
        // resize has to come before data() is taken, since it may move the buffer.
        data.resize(static_cast<size_t>(got + n));
        if (!read(data.data() + got, 1, n)) {
            std::fprintf(stderr, "Premature EOF in '%s'\n", file_name_.c_str());
            close();
            return false;
        }
    }
    if (!image.allocData()) {
        close();
        return false;
    }
    std::memcpy(image.getData(0), data.data(), data.size());
    // A gzip stream cut in its trailer gives all the pixels but fails here.
    if (!close()) {
        std::fprintf(stderr, "Premature EOF in '%s'\n", file_name_.c_str());
        return false;
    }
    return true;
}

bool NyxImageDdsIO::save(NyxImage const& image) {
    char const* four_cc = nullptr;
    // The format and the pixels are checked before open, which would empty an existing file.
    switch (image.format()) {
        case NyxImage::RGBA_DXT3:
            four_cc = "DXT3";
            break;
        case NyxImage::RGBA_DXT5:
            four_cc = "DXT5";
            break;
        case NyxImage::RGBA_DXT1:
            four_cc = "DXT1";
            break;
        default:
            std::fprintf(stderr, "Unsupported format for DDS output\n");
            return false;
    }
    if (!image.hasPixels()) return false;
    Header& h = header_;
    h.width = static_cast<std::uint32_t>(image.width());
    h.height = static_cast<std::uint32_t>(image.height());
    std::memcpy(h.four_cc, four_cc, 4);
    // Readers of other tools insist on the fields every DDS file must have.
    h.flags = DDSD_REQUIRED | DDSD_LINEARSIZE | (image.numMipmaps() > 1 ? DDSD_MIPMAPCOUNT : 0);
    h.pf_flags = DDPF_FOURCC;
    // The top level's bytes: whole blocks.
    h.pitch_or_linear_size = static_cast<std::uint32_t>(image.levelSize(0));
    // A single level is written as 0, which readHeader turns back into one level.
    h.mip_map_count = image.numMipmaps() > 1 ? static_cast<std::uint32_t>(image.numMipmaps()) : 0;
    h.caps1 = image.numMipmaps() > 1 ? 0x401008 : 0x1000;
    if (!open(WRITE)) return false;
    // The same runs of fields as in readHeader; the two must be changed together.
    bool ok = write(h.magic, 1, 4) && write(&h.size, 4, 7) && write(h.reserved1, 4, 11) && write(&h.pf_size, 4, 2) &&
              write(h.four_cc, 1, 4) && write(&h.rgb_bit_count, 4, 10);
    unsigned char const* data = image.getData(0);
    constexpr std::int64_t chunk = 1 << 20;
    // Written in pieces because write takes its count as an int, which memSize may exceed. The
    // loop ends at the first failure.
    for (std::int64_t done = 0; ok && done < image.memSize(); done += chunk)
        ok = write(data + done, 1, static_cast<int>(std::min(chunk, image.memSize() - done)));
    // Closed whether or not the writes succeeded. Data still buffered is flushed here, so a full
    // disk may show up only in this result.
    bool const closed = close();
    return ok && closed;
}
