/*
 * Chooses a reader for an image file and holds what the readers share: the limit on a side's
 * length and the test of whether a file is long enough for its announced pixels. NyxImage::load
 * gets a format-specific object from create and lets that object's load fill the image. The limit
 * is one process-wide atomic, so a new value reaches every thread without a lock.
 */
#include "NyxImageIO.h"

#include <algorithm>
#include <atomic>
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

std::string lowerTail(std::string const& name, size_t n) {
    if (name.size() < n) return std::string();
    std::string tail = name.substr(name.size() - n);
    // tolower is undefined for negative values other than EOF, so bytes above 127 go through
    // unsigned char first.
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail;
}

std::atomic<int> g_max_side{NyxImageIO::default_max_side};

}  // namespace

int NyxImageIO::maxSide() { return g_max_side.load(std::memory_order_relaxed); }

void NyxImageIO::setMaxSide(int side) {
    // Out-of-range values are pulled in, not refused: 0 or -5 becomes 1.
    g_max_side.store(std::clamp(side, 1, max_side_limit), std::memory_order_relaxed);
}

bool NyxImageIO::dataSuffices(char const* reader, std::int64_t least_bytes, std::int64_t have_bytes, std::int64_t width,
                              std::int64_t height) const {
    // A negative have_bytes means the size is unknown and fails even when least_bytes is 0.
    if (have_bytes >= 0 && least_bytes <= have_bytes) return true;
    if (have_bytes < 0)
        std::fprintf(stderr, "%s: %s is no regular file: its pixels are not read\n", reader, file_name_.c_str());
    else
        std::fprintf(stderr, "%s: %s: %lld bytes of data cannot hold the %lld x %lld pixels announced\n", reader,
                     file_name_.c_str(), static_cast<long long>(have_bytes), static_cast<long long>(width),
                     static_cast<long long>(height));
    return false;
}

NyxImageIO::NyxImageIO(char const* filename) : file_name_(filename ? filename : "") {}

NyxImageIO::~NyxImageIO() = default;

bool NyxImageIO::readSubImage(NyxImage const&, NyxImage&, int, int, int, int) {
    std::fprintf(stderr, "NyxImageIO::loadSubImage() not implemented!\n");
    return false;
}

void NyxImageIO::setOptions(char const*) {}

NyxImageIO* NyxImageIO::create(char const* filename, char const* options) {
    if (!filename) return nullptr;
    std::string const name(filename);
    std::string const ext = lowerTail(name, 3);
    // The name decides before the disk is touched, so a reader can be made for a file that does
    // not exist yet.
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
    size_t const n = std::fread(magic, 1, 3, f);
    std::fclose(f);
    // Only a name with no known ending gets here; n keeps a one-byte file from matching.
    if (n >= 2 && magic[0] == 'B' && magic[1] == 'M') return new NyxImageBmpIO(filename);
    return nullptr;
}

NyxImage::NyxImage(char const* filename) { load(filename); }

bool NyxImage::load(char const* filename) {
    KbxRef<NyxImageIO> reader = NyxImageIO::create(filename, nullptr);
    if (!reader) return false;
    return reader->load(*this);
}
