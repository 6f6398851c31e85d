// Image files that announce far more picture than they hold (made by
// tests/data/hostile/make_hostile.py): each fails with a line on standard
// error and costs no more memory than its few hundred bytes warrant. Files
// as tight as each format can honestly be still load, and the largest side
// accepted is a setting.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationWatch.h"
#include "ImageTestTools.h"
#include "KbxRef.h"
#include "NyxImageIO.h"
#include "TestSupport.h"

namespace {

constexpr std::size_t budget = 16u << 20;

// Restores the side limit a test changes.
class MaxSide {
public:
    explicit MaxSide(int side) { NyxImageIO::setMaxSide(side); }
    ~MaxSide() { NyxImageIO::setMaxSide(saved_); }
    MaxSide(MaxSide const&) = delete;
    MaxSide& operator=(MaxSide const&) = delete;

private:
    int saved_ = NyxImageIO::maxSide();
};

std::string hostileDir() { return vttest::testDataDir() + "/hostile"; }

TEST(NyxImageBounds, HostileFilesFailWithinASmallBudget) {
    std::vector<std::string> files;
    for (std::string const& name : vttest::listDir(hostileDir()))
        if (name.find(".py") == std::string::npos) files.push_back(name);
    ASSERT_GE(files.size(), 12u);
    // At the default limit the 16k files stop at their sides; at the
    // largest, every file must be refused by what it holds.
    for (int side : {NyxImageIO::default_max_side, NyxImageIO::max_side_limit}) {
        MaxSide limit(side);
        for (std::string const& name : files) {
            SCOPED_TRACE(name + " at a side limit of " + std::to_string(side));
            std::string const path = hostileDir() + "/" + name;
            ASSERT_LT(vttest::readFile(path).size(), 1024u);
            NyxImage img;
            std::string err;
            std::size_t total = 0, largest = 0;
            {
                vttest::AllocationWatch watch;
                EXPECT_FALSE(imgtest::loadQuiet(path, img, &err));
                total = watch.total();
                largest = watch.largest();
            }
            EXPECT_FALSE(img.hasPixels());
            EXPECT_NE(err.find_first_not_of(" \n"), std::string::npos) << "no line on standard error";
            if (vttest::AllocationWatch::available()) {
                EXPECT_LE(total, budget) << "largest request " << largest;
            }
        }
    }
}

// A flat picture packs as tight as its format allows: it still loads, for
// every reader, with the cap just below what the writer makes.
TEST(NyxImageBounds, FlatPicturesStillLoad) {
    vttest::TempDir tmp;
    struct Case {
        char const* ext;
        int side;
        NyxImage::Format format;
    } const cases[] = {
        {"jpg", 2048, NyxImage::RGB_24}, {"jpg", 2048, NyxImage::MONO_8},       {"png", 2048, NyxImage::RGB_24},
        {"tif", 512, NyxImage::RGBA_32}, {"jp2", 1024, NyxImage::RGB_24},       {"bmp", 512, NyxImage::RGB_24},
        {"tga", 512, NyxImage::RGBA_32}, {"dds.gz", 1024, NyxImage::RGBA_DXT1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.side));
        NyxImage flat;
        flat.setSize(c.side, c.side);
        flat.setFormat(NyxImage::RGBA_32);
        ASSERT_TRUE(flat.allocData());
        for (std::int64_t i = 0; i < flat.memSize(); ++i) flat.getData(0)[i] = i % 4 == 3 ? 255 : 90;
        ASSERT_TRUE(flat.convert(c.format));
        std::string const path = tmp.file(std::string("flat.") + c.ext);
        {
            vttest::StderrCapture quiet;
            KbxRef<NyxImageIO> io = NyxImageIO::create(path.c_str(), nullptr);
            ASSERT_TRUE(io);
            ASSERT_TRUE(flat.save(*io));
        }
        NyxImage back;
        std::string err;
        EXPECT_TRUE(imgtest::loadQuiet(path, back, &err)) << err;
        EXPECT_EQ(back.width(), c.side);
    }
}

TEST(NyxImageBounds, LargestSideIsASetting) {
    EXPECT_EQ(NyxImageIO::maxSide(), NyxImageIO::default_max_side);
    vttest::TempDir tmp;
    NyxImage const wide = imgtest::picture(600, 8, NyxImage::RGB_24, 3);
    for (char const* ext : {"jpg", "png", "tif", "jp2", "bmp", "tga"}) {
        SCOPED_TRACE(ext);
        std::string const path = tmp.file(std::string("wide.") + ext);
        {
            vttest::StderrCapture quiet;
            KbxRef<NyxImageIO> io = NyxImageIO::create(path.c_str(), nullptr);
            ASSERT_TRUE(io && wide.save(*io));
        }
        NyxImage back;
        EXPECT_TRUE(imgtest::loadQuiet(path, back));
        MaxSide narrow(599);
        std::string err;
        EXPECT_FALSE(imgtest::loadQuiet(path, back, &err));
        EXPECT_NE(err.find("600"), std::string::npos) << err;
    }
    {
        MaxSide none(0);
        EXPECT_EQ(NyxImageIO::maxSide(), 1);
        NyxImageIO::setMaxSide(1 << 30);
        EXPECT_EQ(NyxImageIO::maxSide(), NyxImageIO::max_side_limit);
    }
    EXPECT_EQ(NyxImageIO::maxSide(), NyxImageIO::default_max_side);
}

}  // namespace
