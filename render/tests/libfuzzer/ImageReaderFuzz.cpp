// libFuzzer harness for the image file readers. The reader comes from
// VT_FUZZ_READER (bmp, tga, dds, dds.gz, jpg, png, tif, jp2); each input is
// written to a file of that ending and loaded. The first corpus directory
// on the command line is emptied and seeded with small valid files made by
// our own writers, so a run of a few seconds starts deep inside the format,
// and with the hostile files of the unit tests (a few hundred bytes that
// announce 8192 or 16384 pixels square).

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "KbxRef.h"
#include "LibFuzzerInput.h"
#include "NyxImage.h"
#include "NyxImageIO.h"
#include "NyxImageJp2IO.h"
#include "NyxImageJpegIO.h"

namespace {

std::string g_ext;

// RGBA_32 with a pattern in level 0 (further levels black).
NyxImage seedPicture(int w, int h, int levels) {
    NyxImage img;
    img.setSize(w, h, levels);
    img.setFormat(NyxImage::RGBA_32);
    img.allocData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, NyxColor4i(x * 255 / w, y * 255 / h, (x * y) & 255, (x + y) * 16 & 255));
    return img;
}

void writeSeeds(std::string const& dir) {
    bool const dds = g_ext == "dds" || g_ext == "dds.gz";
    NyxImage::Format const formats[] = {NyxImage::RGBA_32, NyxImage::RGB_24, NyxImage::MONO_8, NyxImage::RGB_16,
                                        NyxImage::RGBA_DXT1, NyxImage::RGBA_DXT5};
    int n = 0;
    for (NyxImage::Format f : formats) {
        if (dds != NyxImage::isDXT(f)) continue;
        for (int size : {1, 4, 16}) {
            NyxImage img = seedPicture(size, size, dds && size == 16 ? 5 : 1);
            img.convert(f);
            std::string const path = dir + "/seed" + std::to_string(n++) + "." + g_ext;
            KbxRef<NyxImageIO> io = NyxImageIO::create(path.c_str(), nullptr);
            if (io) img.save(*io);
        }
    }
    std::error_code ec;
    for (auto const& entry : std::filesystem::directory_iterator(VT_HOSTILE_DIR, ec)) {
        std::string const name = entry.path().filename().string();
        if (name.size() > g_ext.size() &&
            name.compare(name.size() - g_ext.size() - 1, std::string::npos, "." + g_ext) == 0)
            std::filesystem::copy_file(entry.path(), dir + "/hostile-" + name, ec);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    char const* reader = std::getenv("VT_FUZZ_READER");
    g_ext = reader ? reader : "bmp";
    vtfuzz::setUp(argc, argv, g_ext, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (!vtfuzz::writeInput(data, size)) return 0;
    KbxRef<NyxImageIO> io = NyxImageIO::create(vtfuzz::inputPath().c_str(), nullptr);
    if (!io) return 0;
    NyxImage img;
    if (io->load(img) && img.hasPixels()) {
        // Whatever loaded must be usable: touch its first and last byte.
        volatile unsigned char sink = img.getData(0)[0] ^ img.getData(0)[img.memSize() - 1];
        (void)sink;
    }
    return 0;
}
