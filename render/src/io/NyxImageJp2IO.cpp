#include "NyxImageJp2IO.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <openjpeg.h>

namespace {

opj_image_t* imageOf(void* p) { return static_cast<opj_image_t*>(p); }
opj_stream_t* streamOf(void* p) { return static_cast<opj_stream_t*>(p); }
opj_codec_t* codecOf(void* p) { return static_cast<opj_codec_t*>(p); }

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

// A component's sample scaled to a byte: unsigned 0..2^prec-1 to 0..255.
unsigned char toByte(int v, opj_image_comp_t const& c) {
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

void NyxImageJp2IO::setOptions(char const* options) { options_ = options ? options : ""; }

bool NyxImageJp2IO::open(OpenMode mode) {
    if (mode != READ && mode != WRITE) return false;
    close();
    writing_ = mode == WRITE;
    stream_ = opj_stream_create_default_file_stream(file_name_.c_str(), writing_ ? OPJ_FALSE : OPJ_TRUE);
    return stream_ != nullptr;
}

bool NyxImageJp2IO::close() {
    bool const had = stream_ != nullptr;
    if (stream_) opj_stream_destroy(streamOf(stream_));
    if (codec_) opj_destroy_codec(codecOf(codec_));
    if (image_) opj_image_destroy(imageOf(image_));
    stream_ = codec_ = image_ = nullptr;
    return had;
}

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
    if (codec_) opj_destroy_codec(codecOf(codec_));
    if (image_) opj_image_destroy(imageOf(image_));
    image_ = nullptr;
    codec_ = opj_create_decompress(format);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_set_info_handler(codecOf(codec_), quiet, nullptr);
    opj_set_warning_handler(codecOf(codec_), quiet, nullptr);
    opj_set_error_handler(codecOf(codec_), quiet, nullptr);
    opj_image_t* img = nullptr;
    if (!opj_setup_decoder(codecOf(codec_), &params) || !opj_read_header(streamOf(stream_), codecOf(codec_), &img) ||
        !img) {
        if (img) opj_image_destroy(img);
        std::fprintf(stderr, "NyxImageJp2IO: couldn't load jp2 image!\n");
        return false;
    }
    image_ = img;
    if (img->numcomps != 3) {
        std::fprintf(stderr, "NyxImageJp2IO: only 3-component images are supported at this time!\n");
        return false;
    }
    if (img->color_space != OPJ_CLRSPC_UNKNOWN && img->color_space != OPJ_CLRSPC_UNSPECIFIED &&
        img->color_space != OPJ_CLRSPC_SRGB) {
        std::fprintf(stderr, "NyxImageJp2IO: only RGB images are supported at this time!\n");
        return false;
    }
    std::int64_t const w = static_cast<std::int64_t>(img->x1) - img->x0;
    std::int64_t const h = static_cast<std::int64_t>(img->y1) - img->y0;
    if (!sideAllowed(w) || !sideAllowed(h)) {
        std::fprintf(stderr, "NyxImageJp2IO: illegal image size\n");
        return false;
    }
    for (OPJ_UINT32 i = 0; i < 3; ++i) {
        opj_image_comp_t const& c = img->comps[i];
        if (c.dx != 1 || c.dy != 1 || c.prec < 1 || c.prec > 16) {
            std::fprintf(stderr, "NyxImageJp2IO: components of different sizes are not supported!\n");
            return false;
        }
    }
    image.setSize(static_cast<int>(w), static_cast<int>(h));
    image.setFormat(NyxImage::RGB_24);
    return true;
}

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
    for (std::string word; !bad && words >> word;) {
        size_t const eq = word.find('=');
        std::string const key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
        char* end = nullptr;
        if (key == "rate") {
            double const rate = std::strtod(value.c_str(), &end);
            bad = end == value.c_str() || !(rate > 0.0);
            params.tcp_rates[0] = rate >= 1.0 ? 0.0f : static_cast<float>(1.0 / rate);
        } else if (key == "numrlvls") {
            long const n = std::strtol(value.c_str(), &end, 10);
            bad = end == value.c_str() || n < 1 || n > 32;
            params.numresolution = static_cast<int>(n);
        } else if (key == "mode" && (value == "int" || value == "real")) {
            params.irreversible = value == "real";
        } else {
            bad = true;
        }
    }
    if (bad) {
        std::fprintf(stderr, "NyxImageJp2IO: error: cannot encode image\n");
        return false;
    }
    // Every resolution level halves the smaller side; at least one pixel stays.
    int const w = rgb.width(), h = rgb.height();
    int max_levels = 1;
    while ((std::min(w, h) >> max_levels) > 0 && max_levels < 32) ++max_levels;
    if (params.numresolution > max_levels) params.numresolution = max_levels;

    opj_image_cmptparm_t comps[3];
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
    img->x0 = img->y0 = 0;
    img->x1 = static_cast<OPJ_UINT32>(w);
    img->y1 = static_cast<OPJ_UINT32>(h);
    unsigned char const* base = rgb.getData(0);
    for (int y = 0; y < h; ++y) {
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
    bool const ok = opj_setup_encoder(codecOf(codec_), &params, img) &&
                    opj_start_compress(codecOf(codec_), img, streamOf(stream_)) &&
                    opj_encode(codecOf(codec_), streamOf(stream_)) &&
                    opj_end_compress(codecOf(codec_), streamOf(stream_));
    if (!ok) std::fprintf(stderr, "NyxImageJp2IO: error: cannot encode image\n");
    close();
    return ok;
}
