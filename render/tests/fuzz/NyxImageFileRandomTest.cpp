// Damaged image files for every reader: valid files from our writers, and
// the hostile files of the unit tests (tests/data/hostile: a few hundred
// bytes announcing 8192 or 16384 pixels square), with bytes flipped, runs of
// bytes overwritten with extreme values, pieces cut out or inserted, and
// truncated. Whatever the bytes, a load ends, asks the allocator for no more
// than a small budget, and when it succeeds the image holds every byte its
// header calls for. A fixed seed and a fixed number of rounds; the sanitizer
// builds make the bounds checks.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationWatch.h"
#include "KbxRef.h"
#include "NyxImage.h"
#include "NyxImageIO.h"
#include "TestSupport.h"

namespace {

NyxImage pattern(int w, int h, int levels) {
    NyxImage img;
    img.setSize(w, h, levels);
    img.setFormat(NyxImage::RGBA_32);
    img.allocData();
    unsigned char* p = img.getData(0);
    for (std::int64_t i = 0; i < img.memSize(); ++i) p[i] = static_cast<unsigned char>((i * 7) ^ (i >> 5));
    return img;
}

// Valid files of one ending, as our writers make them.
std::vector<std::string> validFiles(vttest::TempDir const& tmp, std::string const& ext) {
    bool const dds = ext == "dds" || ext == "dds.gz";
    std::vector<NyxImage::Format> formats;
    if (dds)
        formats = {NyxImage::RGBA_DXT1, NyxImage::RGBA_DXT3, NyxImage::RGBA_DXT5};
    else
        formats = {NyxImage::RGBA_32, NyxImage::RGB_24, NyxImage::MONO_8, NyxImage::RGB_16};
    std::vector<std::string> files;
    for (NyxImage::Format f : formats)
        for (int size : {3, 16}) {
            int const side = dds ? (size == 3 ? 4 : 16) : size;
            NyxImage img = pattern(side, side - (dds ? 0 : 1), dds && size == 16 ? 5 : 1);
            if (!img.convert(f)) continue;
            std::string const path = tmp.file("valid" + std::to_string(files.size()) + "." + ext);
            KbxRef<NyxImageIO> io = NyxImageIO::create(path.c_str(), nullptr);
            if (io && img.save(*io)) files.push_back(vttest::readFile(path));
        }
    std::string const hostile = vttest::testDataDir() + "/hostile";
    for (std::string const& name : vttest::listDir(hostile))
        if (name.size() > ext.size() && name.compare(name.size() - ext.size() - 1, std::string::npos, "." + ext) == 0)
            files.push_back(vttest::readFile(hostile + "/" + name));
    return files;
}

std::string damage(std::string s, std::mt19937& gen) {
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : std::uniform_int_distribution<size_t>(0, n - 1)(gen); };
    int const edits = std::uniform_int_distribution<int>(1, 4)(gen);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        switch (std::uniform_int_distribution<int>(0, 5)(gen)) {
            case 0:  // flipped bits
                s[pick(s.size())] ^= static_cast<char>(1 << pick(8));
                break;
            case 1: {  // a header-sized field overwritten with an extreme value
                static std::uint32_t const extremes[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x8000, 0x4000, 0x4001,
                                                         0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
                std::uint32_t const v = extremes[pick(std::size(extremes))];
                size_t const at = pick(std::min<size_t>(s.size(), 160));
                for (size_t i = 0; i < 4 && at + i < s.size(); ++i) s[at + i] = static_cast<char>(v >> (8 * i));
                break;
            }
            case 2:  // cut short
                s.resize(pick(s.size()));
                break;
            case 3: {  // a piece taken out
                size_t const at = pick(s.size());
                s.erase(at, pick(64) + 1);
                break;
            }
            case 4: {  // random bytes inserted
                std::string junk(pick(48) + 1, '\0');
                for (char& c : junk) c = static_cast<char>(pick(256));
                s.insert(pick(s.size() + 1), junk);
                break;
            }
            default:  // random bytes over a stretch
                for (size_t i = pick(s.size()), n = pick(32) + 1; n > 0 && i < s.size(); --n, ++i)
                    s[i] = static_cast<char>(pick(256));
                break;
        }
    }
    return s;
}

class NyxImageFileRandom : public ::testing::TestWithParam<char const*> {};

TEST_P(NyxImageFileRandom, DamagedFilesNeverOverrun) {
    std::string const ext = GetParam();
    vttest::TempDir tmp;
    vttest::StderrCapture err;  // the writers and readers say what they refuse
    std::vector<std::string> const valid = validFiles(tmp, ext);
    ASSERT_FALSE(valid.empty());
    std::mt19937 gen(20 + static_cast<unsigned>(ext.size()));
    int const rounds = 1000;
    int loaded = 0;
    for (int r = 0; r < rounds; ++r) {
        std::string const& base = valid[static_cast<size_t>(r) % valid.size()];
        // Every file is new: rewriting one in place waits for disk flushes.
        std::string const path = tmp.write("d" + std::to_string(r) + "." + ext, damage(base, gen));
        NyxImage img;
        KbxRef<NyxImageIO> io = NyxImageIO::create(path.c_str(), nullptr);
        ASSERT_TRUE(io);
        bool ok = false;
        {
            vttest::AllocationWatch watch;
            ok = io->load(img);
            // Every file here is small: none may cost much.
            if (vttest::AllocationWatch::available()) {
                ASSERT_LE(watch.total(), 16u << 20) << ext << " round " << r;
            }
        }
        if (!ok) continue;
        ++loaded;
        ASSERT_TRUE(img.hasPixels()) << ext << " round " << r;
        ASSERT_GE(img.width(), 1);
        ASSERT_LE(img.width(), NyxImageIO::maxSide());
        ASSERT_GE(img.height(), 1);
        ASSERT_LE(img.height(), NyxImageIO::maxSide());
        // The whole buffer is there to read.
        unsigned sum = 0;
        for (std::int64_t i = 0; i < img.memSize(); i += 97) sum += img.getData(0)[i];
        (void)sum;
    }
    err.text();
    // Some damage leaves a readable file (a flipped pixel bit): the loop
    // reached the pixel code, not only the header checks.
    EXPECT_GT(loaded, 0) << ext;
}

INSTANTIATE_TEST_SUITE_P(Readers, NyxImageFileRandom,
                         ::testing::Values("bmp", "tga", "dds", "dds.gz", "jpg", "png", "tif", "jp2"),
                         [](const ::testing::TestParamInfo<char const*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

}  // namespace
