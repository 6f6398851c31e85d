/*
 * Reads and writes JPEG 2000 pictures through OpenJPEG, converting between its separate integer
 * planes, top row first, and packed 8-bit RGB with the bottom row first. Loading opens the stream,
 * checks the header, decodes, copies the samples and closes; saving converts to RGB and parses the
 * options before it opens the file and encodes. Before OpenJPEG reads a header, the file's size
 * fields are parsed here and weighed against the length of the codestream. The stream, codec and
 * image live in untyped members between the steps, and close() releases all three.
 */
#include "NyxImageJp2IO.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <openjpeg.h>

#include "KbxFileUtil.h"

namespace {

opj_image_t* imageOf(void* p) { return static_cast<opj_image_t*>(p); }
opj_stream_t* streamOf(void* p) { return static_cast<opj_stream_t*>(p); }
opj_codec_t* codecOf(void* p) { return static_cast<opj_codec_t*>(p); }

// Takes OpenJPEG's info, warning and error messages, so that a failure is reported by this class's
// own lines instead.
void quiet(char const*, void*) {}

// The codec by the file's first bytes: JP2 signature box or bare codestream.
bool detectCodec(std::string const& name, OPJ_CODEC_FORMAT& codec) {
    unsigned char magic[12] = {};
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    size_t const n = std::fread(magic, 1, sizeof magic, f);
    std::fclose(f);
    static unsigned char const jp2[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    static unsigned char const j2k[4] = {0xFF, 0x4F, 0xFF, 0x51};
    // The count matters as well as the bytes: a bare codestream needs only 4 of them, so a short
    // read is not yet a failure.
    if (n >= 12 && std::memcmp(magic, jp2, 12) == 0) {
        codec = OPJ_CODEC_JP2;
        return true;
    }
    if (n >= 4 && std::memcmp(magic, j2k, 4) == 0) {
        codec = OPJ_CODEC_J2K;
        return true;
    }
    return false;
}

std::uint32_t be32(unsigned char const* p) {
    // Big-endian: 00 00 01 02 gives 258. The casts come before the shifts because a byte of 0x80
    // or more, promoted to int, would be shifted into the sign bit.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// What the codestream's SIZ segment announces: the image and tile grids
// and the number of components. OpenJPEG sizes its tile table by it while
// it reads the header, so it is checked before.
struct Siz {
    // Declared in the order in which the segment stores them, since readSiz fills the struct by
    // position. The picture spans x0 to x1 and y0 to y1, so its width is x1 - x0, not x1.
    std::uint32_t x1, y1, x0, y0, tile_w, tile_h, tile_x0, tile_y0;
    unsigned components;
    // Counted from the codestream's first byte to the end of its box, or of the file if there is
    // no box or its length is 0.
    std::int64_t codestream_bytes;
};

// Finds the codestream (at the start, or in the JP2 file's "jp2c" box) and
// reads its SIZ segment; false when there is none to read.
bool readSiz(FILE* f, std::int64_t size, Siz& siz) {
    std::int64_t at = 0, end = size;
    unsigned char box[16];
    // Without a signature box the codestream is looked for at offset 0. A negative size skips this
    // block and fails the length test further down.
    if (size >= 12 && std::fread(box, 1, 12, f) == 12 && be32(box) == 12 && std::memcmp(box + 4, "jP  ", 4) == 0) {
        // Top-level boxes: length (1: a 64-bit one follows; 0: to the end), type.
        at = 12;
        // Walks from box to box: a 20-byte box at 12 leads to the next one at 32. It ends at
        // "jp2c", or with false once fewer than 8 bytes remain.
        for (;;) {
            if (end - at < 8 || std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 || std::fread(box, 1, 8, f) != 8)
                return false;
            std::int64_t length = be32(box), header = 8;
            if (length == 1) {
                if (end - at < 16 || std::fread(box + 8, 1, 8, f) != 8) return false;
                length = (static_cast<std::int64_t>(be32(box + 8)) << 32) | be32(box + 12);
                header = 16;
            } else if (length == 0) {
                length = end - at;
            }
            // A length of at least the header makes each round advance, so the loop must end, and
            // the upper bound keeps at from passing end.
            if (length < header || length > end - at) return false;
            if (std::memcmp(box + 4, "jp2c", 4) == 0) {
                // The end is set first, while at still points to the start of the box from which
                // length is counted.
                end = at + length;
                at += header;
                break;
            }
            at += length;
        }
    }
    unsigned char m[42];
    // 42 bytes reach from the start-of-codestream marker (FF 4F) through the SIZ marker (FF 51) to
    // the component count in the last two. The seek is needed even at offset 0, as the signature
    // test may have moved the position.
    if (end - at < 42 || std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 || std::fread(m, 1, 42, f) != 42 ||
        m[0] != 0xFF || m[1] != 0x4F || m[2] != 0xFF || m[3] != 0x51)
        return false;
    siz = {be32(m + 8), be32(m + 12), be32(m + 16), be32(m + 20), be32(m + 24), be32(m + 28), be32(m + 32),
           be32(m + 36), (unsigned(m[40]) << 8) | m[41], end - at};
    return true;
}

// Empty packets let a flat picture of any size fit in a few hundred bytes,
// and OpenJPEG takes four bytes a sample as it starts to decode: so the cap
// is a policy. Up to 1024 x 1024 RGB loads whatever the codestream's length;
// a larger picture needs a byte of it for every 4096 samples.
constexpr std::int64_t free_samples = std::int64_t(3) << 20;
constexpr std::int64_t samples_per_byte = 4096;
// A tile takes a tile-part header and the start of its data at least.
constexpr std::int64_t bytes_per_tile = 14;

// A component's sample scaled to a byte: unsigned 0..2^prec-1 to 0..255.
unsigned char toByte(int v, opj_image_comp_t const& c) {
    // Signed samples are shifted up first: at 8 bits, -128 becomes 0. Clamping follows, because
    // lossy decoding can overshoot the range. Other depths are scaled with rounding: 2048 at 12
    // bits gives (2048 * 255 + 2047) / 4095 = 128. The precision must be at least 1, or max would
    // be 0 and the division fail; readHeader sees to that.
    long long u = v;
    if (c.sgnd) u += 1LL << (c.prec - 1);
    long long const max = (1LL << c.prec) - 1;
    if (u < 0) u = 0;
    if (u > max) u = max;
    if (c.prec == 8) return static_cast<unsigned char>(u);
    return static_cast<unsigned char>((u * 255 + max / 2) / max);
}

}  // namespace

NyxImageJp2IO::NyxImageJp2IO() = default;

NyxImageJp2IO::NyxImageJp2IO(char const* filename, char const* options) : NyxImageIO(filename) {
    if (options) options_ = options;
}

NyxImageJp2IO::~NyxImageJp2IO() {
    if (stream_ || image_ || codec_) close();
}

// The text is only stored here; save() parses it, so a bad option shows up there. Null clears the
// options.
void NyxImageJp2IO::setOptions(char const* options) { options_ = options ? options : ""; }

bool NyxImageJp2IO::open(OpenMode mode) {
    if (mode != READ && mode != WRITE) return false;
    // Drops whatever an earlier call left behind, so an object can be opened again without
    // leaking.
    close();
    writing_ = mode == WRITE;
    stream_ = opj_stream_create_default_file_stream(file_name_.c_str(), writing_ ? OPJ_FALSE : OPJ_TRUE);
    return stream_ != nullptr;
}

// Returns whether a stream was open, not whether writing succeeded. The pointers are cleared, so a
// second call does nothing and returns false.
bool NyxImageJp2IO::close() {
    bool const had = stream_ != nullptr;
    if (stream_) opj_stream_destroy(streamOf(stream_));
    if (codec_) opj_destroy_codec(codecOf(codec_));
    if (image_) opj_image_destroy(imageOf(image_));
    stream_ = codec_ = image_ = nullptr;
    return had;
}

// Needs open(READ) first. Success sets the size and format of the image but allocates no pixels,
// which is left to load(). Failure leaves the stream open for the caller to close.
bool NyxImageJp2IO::readHeader(NyxImage& image) {
    if (!stream_) {
        std::fprintf(stderr, "NyxImageJp2IO: File not opened!\n");
        return false;
    }
    OPJ_CODEC_FORMAT format;
    if (!detectCodec(file_name_, format)) {
        std::fprintf(stderr, "NyxImageJp2IO: couldn't load jp2 image!\n");
        return false;
    }
    if (!announcedSizeFits()) return false;
    if (codec_) opj_destroy_codec(codecOf(codec_));
    if (image_) opj_image_destroy(imageOf(image_));
    // Cleared at once because the steps below can fail before a new image exists, and close()
    // would then free the old one twice.
    image_ = nullptr;
    codec_ = opj_create_decompress(format);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_set_info_handler(codecOf(codec_), quiet, nullptr);
    opj_set_warning_handler(codecOf(codec_), quiet, nullptr);
    opj_set_error_handler(codecOf(codec_), quiet, nullptr);
    opj_image_t* img = nullptr;
    // Strict: a codestream cut short fails instead of decoding as grey.
    if (!opj_setup_decoder(codecOf(codec_), &params) || !opj_decoder_set_strict_mode(codecOf(codec_), OPJ_TRUE) ||
        !opj_read_header(streamOf(stream_), codecOf(codec_), &img) || !img) {
        // Not yet stored in image_, so close() would not find it.
        if (img) opj_image_destroy(img);
        std::fprintf(stderr, "NyxImageJp2IO: couldn't load jp2 image!\n");
        return false;
    }
    // From here on close() owns the release, so the refusals below simply return.
    image_ = img;
    if (img->numcomps != 3) {
        std::fprintf(stderr, "NyxImageJp2IO: only 3-component images are supported at this time!\n");
        return false;
    }
    // Unknown and unspecified pass as RGB, since a bare codestream has no field naming its colour
    // space.
    if (img->color_space != OPJ_CLRSPC_UNKNOWN && img->color_space != OPJ_CLRSPC_UNSPECIFIED &&
        img->color_space != OPJ_CLRSPC_SRGB) {
        std::fprintf(stderr, "NyxImageJp2IO: only RGB images are supported at this time!\n");
        return false;
    }
    // Widened before subtracting: with x1 below x0 the unsigned difference would wrap to a huge
    // width instead of going negative.
    std::int64_t const w = static_cast<std::int64_t>(img->x1) - img->x0;
    std::int64_t const h = static_cast<std::int64_t>(img->y1) - img->y0;
    if (!sideAllowed(w) || !sideAllowed(h)) {
        std::fprintf(stderr, "NyxImageJp2IO: illegal image size\n");
        return false;
    }
    for (OPJ_UINT32 i = 0; i < 3; ++i) {
        opj_image_comp_t const& c = img->comps[i];
        // Steps of 1 mean one sample per pixel in each component, which the copy in load() relies
        // on; the precision range is the one toByte works with.
        if (c.dx != 1 || c.dy != 1 || c.prec < 1 || c.prec > 16) {
            std::fprintf(stderr, "NyxImageJp2IO: components of different sizes are not supported!\n");
            return false;
        }
    }
    image.setSize(static_cast<int>(w), static_cast<int>(h));
    image.setFormat(NyxImage::RGB_24);
    return true;
}

bool NyxImageJp2IO::announcedSizeFits() {
    // A handle of its own leaves the position of stream_ untouched for opj_read_header.
    FILE* f = std::fopen(file_name_.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "NyxImageJp2IO: couldn't open %s\n", file_name_.c_str());
        return false;
    }
    Siz siz{};
    bool const found = readSiz(f, Kbx::fileSize(f), siz);
    std::fclose(f);
    if (!found) {
        std::fprintf(stderr, "NyxImageJp2IO: %s: no image header\n", file_name_.c_str());
        return false;
    }
    std::int64_t const w = static_cast<std::int64_t>(siz.x1) - siz.x0, h = static_cast<std::int64_t>(siz.y1) - siz.y0;
    if (!sideAllowed(w) || !sideAllowed(h) || siz.components == 0) {
        std::fprintf(stderr, "NyxImageJp2IO: illegal image size %lld x %lld x %u\n", static_cast<long long>(w),
                     static_cast<long long>(h), siz.components);
        return false;
    }
    std::int64_t tiles = 0;
    // A zero tile side would divide by zero below. When this test fails, tiles stays 0 and the
    // next check refuses the file.
    if (siz.tile_w > 0 && siz.tile_h > 0 && siz.tile_x0 <= siz.x0 && siz.tile_y0 <= siz.y0) {
        // Rounded up, as a partly covered tile counts: 1000 columns from origin 0 in tiles of 256
        // give 1255 / 256 = 4.
        std::int64_t const across = (static_cast<std::int64_t>(siz.x1) - siz.tile_x0 + siz.tile_w - 1) / siz.tile_w;
        std::int64_t const down = (static_cast<std::int64_t>(siz.y1) - siz.tile_y0 + siz.tile_h - 1) / siz.tile_h;
        tiles = across * down;
    }
    // By this floor, 1400 bytes of codestream allow at most 100 tiles.
    if (tiles <= 0 || tiles > siz.codestream_bytes / bytes_per_tile) {
        std::fprintf(stderr, "NyxImageJp2IO: %s: %lld tiles announced in %lld bytes\n", file_name_.c_str(),
                     static_cast<long long>(tiles), static_cast<long long>(siz.codestream_bytes));
        return false;
    }
    std::int64_t const samples = w * h * siz.components;
    // Also rounded up: 2048 x 2048 RGB is 12582912 samples and needs 3072 bytes, while one sample
    // above the free amount needs 769.
    std::int64_t const least = samples <= free_samples ? 0 : (samples + samples_per_byte - 1) / samples_per_byte;
    return dataSuffices("NyxImageJp2IO", least, siz.codestream_bytes, w, h);
}

// On failure the image may already have its new size and format, because readHeader sets them
// before decoding starts.
bool NyxImageJp2IO::load(NyxImage& image) {
    if (!open(READ)) return false;
    if (!readHeader(image)) {
        close();
        return false;
    }
    opj_image_t* img = imageOf(image_);
    if (!opj_decode(codecOf(codec_), streamOf(stream_), img) || !opj_end_decompress(codecOf(codec_), streamOf(stream_))) {
        std::fprintf(stderr, "NyxImageJp2IO: couldn't load jp2 image!\n");
        close();
        return false;
    }
    int const w = image.width(), h = image.height();
    static char const* const names[3] = {"red", "green", "blue"};
    for (int k = 0; k < 3; ++k) {
        opj_image_comp_t const& c = img->comps[k];
        // The copy below steps through each plane by the image's width and height, so a missing or
        // differently sized plane would be read out of bounds.
        if (!c.data || static_cast<int>(c.w) != w || static_cast<int>(c.h) != h) {
            std::fprintf(stderr, "NyxImageJp2IO: Couldn't read component data (%s)\n", names[k]);
            close();
            return false;
        }
    }
    if (!image.allocData()) {
        close();
        return false;
    }
    unsigned char* base = image.getData(0);
    for (int y = 0; y < h; ++y) {
        // Flips the picture: with h = 4, decoded row 0 lands in row 3 of the buffer.
        unsigned char* row = base + static_cast<size_t>(h - 1 - y) * w * 3;
        for (int k = 0; k < 3; ++k) {
            opj_image_comp_t const& c = img->comps[k];
            OPJ_INT32 const* src = c.data + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) row[x * 3 + k] = toByte(src[x], c);
        }
    }
    close();
    return true;
}

bool NyxImageJp2IO::save(NyxImage const& image) {
    NyxImage rgb;
    if (!image.convert(NyxImage::RGB_24, rgb) || !rgb.hasPixels()) return false;

    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0;  // lossless
    params.cp_disto_alloc = 1;
    std::istringstream words(options_);
    bool bad = false;
    // Options are blank-separated key=value words, and the first bad one ends the loop. A word
    // without "=" gets an empty value, which no key accepts.
    for (std::string word; !bad && words >> word;) {
        size_t const eq = word.find('=');
        std::string const key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
        char* end = nullptr;
        if (key == "rate") {
            double const rate = std::strtod(value.c_str(), &end);
            // Written as a negation so that NaN is refused too.
            bad = end == value.c_str() || !(rate > 0.0);
            // The option is a fraction of the original size, while OpenJPEG wants a ratio: 0.1
            // becomes 10. From 1 upwards it becomes 0, which sets no size limit.
            params.tcp_rates[0] = rate >= 1.0 ? 0.0f : static_cast<float>(1.0 / rate);
        } else if (key == "numrlvls") {
            long const n = std::strtol(value.c_str(), &end, 10);
            bad = end == value.c_str() || n < 1 || n > 32;
            params.numresolution = static_cast<int>(n);
        } else if (key == "mode" && (value == "int" || value == "real")) {
            // "real" selects the irreversible wavelet, "int" the reversible one that lossless
            // coding needs.
            params.irreversible = value == "real";
        } else {
            bad = true;
        }
    }
    // Checked before open(WRITE), so a bad option leaves an existing file as it was.
    if (bad) {
        std::fprintf(stderr, "NyxImageJp2IO: error: cannot encode image\n");
        return false;
    }
    // Every resolution level halves the smaller side; at least one pixel stays.
    int const w = rgb.width(), h = rgb.height();
    // A smaller side of 5 gives 3: 5 >> 2 is still 1, but 5 >> 3 is 0. The bound of 32 keeps the
    // shift below the width of an int.
    int max_levels = 1;
    while ((std::min(w, h) >> max_levels) > 0 && max_levels < 32) ++max_levels;
    if (params.numresolution > max_levels) params.numresolution = max_levels;

    opj_image_cmptparm_t comps[3];
    // Zeroes the fields not set below, among them each component's offset.
    std::memset(comps, 0, sizeof comps);
    for (opj_image_cmptparm_t& c : comps) {
        c.dx = c.dy = 1;
        c.w = static_cast<OPJ_UINT32>(w);
        c.h = static_cast<OPJ_UINT32>(h);
        c.prec = 8;
        c.sgnd = 0;
    }
    if (!open(WRITE)) return false;
    opj_image_t* img = opj_image_create(3, comps, OPJ_CLRSPC_SRGB);
    if (!img) {
        std::fprintf(stderr, "NyxImageJp2IO: couldn't create output image object!\n");
        close();
        return false;
    }
    image_ = img;
    // The encoder takes the picture's extent from these corners, which opj_image_create does not
    // derive from the components.
    img->x0 = img->y0 = 0;
    img->x1 = static_cast<OPJ_UINT32>(w);
    img->y1 = static_cast<OPJ_UINT32>(h);
    unsigned char const* base = rgb.getData(0);
    for (int y = 0; y < h; ++y) {
        // The same flip as in load(), so a saved picture comes back the same way up.
        unsigned char const* row = base + static_cast<size_t>(h - 1 - y) * w * 3;
        for (int k = 0; k < 3; ++k) {
            OPJ_INT32* dst = img->comps[k].data + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) dst[x] = row[x * 3 + k];
        }
    }
    codec_ = opj_create_compress(OPJ_CODEC_JP2);
    opj_set_info_handler(codecOf(codec_), quiet, nullptr);
    opj_set_warning_handler(codecOf(codec_), quiet, nullptr);
    opj_set_error_handler(codecOf(codec_), quiet, nullptr);
    // The order is fixed by OpenJPEG, and && skips the later steps after a failure; close() runs
    // in either case.
    bool const ok = opj_setup_encoder(codecOf(codec_), &params, img) &&
                    opj_start_compress(codecOf(codec_), img, streamOf(stream_)) &&
                    opj_encode(codecOf(codec_), streamOf(stream_)) &&
                    opj_end_compress(codecOf(codec_), streamOf(stream_));
    if (!ok) std::fprintf(stderr, "NyxImageJp2IO: error: cannot encode image\n");
    close();
    return ok;
}
