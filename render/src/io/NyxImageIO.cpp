#include "NyxImageIO.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "KbxRef.h"
#include "NyxImageBmpIO.h"
#include "NyxImageDdsIO.h"
#include "NyxImageJp2IO.h"
#include "NyxImageJpegIO.h"
#include "NyxImagePngIO.h"
#include "NyxImageTgaIO.h"
#include "NyxImageTiffIO.h"

namespace {

std::string lowerTail(const std::string& name, size_t n) {
    if (name.size() < n) return std::string();
    std::string tail = name.substr(name.size() - n);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail;
}

}  // namespace

NyxImageIO::NyxImageIO(const char* filename) : file_name_(filename ? filename : "") {}

NyxImageIO::~NyxImageIO() = default;

bool NyxImageIO::readSubImage(const NyxImage&, NyxImage&, int, int, int, int) {
    std::fprintf(stderr, "NyxImageIO::loadSubImage() not implemented!\n");
    return false;
}

void NyxImageIO::setOptions(const char*) {}

NyxImageIO* NyxImageIO::create(const char* filename, const char* options) {
    if (!filename) return nullptr;
    const std::string name(filename);
    const std::string ext = lowerTail(name, 3);
    if (ext == "tif") return new NyxImageTiffIO(filename);
    if (ext == "jpg") return new NyxImageJpegIO(filename);
    if (ext == "bmp") return new NyxImageBmpIO(filename);
    if (ext == "tga") return new NyxImageTgaIO(filename);
    if (ext == "png") return new NyxImagePngIO(filename);
    if (ext == "dds") return new NyxImageDdsIO(filename);
    if (ext == "jp2") return new NyxImageJp2IO(filename, options);
    if (lowerTail(name, 6) == "dds.gz") return new NyxImageDdsIO(filename);

    FILE* f = std::fopen(filename, "rb");
    if (!f) return nullptr;
    unsigned char magic[3] = {0, 0, 0};
    const size_t n = std::fread(magic, 1, 3, f);
    std::fclose(f);
    if (n >= 2 && magic[0] == 'B' && magic[1] == 'M') return new NyxImageBmpIO(filename);
    return nullptr;
}

NyxImage::NyxImage(const char* filename) { load(filename); }

bool NyxImage::load(const char* filename) {
    KbxRef<NyxImageIO> reader = NyxImageIO::create(filename, nullptr);
    if (!reader) return false;
    return reader->load(*this);
}
