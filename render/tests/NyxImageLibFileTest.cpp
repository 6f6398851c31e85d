// JPEG, PNG, TIFF and JPEG 2000 files: what each kind loads as, row order,
// damaged files, and the independent tools (djpeg, ImageMagick, OpenJPEG)
// reading what we write and we reading what they write.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "ImageTestTools.h"
#include "KbxRef.h"
#include "NyxImageIO.h"
#include "NyxImageJp2IO.h"
#include "NyxImageJpegIO.h"
#include "NyxImagePngIO.h"
#include "NyxImageTiffIO.h"
#include "TestSupport.h"

namespace {

using F = NyxImage::Format;
using imgtest::expectTruncationsFail;
using imgtest::loadQuiet;
using imgtest::picture;
using imgtest::samePixels;

// Takes each reader and writer class by its own type. Whatever the save prints to stderr is
// captured and dropped when the function returns, so a test that checks a message has to hold its
// own StderrCapture instead.
template <class IO>
bool saveQuiet(IO& io, NyxImage const& img) {
    vttest::StderrCapture err;
    return img.save(io);
}

// Largest difference of any component between an image and ImageMagick's
// RGBA reading of a file.
int worstAgainstMagick(NyxImage const& ours, std::string const& file) {
    int w, h;
    std::vector<unsigned char> const theirs = imgtest::magickRgba(file, w, h);
    // A failed reading or a size mismatch returns 1000. Components of 8 bits differ by 255 at
    // most, so 1000 fails each tolerance the callers use. The early return also keeps the loops
    // from indexing past theirs.
    if (theirs.empty() || w != ours.width() || h != ours.height()) return 1000;
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Both sides are walked from the top row down, so an image loaded upside down shows up
            // as a large difference. Theirs is packed RGBA: in a file 27 wide, pixel x=2, y=1
            // starts at byte (27 + 2) * 4 = 116. Alpha is compared like the colours.
            NyxColor4i const c = imgtest::pixelFromTop(ours, x, y);
            for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(c[k] - theirs[(y * w + x) * 4 + k]));
        }
    return worst;
}

// Pins down which endings the factory knows. Case does not matter for a.JPG, while the longer
// spellings a.jpeg and a.tiff must give none of the four classes.
TEST(NyxImageLibIO, ReadersChosenByName) {
    const struct {
        char const* name;
        bool jpeg, png, tiff, jp2;
    } cases[] = {
        {"a.jpg", true, false, false, false}, {"a.JPG", true, false, false, false}, {"a.png", false, true, false, false},
        {"a.tif", false, false, true, false}, {"a.jp2", false, false, false, true}, {"a.jpeg", false, false, false, false},
        {"a.tiff", false, false, false, false},
    };
    for (auto const& c : cases) {
        KbxRef<NyxImageIO> io = NyxImageIO::create(c.name, "rate=0.5");
        // A dynamic_cast of a null pointer is null, so names with four false entries pass whether
        // the factory returns nothing or an object of some other class.
        EXPECT_EQ(dynamic_cast<NyxImageJpegIO*>(io.get()) != nullptr, c.jpeg) << c.name;
        EXPECT_EQ(dynamic_cast<NyxImagePngIO*>(io.get()) != nullptr, c.png) << c.name;
        EXPECT_EQ(dynamic_cast<NyxImageTiffIO*>(io.get()) != nullptr, c.tiff) << c.name;
        auto* jp2 = dynamic_cast<NyxImageJp2IO*>(io.get());
        EXPECT_EQ(jp2 != nullptr, c.jp2) << c.name;
        if (jp2) {
            EXPECT_EQ(jp2->options(), "rate=0.5");
        }
    }
}

// ------------------------------------------------------------ JPEG

TEST(NyxImageJpegIO, PixelsEqualDjpeg) {
    // Both tools are needed: cjpeg makes one of the two inputs and djpeg is the reference decoder
    // for both.
    if (!imgtest::haveTool("djpeg") || !imgtest::haveTool("cjpeg")) GTEST_SKIP() << "djpeg missing";
    vttest::TempDir tmp;
    for (F f : {NyxImage::RGB_24, NyxImage::MONO_8}) {
        // One file from cjpeg, one from our writer.
        NyxImage const img = picture(45, 31, f, 2);
        ASSERT_TRUE(imgtest::writePnm(tmp.file("in.pnm"), img));
        ASSERT_EQ(imgtest::run({"cjpeg", "-quality", "85", "-outfile", tmp.file("cj.jpg"), tmp.file("in.pnm")}), 0);
        NyxImageJpegIO writer(tmp.file("ours.jpg").c_str());
        // Set before the save, since the setting has to be in place when the pixels are encoded.
        writer.quality_ = 90;
        ASSERT_TRUE(saveQuiet(writer, img));
        for (char const* name : {"cj.jpg", "ours.jpg"}) {
            NyxImage ours;
            ASSERT_TRUE(loadQuiet(tmp.file(name), ours)) << name;
            ASSERT_EQ(imgtest::run({"djpeg", "-outfile", tmp.file("dj.pnm"), tmp.file(name)}), 0);
            NyxImage theirs = imgtest::readPnm(tmp.file("dj.pnm"));
            // Our writer always writes colour.
            F const expected = std::string(name) == "ours.jpg" ? NyxImage::RGB_24 : f;
            EXPECT_EQ(ours.format(), expected) << name;
            // No tolerance is given although JPEG is lossy: the loss happened when the file was
            // written, and both decoders start from the same coefficients. The comparison is with
            // djpeg's output, not with img, which would differ.
            EXPECT_TRUE(samePixels(ours, theirs)) << name << " " << NyxImage::formatToString(f);
        }
    }
}

TEST(NyxImageJpegIO, ScreenshotOfAFrameBufferIsUpright) {
    vttest::TempDir tmp;
    // RGBA_32 as read back from a frame buffer: bottom row first. The top
    // half of the picture is white, the bottom half black.
    NyxImage grab;
    // Size and format are set before allocData, because the bytes needed follow from both.
    grab.setSize(32, 16);
    grab.setFormat(NyxImage::RGBA_32);
    grab.allocData();
    // Row 0 is the bottom here, so y from 8 to 15 is the white upper half. Alpha is 0 throughout:
    // the writer has to ignore it, as blending by alpha would lose the white half.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) grab.setPixel(x, y, y >= 8 ? NyxColor4i(255, 255, 255, 0) : NyxColor4i(0, 0, 0, 0));
    NyxImageJpegIO writer(tmp.file("screenshot001.jpg").c_str());
    writer.quality_ = 90;
    ASSERT_TRUE(saveQuiet(writer, grab));
    std::string const bytes = vttest::readFile(tmp.file("screenshot001.jpg"));
    EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos);  // baseline frame
    // FF C2 would mark a progressive frame. Inside the scan data an FF byte is followed by 00 or a
    // restart marker, so the coded pixels cannot produce this pair by chance.
    EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos);
    if (imgtest::haveTool("djpeg")) {
        ASSERT_EQ(imgtest::run({"djpeg", "-outfile", tmp.file("s.pnm"), tmp.file("screenshot001.jpg")}), 0);
        std::string const ppm = vttest::readFile(tmp.file("s.pnm"));
        // The raster is the last 32 * 16 * 3 = 1536 bytes, so counting back from the end finds the
        // first sample without parsing the header. The cast matters where char is signed, as 255
        // would read as -1. The limits 200 and 50 leave room for JPEG loss.
        EXPECT_GT(std::uint8_t(ppm[ppm.size() - 32 * 16 * 3]), 200);  // first file rows white
        EXPECT_LT(std::uint8_t(ppm[ppm.size() - 1]), 50);              // last file row black
    }
}

TEST(NyxImageJpegIO, DamagedFilesFailWithoutEndingTheProgram) {
    vttest::TempDir tmp;
    NyxImageJpegIO writer(tmp.file("good.jpg").c_str());
    ASSERT_TRUE(saveQuiet(writer, picture(40, 24, NyxImage::RGB_24, 1)));
    std::string const good = vttest::readFile(tmp.file("good.jpg"));
    // Uses the intact file as its source, so good.jpg must already be written and must load when
    // whole.
    expectTruncationsFail(tmp, tmp.file("good.jpg"), ".jpg");
    // Garbage in the frame header and in the tables.
    for (size_t at : {size_t(20), size_t(160)}) {
        std::string bad = good;
        // Each pass starts from a fresh copy and overwrites 12 bytes with falling values: at 20
        // they run from 235 down to 224, at 160 from 95 down to 84. The size check keeps the loop
        // inside a short file.
        for (size_t i = at; i < at + 12 && i < bad.size(); ++i) bad[i] = char(0xFF - i);
        NyxImage img;
        EXPECT_FALSE(loadQuiet(tmp.write("bad.jpg", bad), img)) << at;
    }
    NyxImage img;
    std::string err;
    // An empty file can be opened but has no header, so this failure comes from decoding. Only the
    // class prefix of the message is fixed here, whereas the missing file below must give its
    // exact text.
    EXPECT_FALSE(loadQuiet(tmp.write("empty.jpg", ""), img, &err));
    EXPECT_NE(err.find("NyxImageJpegIO:"), std::string::npos);
    EXPECT_FALSE(loadQuiet(tmp.file("missing.jpg"), img, &err));
    EXPECT_EQ(err, "NyxImageJpegIO: couldn't open file " + tmp.file("missing.jpg") + "\n");
    // The reader still works after a failure.
    NyxImageJpegIO reader(tmp.file("good.jpg").c_str());
    // Loads into the img that just went through two failed loads, so a failure must leave the
    // image reusable. The result then serves as valid input for the save below, which can
    // therefore fail only because of its path.
    EXPECT_TRUE(img.load(reader));
    EXPECT_EQ(img.format(), NyxImage::RGB_24);
    // A file that cannot be created.
    NyxImageJpegIO nowhere((tmp.path() + "/no/dir/x.jpg").c_str());
    EXPECT_FALSE(saveQuiet(nowhere, img));
}

TEST(NyxImageJpegIO, CmykFilesAreRefused) {
    if (!imgtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    vttest::TempDir tmp;
    ASSERT_TRUE(imgtest::writePnm(tmp.file("in.ppm"), picture(16, 8, NyxImage::RGB_24, 3)));
    ASSERT_EQ(imgtest::run({"convert", tmp.file("in.ppm"), "-colorspace", "CMYK", tmp.file("cmyk.jpg")}), 0);
    NyxImage img;
    std::string err;
    // The load has to fail with a message that names CMYK; returning false alone would not tell a
    // refusal from a damaged file.
    EXPECT_FALSE(loadQuiet(tmp.file("cmyk.jpg"), img, &err));
    EXPECT_NE(err.find("CMYK"), std::string::npos) << err;
}

// ------------------------------------------------------------ PNG

TEST(NyxImagePngIO, EveryKindLoadsAsMagickSeesIt) {
    if (!imgtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    vttest::TempDir tmp;
    ASSERT_TRUE(imgtest::writePam(tmp.file("rgba.pam"), picture(27, 13, NyxImage::RGBA_32, 4)));
    ASSERT_TRUE(imgtest::writePam(tmp.file("rgb.pam"), picture(27, 13, NyxImage::RGB_24, 4)));
    const struct {
        // The first entry is the input file, the last is ImageMagick's output format prefix, and
        // the entries between are passed on as options.
        std::vector<std::string> args;
        F format;
        int tolerance;  // 16-bit samples are cut to 8 bits, ImageMagick rounds
    } kinds[] = {
        {{"rgb.pam", "PNG24:"}, NyxImage::RGB_24, 0},
        {{"rgba.pam", "PNG32:"}, NyxImage::RGBA_32, 0},
        {{"rgb.pam", "-colors", "40", "PNG8:"}, NyxImage::RGB_24, 0},
        {{"rgb.pam", "-colors", "40", "-fuzz", "30%", "-transparent", "black", "PNG8:"}, NyxImage::RGBA_32, 0},
        {{"rgb.pam", "-colorspace", "Gray", "-depth", "1", "-type", "Bilevel", "png:"}, NyxImage::RGB_24, 0},
        {{"rgb.pam", "-colorspace", "Gray", "-depth", "2", "-define", "png:bit-depth=2", "-type", "Grayscale",
          "png:"},
         NyxImage::RGB_24, 0},
        {{"rgb.pam", "-colorspace", "Gray", "-depth", "4", "-define", "png:bit-depth=4", "-type", "Grayscale",
          "png:"},
         NyxImage::RGB_24, 0},
        {{"rgb.pam", "-colorspace", "Gray", "-type", "Grayscale", "-define", "png:color-type=0", "png:"},
         NyxImage::RGB_24, 0},
        {{"rgba.pam", "-colorspace", "Gray", "-type", "GrayscaleAlpha", "-define", "png:color-type=4", "png:"},
         NyxImage::RGBA_32, 0},
        {{"rgb.pam", "-depth", "16", "PNG48:"}, NyxImage::RGB_24, 1},
        {{"rgba.pam", "-depth", "16", "PNG64:"}, NyxImage::RGBA_32, 1},
        {{"rgba.pam", "-interlace", "PNG", "PNG32:"}, NyxImage::RGBA_32, 0},
    };
    for (auto const& k : kinds) {
        // Builds the command from a table row. For rgb.pam, -colors, 40, PNG8: it becomes convert,
        // the full path of rgb.pam, -colors, 40, and PNG8: joined to the full path of k.png. Only
        // the first and last entries get the temporary directory.
        std::vector<std::string> args = {"convert", tmp.file(k.args[0])};
        args.insert(args.end(), k.args.begin() + 1, k.args.end() - 1);
        args.push_back(k.args.back() + tmp.file("k.png"));
        ASSERT_EQ(imgtest::run(args), 0) << k.args[1];
        NyxImage ours;
        ASSERT_TRUE(loadQuiet(tmp.file("k.png"), ours)) << k.args[1];
        EXPECT_EQ(ours.format(), k.format) << k.args[1] << " " << k.args[2];
        EXPECT_LE(worstAgainstMagick(ours, tmp.file("k.png")), k.tolerance) << k.args[1] << " " << k.args[2];
    }
    // 16-bit grey keeps its samples, in host order.
    ASSERT_EQ(imgtest::run({"convert", tmp.file("rgb.pam"), "-colorspace", "Gray", "-depth", "16", "-define",
                            "png:color-type=0", tmp.file("g16.png")}),
              0);
    NyxImage g16;
    ASSERT_TRUE(loadQuiet(tmp.file("g16.png"), g16));
    // Must stop the test on another format, because the division below assumes 16-bit samples.
    ASSERT_EQ(g16.format(), NyxImage::MONO_16);
    int w, h;
    std::vector<unsigned char> const theirs = imgtest::magickRgba(tmp.file("g16.png"), w, h);
    ASSERT_EQ(w, 27);
    for (int x = 0; x < w; ++x) {
        NyxColor4i const c = imgtest::pixelFromTop(g16, x, 0);
        // 65535 / 255 = 257 takes a 16-bit sample to the 8-bit scale. A sample of 4096 gives 15.9
        // against ImageMagick's 16; with its bytes swapped it would be 16, giving 0.06, and fail.
        // The allowance of 1 covers rounding.
        EXPECT_NEAR(c.r / 257.0, theirs[x * 4], 1.0);
    }
}

TEST(NyxImagePngIO, WrittenFilesAreEightBitRgb) {
    vttest::TempDir tmp;
    for (F f : {NyxImage::RGB_24, NyxImage::RGBA_32, NyxImage::MONO_8}) {
        NyxImage const img = picture(19, 7, f, 5);
        NyxImagePngIO io(tmp.file("o.png").c_str());
        ASSERT_TRUE(saveQuiet(io, img));
        std::string const bytes = vttest::readFile(tmp.file("o.png"));
        // The 8-byte signature and the whole IHDR chunk take 8 + 4 + 4 + 13 + 4 = 33 bytes, so the
        // fixed offsets below are in range. The chunk type is at 12, width at 16, height at 20,
        // and the single-byte fields start at 24.
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(bytes.substr(12, 4), "IHDR");
        EXPECT_EQ(bytes[24], 8);   // bit depth
        EXPECT_EQ(bytes[25], 2);   // RGB
        EXPECT_EQ(bytes[28], 0);   // not interlaced
        NyxImage back, expected;
        ASSERT_TRUE(loadQuiet(tmp.file("o.png"), back));
        // The file holds RGB whatever the source was, so the reference is the source converted the
        // same way: alpha is dropped from RGBA_32 and grey is spread over three components.
        ASSERT_TRUE(img.convert(NyxImage::RGB_24, expected));
        EXPECT_TRUE(samePixels(back, expected)) << NyxImage::formatToString(f);
        if (imgtest::haveTool("compare")) {
            ASSERT_TRUE(imgtest::writePam(tmp.file("ref.pam"), expected));
            EXPECT_EQ(imgtest::magickAE(tmp.file("o.png"), tmp.file("ref.pam")), 0);
        }
    }
    // Works on the file left by the last pass of the loop, the one made from MONO_8.
    expectTruncationsFail(tmp, tmp.file("o.png"), ".png");
    NyxImage img;
    // The 8 signature bytes are correct and only what follows is not a chunk, so the reader has to
    // fail after the signature check and not at it.
    EXPECT_FALSE(loadQuiet(tmp.write("x.png", "\x89PNG\r\n\x1a\n garbage"), img));
}

// ------------------------------------------------------------ TIFF

TEST(NyxImageTiffIO, WrittenTagsAndRoundTrips) {
    vttest::TempDir tmp;
    const struct {
        F f;
        // What the file must say, which need not match the layout in memory: RGB_16 and RGBA_16
        // are expected as 8-bit samples.
        int samples, bits, photometric, sample_format;
    } cases[] = {
        {NyxImage::RGB_24, 3, 8, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT},
        {NyxImage::RGBA_32, 4, 8, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT},
        {NyxImage::MONO_8, 1, 8, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT},
        {NyxImage::MONOA_16, 2, 8, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT},
        {NyxImage::MONO_16, 1, 16, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT},
        {NyxImage::MONO_FLOAT_32, 1, 32, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP},
        {NyxImage::RGB_16, 3, 8, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT},
        {NyxImage::RGBA_16, 4, 8, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT},
    };
    for (auto const& c : cases) {
        NyxImage img = picture(13, 6, NyxImage::RGBA_32, 7);
        ASSERT_TRUE(img.convert(c.f));
        std::string const path = tmp.file("t.tif");
        NyxImageTiffIO io(path.c_str());
        ASSERT_TRUE(saveQuiet(io, img)) << NyxImage::formatToString(c.f);
        TIFF* t = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(t, nullptr);
        // TIFFGetField stores through untyped pointers, so the widths must match the tags: 16 bits
        // for these four, 32 for the rows per strip. Starting from 0 makes an absent sample count
        // or depth fail the comparison.
        std::uint16_t samples = 0, bits = 0, photometric = 0, sample_format = 0;
        std::uint32_t rows_per_strip = 0;
        TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(t, TIFFTAG_SAMPLEFORMAT, &sample_format);
        TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
        // The first file row is the image's last.
        std::vector<unsigned char> row(static_cast<size_t>(TIFFScanlineSize(t)));
        // The buffer has TIFFScanlineSize bytes, 13 * 3 = 39 for RGB_24. The scanline must be read
        // before TIFFClose, while the copied values stay usable after it.
        TIFFReadScanline(t, row.data(), 0, 0);
        TIFFClose(t);
        EXPECT_EQ(samples, c.samples) << NyxImage::formatToString(c.f);
        EXPECT_EQ(bits, c.bits) << NyxImage::formatToString(c.f);
        EXPECT_EQ(photometric, c.photometric) << NyxImage::formatToString(c.f);
        EXPECT_EQ(sample_format, c.sample_format) << NyxImage::formatToString(c.f);
        EXPECT_EQ(rows_per_strip, 1u);
        // Bytes can only be compared when a pixel has the same size in memory and in the file, as
        // for RGB_24 with 3 * 8 = 24 bits on both sides. Kinds that the writer expands are left
        // out.
        if (NyxImage::pixelSize(c.f) * 8 == c.samples * c.bits) {
            // Row 5 is the last of the 6 and the top of the picture. For RGB_24 it starts at 5 *
            // 13 * 3 = 195, which also relies on rows being stored without padding.
            EXPECT_EQ(std::memcmp(row.data(), img.getData(0) + 5 * 13 * NyxImage::pixelSize(c.f), row.size()), 0);
        }
        // libtiff's RGBA reading does not take float samples.
        NyxImage back;
        ASSERT_EQ(loadQuiet(path, back), c.f != NyxImage::MONO_FLOAT_32) << NyxImage::formatToString(c.f);
        // This is checked after the refused float load as well, so the format has to be RGBA_32
        // there too.
        EXPECT_EQ(back.format(), NyxImage::RGBA_32);
        if (c.f == NyxImage::RGBA_32) {
            EXPECT_TRUE(samePixels(back, img));
        }
    }
    // The file left here is from the last table row, RGBA_16, which loads when whole. Were the
    // float kind last, every load would fail and the truncations would prove nothing.
    expectTruncationsFail(tmp, tmp.file("t.tif"), ".tif");
}

TEST(NyxImageTiffIO, ImageMagickReadsOursAndWeReadItsFiles) {
    if (!imgtest::haveTool("convert") || !imgtest::haveTool("compare")) GTEST_SKIP() << "ImageMagick missing";
    vttest::TempDir tmp;
    for (F f : {NyxImage::RGB_24, NyxImage::RGBA_32, NyxImage::MONO_8}) {
        NyxImage const img = picture(21, 9, f, 8);
        NyxImageTiffIO io(tmp.file("ours.tif").c_str());
        ASSERT_TRUE(saveQuiet(io, img));
        // The reference keeps the format of img, so this also shows that alpha and grey survive in
        // the written file.
        ASSERT_TRUE(imgtest::writePam(tmp.file("ref.pam"), img));
        EXPECT_EQ(imgtest::magickAE(tmp.file("ours.tif"), tmp.file("ref.pam")), 0) << NyxImage::formatToString(f);
    }
    ASSERT_TRUE(imgtest::writePam(tmp.file("in.pam"), picture(21, 9, NyxImage::RGBA_32, 9)));
    // Our reader has to cope with compression it is not told about; all three files hold the same
    // pixels, and none of the methods loses any, so the tolerance is 0.
    for (char const* compress : {"None", "LZW", "Zip"}) {
        ASSERT_EQ(imgtest::run({"convert", tmp.file("in.pam"), "-compress", compress, tmp.file("im.tif")}), 0);
        NyxImage ours;
        ASSERT_TRUE(loadQuiet(tmp.file("im.tif"), ours)) << compress;
        EXPECT_EQ(worstAgainstMagick(ours, tmp.file("im.tif")), 0) << compress;
    }
}

// ------------------------------------------------------------ JPEG 2000

TEST(NyxImageJp2IO, RoundTripsWithOpenJpegTools) {
    // Both directions are tested below, so both tools are needed.
    if (!imgtest::haveTool("opj_compress") || !imgtest::haveTool("opj_decompress")) GTEST_SKIP() << "OpenJPEG tools missing";
    vttest::TempDir tmp;
    NyxImage const img = picture(70, 40, NyxImage::RGB_24, 10);
    // Ours, decoded by opj_decompress: lossless by default.
    NyxImageJp2IO writer(tmp.file("ours.jp2").c_str(), "");
    ASSERT_TRUE(saveQuiet(writer, img));
    ASSERT_EQ(imgtest::run({"opj_decompress", "-i", tmp.file("ours.jp2"), "-o", tmp.file("ours.ppm")}), 0);
    NyxImage const decoded = imgtest::readPnm(tmp.file("ours.ppm"));
    EXPECT_TRUE(samePixels(decoded, img)) << decoded.width() << "x" << decoded.height() << " "
                                          << NyxImage::formatToString(decoded.format());
    // opj_compress's files, JP2 and bare codestream, read by us.
    ASSERT_TRUE(imgtest::writePnm(tmp.file("in.ppm"), img));
    for (char const* name : {"theirs.jp2", "theirs.j2k"}) {
        ASSERT_EQ(imgtest::run({"opj_compress", "-i", tmp.file("in.ppm"), "-o", tmp.file(name)}), 0);
        // The factory goes by the name; a codestream is read by the same class.
        NyxImageJp2IO reader(tmp.file(name).c_str(), nullptr);
        NyxImage ours;
        vttest::StderrCapture err;
        ASSERT_TRUE(ours.load(reader)) << name;
        EXPECT_TRUE(samePixels(ours, img)) << name;
    }
    // A grey file is refused with its message.
    NyxImage grey(img);
    // Converted in place, so that the file written next has a single component and opj_compress
    // passes that on.
    grey.convert(NyxImage::MONO_8);
    ASSERT_TRUE(imgtest::writePnm(tmp.file("g.pgm"), grey));
    ASSERT_EQ(imgtest::run({"opj_compress", "-i", tmp.file("g.pgm"), "-o", tmp.file("g.jp2")}), 0);
    NyxImage out;
    std::string err;
    EXPECT_FALSE(loadQuiet(tmp.file("g.jp2"), out, &err));
    EXPECT_EQ(err, "NyxImageJp2IO: only 3-component images are supported at this time!\n");
    // Higher precision is scaled to bytes.
    ASSERT_EQ(imgtest::run({"convert", tmp.file("in.ppm"), "-depth", "16", tmp.file("in16.ppm")}), 0);
    ASSERT_EQ(imgtest::run({"opj_compress", "-i", tmp.file("in16.ppm"), "-o", tmp.file("p16.jp2")}), 0);
    ASSERT_TRUE(loadQuiet(tmp.file("p16.jp2"), out));
    // An 8-bit value v becomes v * 257 at 16 bits, for example 200 becomes 51400. Dividing by 257
    // or keeping the high byte both give 200 again, so exact equality can be asked for.
    EXPECT_TRUE(samePixels(out, img));
}

TEST(NyxImageJp2IO, OptionsAndDamagedFiles) {
    vttest::TempDir tmp;
    NyxImage const img = picture(64, 64, NyxImage::RGBA_32, 11);
    NyxImageJp2IO lossless(tmp.file("a.jp2").c_str(), nullptr);
    ASSERT_TRUE(saveQuiet(lossless, img));
    NyxImageJp2IO small(tmp.file("b.jp2").c_str(), "rate=0.05 numrlvls=3 mode=real");
    ASSERT_TRUE(saveQuiet(small, img));
    // The lossless file of the same picture is the yardstick, so the test shows that the rate
    // option takes effect without fixing an exact size.
    EXPECT_LT(vttest::readFile(tmp.file("b.jp2")).size(), vttest::readFile(tmp.file("a.jp2")).size() / 4);
    NyxImage back;
    ASSERT_TRUE(loadQuiet(tmp.file("b.jp2"), back));
    // The source was RGBA_32; three components come back, so alpha does not survive a save in this
    // format.
    EXPECT_EQ(back.format(), NyxImage::RGB_24);
    for (char const* bad : {"rate=x", "colour=1", "numrlvls=0"}) {
        // A value that is no number, an unknown name and a level count of 0. The constructor
        // accepts the string in each case, and the error appears only when save encodes.
        NyxImageJp2IO io(tmp.file("c.jp2").c_str(), bad);
        // Declared inside the loop so that each pass sees its own message only; the exact
        // comparison below would fail on text gathered from earlier passes.
        vttest::StderrCapture err;
        EXPECT_FALSE(img.save(io)) << bad;
        EXPECT_EQ(err.text(), "NyxImageJp2IO: error: cannot encode image\n");
    }
    // One-pixel images and images of one row have few resolution levels.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{40, 1}}) {
        // With a side of 1 there is nothing left to halve in that direction, so an encoder that
        // insisted on a fixed number of levels could fail here.
        NyxImageJp2IO io(tmp.file("d.jp2").c_str(), nullptr);
        ASSERT_TRUE(saveQuiet(io, picture(w, h, NyxImage::RGB_24, 1))) << w << "x" << h;
        ASSERT_TRUE(loadQuiet(tmp.file("d.jp2"), back));
        EXPECT_EQ(back.width(), w);
    }
    // Cuts up the lossless file, which is still as the first save left it because the later saves
    // used other names.
    expectTruncationsFail(tmp, tmp.file("a.jp2"), ".jp2");
    NyxImageJp2IO unopened;
    vttest::StderrCapture err;
    // Calls readHeader directly on an object that was given no file name. It has to report this
    // and return false, not read from a stream that does not exist.
    EXPECT_FALSE(unopened.readHeader(back));
    EXPECT_EQ(err.text(), "NyxImageJp2IO: File not opened!\n");
}

}  // namespace
