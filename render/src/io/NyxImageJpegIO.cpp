#include "NyxImageJpegIO.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// libjpeg's headers need FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "KbxFileUtil.h"

// libjpeg's fatal errors jump back to the call that started the work; the
// functions holding a setjmp point keep only plain locals, so nothing is
// skipped that would need destroying.
struct NyxImageJpegIO::State {
    jpeg_error_mgr err;
    jmp_buf jump;
    bool truncated = false;
    jpeg_decompress_struct dinfo;
    jpeg_compress_struct cinfo;
    bool have_dinfo = false;
    bool have_cinfo = false;
    // The RGB image being written: held here, not in a register that a
    // longjmp could leave stale.
    NyxImage const* source = nullptr;
};

namespace {

NyxImageJpegIO::State* stateOf(j_common_ptr cinfo) { return static_cast<NyxImageJpegIO::State*>(cinfo->client_data); }

[[noreturn]] void errorExit(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::fprintf(stderr, "NyxImageJpegIO: %s\n", text);
    std::longjmp(stateOf(cinfo)->jump, 1);
}

// Warnings stay quiet, except that the end of the data before the image's
// end ends the read: libjpeg would go on to fill the rest with grey.
void emitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    ++cinfo->err->num_warnings;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
        stateOf(cinfo)->truncated = true;
        std::longjmp(stateOf(cinfo)->jump, 1);
    }
}

}  // namespace

NyxImageJpegIO::NyxImageJpegIO() : state_(new State) {}

NyxImageJpegIO::NyxImageJpegIO(char const* filename) : NyxImageIO(filename), state_(new State) {}

NyxImageJpegIO::~NyxImageJpegIO() {
    if (file_) close();
    if (state_->have_dinfo) jpeg_destroy_decompress(&state_->dinfo);
    if (state_->have_cinfo) jpeg_destroy_compress(&state_->cinfo);
}

bool NyxImageJpegIO::open(OpenMode mode) {
    if (mode != READ && mode != WRITE) return false;
    if (file_) close();
    State& s = *state_;
    s.truncated = false;
    file_ = std::fopen(file_name_.c_str(), mode == READ ? "rb" : "wb");
    if (!file_) {
        std::fprintf(stderr, mode == READ ? "NyxImageJpegIO: couldn't open file %s\n" : "NyxImageJpegIO: couldn't open %s\n",
                     file_name_.c_str());
        return false;
    }
    jpeg_std_error(&s.err);
    s.err.error_exit = errorExit;
    s.err.emit_message = emitMessage;
    if (mode == READ) {
        if (s.have_dinfo) jpeg_destroy_decompress(&s.dinfo);
        s.dinfo.err = &s.err;
        jpeg_create_decompress(&s.dinfo);
        s.dinfo.client_data = &s;
        s.have_dinfo = true;
        jpeg_stdio_src(&s.dinfo, file_);
    } else {
        if (s.have_cinfo) jpeg_destroy_compress(&s.cinfo);
        s.cinfo.err = &s.err;
        jpeg_create_compress(&s.cinfo);
        s.cinfo.client_data = &s;
        s.have_cinfo = true;
        jpeg_stdio_dest(&s.cinfo, file_);
    }
    return true;
}

bool NyxImageJpegIO::close() {
    if (!file_) return false;
    bool const ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

bool NyxImageJpegIO::readHeaderUnguarded(NyxImage& image) {
    jpeg_decompress_struct& d = state_->dinfo;
    jpeg_read_header(&d, TRUE);
    if (d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK) {
        std::fprintf(stderr, "NyxImageJpegIO: CMYK files are not supported: %s\n", file_name_.c_str());
        return false;
    }
    if (d.num_components != 1 && d.num_components != 3) {
        std::fprintf(stderr, "NyxImageJpegIO: %d components are not supported: %s\n", d.num_components,
                     file_name_.c_str());
        return false;
    }
    if (!sideAllowed(d.image_width) || !sideAllowed(d.image_height)) {
        std::fprintf(stderr, "NyxImageJpegIO: illegal image size %u x %u\n", d.image_width, d.image_height);
        return false;
    }
    // Huffman coding spends at least a bit on every 8 x 8 block of a
    // component; decompression takes buffers of the whole image (progressive
    // files), so the file must be able to hold the largest component first.
    // Arithmetic coding goes below that bit for flat blocks: such files are
    // held to the same floor.
    std::int64_t blocks = 0;
    for (int i = 0; i < d.num_components; ++i)
        blocks = std::max(blocks,
                          static_cast<std::int64_t>(d.comp_info[i].width_in_blocks) * d.comp_info[i].height_in_blocks);
    if (!dataSuffices("NyxImageJpegIO", (blocks + 7) / 8, Kbx::fileSize(file_), d.image_width, d.image_height))
        return false;
    d.out_color_space = d.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d);
    image.setSize(static_cast<int>(d.output_width), static_cast<int>(d.output_height));
    image.setFormat(d.output_components == 1 ? NyxImage::MONO_8 : NyxImage::RGB_24);
    return true;
}

bool NyxImageJpegIO::readHeader(NyxImage& image) {
    if (!file_ || !state_->have_dinfo) return false;
    if (setjmp(state_->jump)) return false;
    return readHeaderUnguarded(image);
}

bool NyxImageJpegIO::load(NyxImage& image) {
    if (!open(READ)) return false;
    State& s = *state_;
    jpeg_decompress_struct& d = s.dinfo;
    if (setjmp(s.jump)) {
        if (s.truncated) std::fprintf(stderr, "NyxImageJpegIO: premature end of data in %s\n", file_name_.c_str());
        jpeg_destroy_decompress(&d);
        s.have_dinfo = false;
        close();
        return false;
    }
    if (!readHeaderUnguarded(image) || !image.allocData()) {
        jpeg_destroy_decompress(&d);
        s.have_dinfo = false;
        close();
        return false;
    }
    size_t const row = static_cast<size_t>(d.output_width) * d.output_components;
    unsigned char* base = image.getData(0);
    int const h = image.height();
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[1] = {base + static_cast<size_t>(h - 1 - static_cast<int>(d.output_scanline)) * row};
        jpeg_read_scanlines(&d, rows, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    s.have_dinfo = false;
    return close();
}

bool NyxImageJpegIO::save(NyxImage const& image) {
    // RGB is coded as it stands; other formats through a converted copy.
    if (image.format() != NyxImage::RGB_24) {
        NyxImage converted;
        return image.convert(NyxImage::RGB_24, converted) && converted.format() == NyxImage::RGB_24 &&
               save(converted);
    }
    if (!image.hasPixels()) return false;
    if (!open(WRITE)) return false;
    State& s = *state_;
    s.source = &image;
    jpeg_compress_struct& c = s.cinfo;
    if (setjmp(s.jump)) {
        jpeg_destroy_compress(&c);
        s.have_cinfo = false;
        close();
        return false;
    }
    NyxImage const& rgb = *s.source;
    c.image_width = static_cast<JDIMENSION>(rgb.width());
    c.image_height = static_cast<JDIMENSION>(rgb.height());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality_, TRUE);
    jpeg_start_compress(&c, TRUE);
    size_t const row = static_cast<size_t>(rgb.width()) * 3;
    // libjpeg only reads the rows it is handed.
    unsigned char* base = const_cast<unsigned char*>(rgb.getData(0));
    int const h = rgb.height();
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[1] = {base + static_cast<size_t>(h - 1 - static_cast<int>(c.next_scanline)) * row};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    s.have_cinfo = false;
    return close();
}
