// BMP, TGA and DDS files: choice of reader, round trips, hand-made files for
// the corners of each format, damaged files, and ImageMagick reading what we
// write and we reading what it writes.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "ImageTestTools.h"
#include "KbxRef.h"
#include "NyxImageBmpIO.h"
#include "NyxImageDdsIO.h"
#include "NyxImageIO.h"
#include "NyxImageTgaIO.h"
#include "TestSupport.h"

namespace {

using F = NyxImage::Format;
using imgtest::expectTruncationsFail;
using imgtest::loadQuiet;
using imgtest::picture;
using imgtest::samePixels;

// Low byte first: 0x7C00 becomes 00 7C. The braces build the string from two characters, so a zero
// byte is kept and does not end it.
std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
// The low half goes first, so 0x12345678 becomes 78 56 34 12.
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// The writer is picked by the template argument and not by the file name, so a test can aim at one
// class directly.
template <class IO>
bool saveQuiet(std::string const& path, NyxImage const& img) {
    // Declared before the writer, the capture outlives it and also swallows anything printed while
    // the writer is destroyed.
    vttest::StderrCapture err;
    IO io(path.c_str());
    return img.save(io);
}

// The BMP header fields, little-endian.
std::string bmpHeader(std::int32_t w, std::int32_t h, unsigned bits, std::uint32_t compression, std::uint32_t offset,
                      std::uint32_t colors_used = 0) {
    // Always 54 bytes: 14 of file header and 40 of picture header. The file size field is just
    // offset + 64 and seldom the real length; files built with it still load, so the reader does
    // not depend on it. A negative height passes through the cast as two's complement, -2 as
    // 0xFFFFFFFE, which marks top-down rows.
    return "BM" + le32(offset + 64) + le16(0) + le16(0) + le32(offset) + le32(40) + le32(std::uint32_t(w)) +
           le32(std::uint32_t(h)) + le16(1) + le16(bits) + le32(compression) + le32(0) + le32(0) + le32(0) +
           le32(colors_used) + le32(0);
}

// ------------------------------------------------------------ factory

TEST(NyxImageIO, ReaderChosenByName) {
    vttest::TempDir tmp;
    std::string const bm = tmp.write("x.dat", "BM-and-more");
    std::string const other = tmp.write("y.tiff", "II*\0");
    std::string const bm_tiff = tmp.write("z.tiff", "BMx");
    // No file exists behind the a.* names, so there the ending alone decides, in either case.
    // x.dat has an ending that says nothing and is known by its leading BM, which also outweighs
    // the ending of z.tiff. A .gz is accepted after .dds but not after .bmp.
    struct Case {
        std::string name;
        bool bmp, tga, dds;
    } cases[] = {
        {tmp.file("a.TGA"), false, true, false},     {tmp.file("a.Bmp"), true, false, false},
        {tmp.file("a.dds"), false, false, true},     {tmp.file("a.dds.gz"), false, false, true},
        {tmp.file("a.DDS.GZ"), false, false, true},  {bm, true, false, false},
        {other, false, false, false},                {bm_tiff, true, false, false},
        {tmp.file("missing.bmp.gz"), false, false, false}, {"xy", false, false, false},
    };
    for (Case const& c : cases) {
        vttest::StderrCapture err;
        KbxRef<NyxImageIO> io = NyxImageIO::create(c.name.c_str(), nullptr);
        EXPECT_EQ(err.text(), "") << c.name;
        // dynamic_cast of a null pointer gives null, so the three checks also hold for names that
        // get no reader at all.
        EXPECT_EQ(dynamic_cast<NyxImageBmpIO*>(io.get()) != nullptr, c.bmp) << c.name;
        EXPECT_EQ(dynamic_cast<NyxImageTgaIO*>(io.get()) != nullptr, c.tga) << c.name;
        EXPECT_EQ(dynamic_cast<NyxImageDdsIO*>(io.get()) != nullptr, c.dds) << c.name;
    }
    EXPECT_EQ(NyxImageIO::create(nullptr, nullptr), nullptr);
    // Choosing the reader ignores case, but the test for compression does not: a.DDS.GZ is a DDS
    // file that is read and written plain.
    NyxImageDdsIO lower(tmp.file("a.dds.gz").c_str()), upper(tmp.file("a.DDS.GZ").c_str());
    EXPECT_TRUE(lower.isCompressed());
    EXPECT_FALSE(upper.isCompressed());

    NyxImageBmpIO bmp(bm.c_str());
    NyxImage a, b;
    vttest::StderrCapture err;
    // The BMP class has no partial loading of its own, so the call ends in the base class, which
    // prints this line and fails.
    EXPECT_FALSE(bmp.readSubImage(a, b, 0, 0, 1, 1));
    EXPECT_EQ(err.text(), "NyxImageIO::loadSubImage() not implemented!\n");
    NyxImage none;
    // The capture above is still active, so whatever this failed load prints stays out of the test
    // output.
    EXPECT_FALSE(none.load(tmp.file("nothing.xyz").c_str()));
}

// ------------------------------------------------------------ BMP

TEST(NyxImageBmpIO, RoundTripsWithPaddedRows) {
    vttest::TempDir tmp;
    // The widths cover padded and unpadded rows. In RGB_24, 1, 3, 5 and 8 pixels take 3, 9, 15 and
    // 24 bytes and need 1, 3, 1 and 0 bytes of padding.
    for (F f : {NyxImage::MONO_8, NyxImage::RGB_16, NyxImage::RGB_24, NyxImage::RGBA_32})
        for (int w : {1, 3, 5, 8}) {
            NyxImage img = picture(w, 3, f, 4);
            std::string const path = tmp.file("rt.bmp");
            ASSERT_TRUE(saveQuiet<NyxImageBmpIO>(path, img)) << NyxImage::formatToString(f);
            int const bits = NyxImage::pixelSize(f) * 8;
            // BMP rows are rounded up to whole 32-bit words. Three RGB_24 pixels are 72 bits, (72
            // + 31) / 32 = 3 words, so 12 bytes.
            size_t const stride = size_t((w * bits + 31) / 32 * 4);
            // What lies between header and pixels: 256 palette entries of 4 bytes for grey, three
            // 4-byte colour masks for 16 bits, nothing otherwise.
            size_t const extra = f == NyxImage::MONO_8 ? 1024 : f == NyxImage::RGB_16 ? 12 : 0;
            // For example, grey at width 5 has rows of 8 bytes, so the file holds 54 + 1024 + 24 =
            // 1102 bytes.
            EXPECT_EQ(vttest::readFile(path).size(), 54 + extra + 3 * stride);
            NyxImage back;
            std::string err;
            ASSERT_TRUE(loadQuiet(path, back, &err)) << err;
            // The whole output is compared, so a good load prints its byte-order line and nothing
            // else.
            EXPECT_EQ(err, "isSwapped = false\n");
            EXPECT_TRUE(samePixels(back, img)) << NyxImage::formatToString(f) << " width " << w;
        }
}

TEST(NyxImageBmpIO, RefusedFormatsLeaveNoFile) {
    vttest::TempDir tmp;
    NyxImage img = picture(2, 2, NyxImage::RGBA_32, 1);
    // The helper's picture is converted to 16-bit grey, a format the BMP writer turns down.
    ASSERT_TRUE(img.convert(NyxImage::MONO_16));
    NyxImageBmpIO io(tmp.file("no.bmp").c_str());
    vttest::StderrCapture err;
    EXPECT_FALSE(img.save(io));
    EXPECT_EQ(err.text(), "NyxImageBmpIO: unsupported output pixel format!\n");
    EXPECT_FALSE(vttest::readFile(tmp.file("no.bmp")).size() > 0);
}

TEST(NyxImageBmpIO, HandMadeFiles) {
    vttest::TempDir tmp;
    // 8-bit palette: all grey gives MONO_8; one coloured entry RGB_24.
    std::string pal;
    // Palette entries are stored blue, green, red and a spare byte. Entry i is the grey value i,
    // so index and colour are the same number.
    for (int i = 0; i < 256; ++i) pal += std::string{char(i), char(i), char(i), 0};
    // Two rows of two pixels, each filled up to 4 bytes. The file starts with the bottom row, so 7
    // and 200 are the first pixels in memory too.
    std::string const rows = std::string{char(7), char(200), 0, 0} + std::string{char(255), char(0), 0, 0};
    std::string grey = bmpHeader(2, 2, 8, 0, 54 + 1024) + pal + rows;
    NyxImage img;
    ASSERT_TRUE(loadQuiet(tmp.write("g.bmp", grey), img));
    EXPECT_EQ(img.format(), NyxImage::MONO_8);
    EXPECT_EQ(img.getData(0)[1], 200);
    std::string colour = grey;
    colour[54 + 4 * 200] = 1;  // blue of entry 200
    ASSERT_TRUE(loadQuiet(tmp.write("c.bmp", colour), img));
    EXPECT_EQ(img.format(), NyxImage::RGB_24);
    // Bytes 3 to 5 are the second pixel, index 200. Its red is still 200 and its blue is the
    // changed 1, which shows that the stored blue-green-red order is turned into red-green-blue.
    EXPECT_EQ(img.getData(0)[3], 200);
    EXPECT_EQ(img.getData(0)[5], 1);

    // A palette of fewer entries than 256 is read as the file says.
    std::string small = bmpHeader(2, 1, 8, 0, 54 + 8, 2) + std::string{9, 9, 9, 0, 50, 50, 50, 0} +
                        std::string{1, 0, 0, 0};
    // The header announces two colours, so pixels begin at 54 + 8 = 62. Indices 1 and 0 pick greys
    // 50 and 9; a reader expecting 256 entries would run past the end of this file.
    ASSERT_TRUE(loadQuiet(tmp.write("s.bmp", small), img));
    EXPECT_EQ(img.format(), NyxImage::MONO_8);
    EXPECT_EQ(img.getData(0)[0], 50);
    EXPECT_EQ(img.getData(0)[1], 9);

    // 4-bit files are refused.
    std::string four = bmpHeader(2, 1, 4, 0, 54 + 64) + std::string(64, '\0') + std::string(4, '\0');
    std::string err;
    // The file is complete, with 16 palette entries of 4 bytes and one padded row, so the depth is
    // the only ground for refusal.
    EXPECT_FALSE(loadQuiet(tmp.write("f.bmp", four), img, &err));
    EXPECT_NE(err.find("NyxImageBmpIO: Can't load 4 bpp BMP textures."), std::string::npos) << err;

    // 24 bits, width 3: 9 bytes and 3 of padding per row.
    std::string w3 = bmpHeader(3, 2, 24, 0, 54) + "\1\2\3\4\5\6\7\10\11PAD" + "abcdefghiPAD";
    ASSERT_TRUE(loadQuiet(tmp.write("w3.bmp", w3), img));
    EXPECT_EQ(img.getData(0)[0], 3);
    // Byte 9 is the start of the second row, because rows in memory are packed without the
    // padding: 3 pixels x 3 bytes. The file has a, b, c there as blue, green, red, so c comes
    // first.
    EXPECT_EQ(img.getData(0)[9], 'c');

    // Top-down rows (negative height) come out bottom row first.
    std::string td = bmpHeader(1, -2, 24, 0, 54) + std::string{1, 2, 3, 0} + std::string{4, 5, 6, 0};
    // The file's first row, 1 2 3, is the top one. Memory keeps the bottom row first, so 4 5 6
    // lands at byte 0 with its red 6 in front, and the height is reported as a positive 2.
    ASSERT_TRUE(loadQuiet(tmp.write("td.bmp", td), img));
    EXPECT_EQ(img.height(), 2);
    EXPECT_EQ(img.getData(0)[0], 6);
    EXPECT_EQ(img.getData(0)[3], 3);

    // 16 bits without fields are X1R5G5B5: opaque RGBA_16.
    std::string x555 = bmpHeader(2, 1, 16, 0, 54) + le16(0x7C00) + le16(0x001F);
    ASSERT_TRUE(loadQuiet(tmp.write("x.bmp", x555), img));
    EXPECT_EQ(img.format(), NyxImage::RGBA_16);
    NyxColor4i c;
    img.getPixel(0, 0, c);
    // 0x7C00 sets the five red bits, and 31 is stretched to 255. Bit 15 is clear, yet alpha reads
    // 255, because in this layout the bit carries no alpha.
    EXPECT_EQ(c, NyxColor4i(255, 0, 0, 255));
    img.getPixel(1, 0, c);
    EXPECT_EQ(c, NyxColor4i(0, 0, 255, 255));

    // "MB": the header big-endian, the pixels as they are.
    std::string be = "MB" + std::string{0, 0, 0, 0} + std::string(4, '\0') + std::string{0, 0, 0, 54} +
                     std::string{0, 0, 0, 40} + std::string{0, 0, 0, 1} + std::string{0, 0, 0, 1} +
                     std::string{0, 1} + std::string{0, 24} + std::string(24, '\0') + std::string{10, 20, 30, 0};
    // Numbers here have their high byte first: 0 0 0 54 is the pixel offset and 0 24 the depth.
    // The file size field is zero and does not stop the load.
    ASSERT_TRUE(loadQuiet(tmp.write("be.bmp", be), img, &err));
    EXPECT_EQ(err, "isSwapped = true\n");
    // The stored 10 20 30 is still blue, green, red; the swapped header has no effect on pixel
    // order.
    EXPECT_EQ(img.getData(0)[0], 30);

    // Unknown magic, absurd sizes and unknown compressions are refused.
    std::string const refused[] = {
        "XX" + bmpHeader(1, 1, 24, 0, 54).substr(2) + std::string(4, '\0'),
        bmpHeader(0, 1, 24, 0, 54) + std::string(4, '\0'),
        bmpHeader(16385, 1, 24, 0, 54) + std::string(4, '\0'),
        bmpHeader(1, -16385, 24, 0, 54) + std::string(4, '\0'),
        bmpHeader(1, 1, 24, 1, 54) + std::string(4, '\0'),
        bmpHeader(1, 1, 7, 0, 54) + std::string(4, '\0'),
        bmpHeader(1, 1, 24, 0, 0x7FFFFFF0) + std::string(4, '\0'),
    };
    // Four zero bytes are one full row of a 1 x 1 picture in 24 bits, so the wrong magic,
    // compression 1 and the 7-bit depth are refused for the header itself and not for missing
    // pixels. The last offset lies 15 below the largest signed 32-bit value, so adding a row size
    // to it in that type would overflow.
    for (std::string const& bytes : refused) EXPECT_FALSE(loadQuiet(tmp.write("bad.bmp", bytes), img));
}

TEST(NyxImageBmpIO, TruncatedFilesFail) {
    vttest::TempDir tmp;
    // These formats put a palette, nothing, and colour masks between header and pixels, so the cut
    // files differ in which part they lose.
    for (F f : {NyxImage::MONO_8, NyxImage::RGB_24, NyxImage::RGB_16}) {
        std::string const path = tmp.file("t.bmp");
        ASSERT_TRUE(saveQuiet<NyxImageBmpIO>(path, picture(5, 4, f, 2)));
        expectTruncationsFail(tmp, path, ".bmp");
    }
}

TEST(NyxImageBmpIO, ImageMagickReadsOursAndWeReadItsFiles) {
    if (!imgtest::haveTool("convert") || !imgtest::haveTool("compare")) GTEST_SKIP() << "ImageMagick missing";
    vttest::TempDir tmp;
    for (F f : {NyxImage::MONO_8, NyxImage::RGB_24, NyxImage::RGBA_32, NyxImage::RGB_16}) {
        NyxImage img = picture(37, 19, f, 3);
        std::string const ours = tmp.file("ours.bmp"), ref = tmp.file("ref.pam");
        ASSERT_TRUE(saveQuiet<NyxImageBmpIO>(ours, img));
        NyxImage shown(img);
        // ImageMagick widens 5- and 6-bit channels to 8 bits when it reads the file. Our own
        // conversion has to widen them the same way, or the exact comparison below fails.
        if (f == NyxImage::RGB_16) shown.convert(NyxImage::RGB_24);
        ASSERT_TRUE(imgtest::writePam(ref, shown));
        EXPECT_EQ(imgtest::magickAE(ours, ref), 0) << NyxImage::formatToString(f);
    }
    // Files ImageMagick writes: 24-bit, 8-bit palette and grey, 32-bit with
    // alpha in bit fields, 16-bit 5-6-5 and 5-5-5.
    NyxImage const rgba = picture(23, 17, NyxImage::RGBA_32, 8);
    NyxImage rgb(rgba);
    rgb.convert(NyxImage::RGB_24);
    NyxImage few = picture(23, 17, NyxImage::RGB_24, 8);
    // Keeping the top two bits leaves 4 levels per channel, at most 4 x 4 x 4 = 64 colours, which
    // fits a 256-entry palette without loss.
    for (std::int64_t i = 0; i < few.memSize(); ++i) few.getData(0)[i] &= 0xC0;  // few colours: a palette
    ASSERT_TRUE(imgtest::writePam(tmp.file("rgba.pam"), rgba));
    ASSERT_TRUE(imgtest::writePam(tmp.file("rgb.pam"), rgb));
    ASSERT_TRUE(imgtest::writePam(tmp.file("few.pam"), few));
    // In each row the first item is the source picture, the last is the output format prefix, and
    // the options for convert stand between them.
    const std::vector<std::vector<std::string>> made = {
        {"rgb.pam", "-type", "TrueColor", "bmp3:"},
        {"rgba.pam", "bmp:"},
        {"few.pam", "-type", "Palette", "-compress", "None", "bmp3:"},
        {"rgb.pam", "-colorspace", "Gray", "-type", "Grayscale", "-compress", "None", "bmp3:"},
        {"rgb.pam", "-define", "bmp:subtype=RGB565", "bmp:"},
        {"rgb.pam", "-define", "bmp:subtype=RGB555", "bmp:"},
    };
    for (auto const& m : made) {
        std::string const out = tmp.file("im.bmp");
        std::vector<std::string> args = {"convert", tmp.file(m[0])};
        // Copies only the options, without the source and the prefix. The rgba.pam row has none,
        // and the range is then empty.
        args.insert(args.end(), m.begin() + 1, m.end() - 1);
        // The prefix is joined to the path, as in bmp3:im.bmp, and this fixes the BMP variant
        // whatever the file name says.
        args.push_back(m.back() + out);
        ASSERT_EQ(imgtest::run(args), 0) << m[1];
        int w, h;
        // The reference is ImageMagick's own reading of the file, not the source picture, since
        // the palette, grey and 16-bit variants may have lost detail when written.
        std::vector<unsigned char> const theirs = imgtest::magickRgba(out, w, h);
        ASSERT_FALSE(theirs.empty());
        NyxImage ours;
        std::string err;
        ASSERT_TRUE(loadQuiet(out, ours, &err)) << m[1] << ": " << err;
        ASSERT_EQ(ours.width(), w);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The reference starts with the top row and our images with the bottom one, so the
                // pixel is fetched by its distance from the top.
                NyxColor4i const c = imgtest::pixelFromTop(ours, x, y);
                // Keeps the largest difference over all channels, so one wrong byte anywhere fails
                // the file.
                for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(c[k] - theirs[(y * w + x) * 4 + k]));
            }
        EXPECT_EQ(worst, 0) << m[0] << " " << m[1] << " as " << NyxImage::formatToString(ours.format());
    }
}

// ------------------------------------------------------------ TGA

std::string tgaHeader(unsigned type, unsigned w, unsigned h, unsigned depth, unsigned descriptor = 0,
                      unsigned id_length = 0, unsigned cmap_type = 0, unsigned cmap_length = 0, unsigned cmap_bits = 0) {
    // Always 18 bytes. In order: ID length, colour map type, picture type, first map entry, map
    // length, map entry bits, x and y origin, width, height, depth, descriptor.
    return std::string{char(id_length), char(cmap_type), char(type)} + le16(0) + le16(cmap_length) +
           std::string{char(cmap_bits)} + le16(0) + le16(0) + le16(w) + le16(h) + std::string{char(depth), char(descriptor)};
}

TEST(NyxImageTgaIO, RoundTrips) {
    vttest::TempDir tmp;
    for (F f : {NyxImage::MONO_8, NyxImage::RGB_24, NyxImage::RGBA_32}) {
        NyxImage img = picture(7, 5, f, 6);
        std::string const path = tmp.file("rt.tga");
        ASSERT_TRUE(saveQuiet<NyxImageTgaIO>(path, img));
        std::string const bytes = vttest::readFile(path);
        // Pixels follow the header raw and unpadded: 7 x 5 in RGB_24 gives 18 + 105 = 123 bytes.
        ASSERT_EQ(bytes.size(), 18 + size_t(img.memSize()));
        // Byte 2 is the picture type: 3 is uncompressed grey, 2 uncompressed colour.
        EXPECT_EQ(bytes[2], f == NyxImage::MONO_8 ? 3 : 2);
        NyxImage back;
        std::string err;
        ASSERT_TRUE(loadQuiet(path, back, &err)) << err;
        EXPECT_TRUE(samePixels(back, img)) << NyxImage::formatToString(f);
    }
    NyxImage odd = picture(2, 2, NyxImage::RGB_24, 1);
    // 16-bit colour is a format the TGA writer refuses, although the BMP writer takes it.
    odd.convert(NyxImage::RGB_16);
    vttest::StderrCapture err;
    NyxImageTgaIO io(tmp.file("no.tga").c_str());
    EXPECT_FALSE(odd.save(io));
    EXPECT_EQ(err.text(), "NyxImageTgaIO (save): unsupported image format!\n");
}

TEST(NyxImageTgaIO, HandMadeFiles) {
    vttest::TempDir tmp;
    NyxImage img;
    // Run-length: 0xFF stores its pixel 128 times, 0x00 one raw pixel.
    std::string rle = tgaHeader(10, 129, 1, 24) + "\xFF" + std::string{1, 2, 3} + std::string{0, 4, 5, 6};
    ASSERT_TRUE(loadQuiet(tmp.write("r.tga", rle), img));
    EXPECT_EQ(img.getData(0)[0], 3);
    // Pixel 127 is the last one of the run, and its third byte is the stored blue 1. Pixel 128
    // comes from the raw packet, so the two packets fill the width of 129 exactly.
    EXPECT_EQ(img.getData(0)[127 * 3 + 2], 1);
    EXPECT_EQ(img.getData(0)[128 * 3], 6);
    // A run longer than the image stops at its end.
    std::string over = tgaHeader(10, 3, 1, 32) + "\xFF" + std::string{1, 2, 3, 4};
    ASSERT_TRUE(loadQuiet(tmp.write("o.tga", over), img));
    // The run offers 128 pixels, but only 3 x 4 = 12 bytes exist. Byte 11 is the alpha of the
    // third pixel, so the run was used right up to the end.
    EXPECT_EQ(img.memSize(), 12);
    EXPECT_EQ(img.getData(0)[11], 4);
    // ID field and colour map are skipped.
    std::string id = tgaHeader(2, 1, 1, 24, 0, 5, 1, 2, 24) + "hello" + std::string(6, 'x') + std::string{7, 8, 9};
    // Five ID bytes and two map entries of 3 bytes come before the pixel. A reader that missed
    // either block would take its colour from the filler text.
    ASSERT_TRUE(loadQuiet(tmp.write("id.tga", id), img));
    EXPECT_EQ(img.getData(0)[0], 9);
    // Top-left origin: the first file row is the top one.
    std::string top = tgaHeader(3, 1, 2, 8, 0x20) + std::string{10, 20};
    ASSERT_TRUE(loadQuiet(tmp.write("t.tga", top), img));
    // The descriptor 0x20 marks the top row as first, so 20 is the bottom row and leads in memory.
    EXPECT_EQ(img.getData(0)[0], 20);
    // Grey, raw and run-length.
    std::string grey_rle = tgaHeader(11, 4, 1, 8) + "\x83" + std::string{42};
    // 0x83 is the run bit plus 3, so one stored byte of 42 fills all four pixels.
    ASSERT_TRUE(loadQuiet(tmp.write("g.tga", grey_rle), img));
    EXPECT_EQ(img.format(), NyxImage::MONO_8);
    EXPECT_EQ(img.getData(0)[3], 42);

    std::string err;
    // The 800 bytes are far more than one pixel needs, so the colour-mapped type is what gets
    // refused and not a short file.
    EXPECT_FALSE(loadQuiet(tmp.write("m.tga", tgaHeader(1, 1, 1, 8) + std::string(800, '\0')), img, &err));
    EXPECT_NE(err.find("NyxImageTgaIO: 8-bit colour no longer supported\n"), std::string::npos);
    // Two bytes are the whole of one 16-bit pixel; the depth is the fault, not the length.
    EXPECT_FALSE(loadQuiet(tmp.write("u.tga", tgaHeader(2, 1, 1, 16) + "ab"), img, &err));
    EXPECT_NE(err.find("NyxImageTgaIO: Unsupported RGB format:2\n"), std::string::npos);
    EXPECT_FALSE(loadQuiet(tmp.write("k.tga", tgaHeader(32, 1, 1, 24) + "abc"), img, &err));
    EXPECT_FALSE(loadQuiet(tmp.write("z.tga", tgaHeader(2, 0, 1, 24) + "abc"), img, &err));
    EXPECT_FALSE(loadQuiet(tmp.write("b.tga", tgaHeader(2, 20000, 1, 24) + "abc"), img, &err));
    // A run-length file far too short for its size is refused before any
    // buffer is taken.
    EXPECT_FALSE(loadQuiet(tmp.write("s.tga", tgaHeader(10, 16384, 16384, 32) + "\xFF" + "abcd"), img));
}

TEST(NyxImageTgaIO, TruncatedFilesFail) {
    vttest::TempDir tmp;
    std::string const path = tmp.file("t.tga");
    ASSERT_TRUE(saveQuiet<NyxImageTgaIO>(path, picture(5, 4, NyxImage::RGBA_32, 2)));
    expectTruncationsFail(tmp, path, ".tga");
    // Two runs cover 256 of the 300 pixels, and the third supplies the last 44 and is then cut
    // off. As every packet is needed, losing even the final byte leaves the picture unfinished.
    std::string rle = tgaHeader(10, 300, 1, 24) + "\xFF" + std::string{1, 2, 3} + "\xFF" + std::string{1, 2, 3} +
                      "\xFF" + std::string{4, 5, 6};
    expectTruncationsFail(tmp, tmp.write("r.tga", rle), ".tga");
}

TEST(NyxImageTgaIO, ImageMagickReadsOursAndWeReadItsFiles) {
    if (!imgtest::haveTool("convert") || !imgtest::haveTool("compare")) GTEST_SKIP() << "ImageMagick missing";
    vttest::TempDir tmp;
    for (F f : {NyxImage::MONO_8, NyxImage::RGB_24, NyxImage::RGBA_32}) {
        NyxImage img = picture(31, 9, f, 5);
        ASSERT_TRUE(saveQuiet<NyxImageTgaIO>(tmp.file("ours.tga"), img));
        ASSERT_TRUE(imgtest::writePam(tmp.file("ref.pam"), img));
        // ImageMagick keeps a TGA's origin as its orientation and turns the
        // rows over only when asked to.
        ASSERT_EQ(imgtest::run({"convert", tmp.file("ours.tga"), "-auto-orient", tmp.file("ours.pam")}), 0);
        EXPECT_EQ(imgtest::magickAE(tmp.file("ours.pam"), tmp.file("ref.pam")), 0) << NyxImage::formatToString(f);
    }
    for (F f : {NyxImage::MONO_8, NyxImage::RGB_24, NyxImage::RGBA_32})
        for (char const* compress : {"None", "RLE"}) {
            NyxImage img = picture(29, 11, f, 7);
            ASSERT_TRUE(imgtest::writePam(tmp.file("in.pam"), img));
            // Without an orientation ImageMagick stores the top row first but
            // declares a bottom-left origin; with one it declares what it does.
            ASSERT_EQ(imgtest::run({"convert", tmp.file("in.pam"), "-orient", "TopLeft", "-compress", compress,
                                    tmp.file("im.tga")}),
                      0);
            NyxImage ours;
            std::string err;
            ASSERT_TRUE(loadQuiet(tmp.file("im.tga"), ours, &err)) << err;
            // Both compressions are lossless, so every byte must match. These files declare a
            // top-left origin, so the reader also has to turn the rows over.
            EXPECT_TRUE(samePixels(ours, img)) << NyxImage::formatToString(f) << " " << compress;
        }
}

// ------------------------------------------------------------ DDS

NyxImage dxtImage(int w, int h, int levels, F f, unsigned seed) {
    NyxImage img = picture(w, h, NyxImage::RGBA_32, seed);
    NyxImage chain;
    chain.setSize(w, h, levels);
    chain.setFormat(NyxImage::RGBA_32);
    chain.allocData();
    // Each level gets a picture from its own seed instead of a shrunken copy, so levels that are
    // swapped or misplaced show up in a comparison.
    for (int l = 0; l < levels; ++l) {
        NyxImage lev = picture(chain.levelWidth(l), chain.levelHeight(l), NyxImage::RGBA_32, seed + l);
        chain.setMipmap(lev, l);
    }
    NyxImage out;
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed conversion is
    // only recorded and the caller still gets the image.
    EXPECT_TRUE(chain.convert(f, out));
    return out;
}

std::uint32_t headerWord(std::string const& bytes, size_t offset) {
    // Offsets count from the start of the file, including the 4-byte magic. The casts to unsigned
    // bytes stop a value such as 0xA0 from being sign-extended over the higher bytes, and the last
    // one is widened before the shift by 24 so that it cannot overflow a signed int.
    return std::uint8_t(bytes[offset]) | (std::uint8_t(bytes[offset + 1]) << 8) |
           (std::uint8_t(bytes[offset + 2]) << 16) | (std::uint32_t(std::uint8_t(bytes[offset + 3])) << 24);
}

TEST(NyxImageDdsIO, HeaderOfWrittenFiles) {
    vttest::TempDir tmp;
    // Nine levels are the full chain for 256: 256, 128, 64 and so on down to 1.
    NyxImage const nine = dxtImage(256, 256, 9, NyxImage::RGBA_DXT1, 1);
    std::string const path = tmp.file("n.dds");
    ASSERT_TRUE(saveQuiet<NyxImageDdsIO>(path, nine));
    std::string bytes = vttest::readFile(path);
    // 128 bytes are the magic and a 124-byte header. DXT1 takes 8 bytes per 4 x 4 block, and the
    // levels add up to 43704 bytes.
    ASSERT_EQ(bytes.size(), 128 + size_t(nine.memSize()));
    EXPECT_EQ(bytes.substr(0, 4), "DDS ");
    EXPECT_EQ(headerWord(bytes, 4), 124u);
    // The flags include one for a level count (0x20000) and one for the linear size (0x80000). The
    // single-level file further down lacks the first and so has 0x81007.
    EXPECT_EQ(headerWord(bytes, 8), 0xA1007u);
    // The linear size covers the first level alone: 64 x 64 blocks x 8 bytes = 32768.
    EXPECT_EQ(headerWord(bytes, 20), 32768u);
    EXPECT_EQ(headerWord(bytes, 28), 9u);
    EXPECT_EQ(headerWord(bytes, 76), 32u);
    EXPECT_EQ(headerWord(bytes, 80), 4u);
    EXPECT_EQ(bytes.substr(84, 4), "DXT1");
    EXPECT_EQ(headerWord(bytes, 108), 0x401008u);

    NyxImage const one = dxtImage(64, 32, 1, NyxImage::RGBA_DXT5, 2);
    ASSERT_TRUE(saveQuiet<NyxImageDdsIO>(path, one));
    bytes = vttest::readFile(path);
    EXPECT_EQ(headerWord(bytes, 8), 0x81007u);
    // A single level is written as a count of 0, not 1, and the mipmap bits are missing from the
    // word at 108 as well.
    EXPECT_EQ(headerWord(bytes, 28), 0u);
    EXPECT_EQ(headerWord(bytes, 108), 0x1000u);
    EXPECT_EQ(bytes.substr(84, 4), "DXT5");

    // Other formats are refused before the file is touched.
    vttest::StderrCapture err;
    NyxImageDdsIO io(tmp.file("no.dds").c_str());
    EXPECT_FALSE(picture(4, 4, NyxImage::RGBA_32, 1).save(io));
    EXPECT_EQ(err.text(), "Unsupported format for DDS output\n");
    EXPECT_TRUE(vttest::readFile(tmp.file("no.dds")).empty());
    // The refused save never opened the file, so there is nothing to close and the answer is
    // false.
    EXPECT_FALSE(io.close());
}

TEST(NyxImageDdsIO, RoundTripsPlainAndGzipped) {
    vttest::TempDir tmp;
    for (F f : {NyxImage::RGBA_DXT1, NyxImage::RGBA_DXT3, NyxImage::RGBA_DXT5})
        for (char const* name : {"a.dds", "a.dds.gz", "a.DDS.GZ"}) {
            // Six levels are the full chain of 32 x 16. The smallest ones are narrower than a 4 x
            // 4 block and still take a whole block each.
            NyxImage const img = dxtImage(32, 16, 6, f, 3);
            std::string const path = tmp.file(name);
            ASSERT_TRUE(saveQuiet<NyxImageDdsIO>(path, img));
            std::string const bytes = vttest::readFile(path);
            bool const gz = std::string(name) == "a.dds.gz";
            // 1F 8B is the gzip signature. It must be there for the lower-case name and absent for
            // a.DDS.GZ, which holds plain DDS data and has to be read back as such.
            EXPECT_EQ(bytes.substr(0, 2) == "\x1f\x8b", gz) << name;
            NyxImage back;
            ASSERT_TRUE(loadQuiet(path, back)) << name;
            EXPECT_EQ(back.numMipmaps(), 6);
            EXPECT_TRUE(samePixels(back, img)) << name;
        }
}

TEST(NyxImageDdsIO, HeaderLimits) {
    vttest::TempDir tmp;
    NyxImage const img = dxtImage(8, 8, 1, NyxImage::RGBA_DXT1, 4);
    std::string const path = tmp.file("h.dds");
    ASSERT_TRUE(saveQuiet<NyxImageDdsIO>(path, img));
    std::string const good = vttest::readFile(path);
    // Replaces one 32-bit header word in a copy, so every case starts from the good file and
    // differs in a single field. All copies go to p.dds, so each must be loaded before the next is
    // made.
    auto patched = [&](size_t offset, std::uint32_t v) {
        std::string b = good;
        b.replace(offset, 4, le32(v));
        return tmp.write("p.dds", b);
    };
    NyxImage back;
    std::string err;
    // Without the linear-size flag nothing is loaded.
    EXPECT_FALSE(loadQuiet(patched(8, 0), back, &err));
    EXPECT_EQ(err, "Non-DXT formats not supported yet!\n");
    // A level count beyond the chain is cut to it: 8 x 8 has 4 levels, and
    // this file holds only the first, so it is short.
    EXPECT_FALSE(loadQuiet(patched(28, 40), back));
    // The levels of 4 x 4, 2 x 2 and 1 x 1 take one 8-byte block each, so these 24 bytes complete
    // the chain and only the level count of 1000 is out of range.
    std::string chain = good + std::string(8 * 3, '\0');
    chain.replace(28, 4, le32(1000));
    ASSERT_TRUE(loadQuiet(tmp.write("c.dds", chain), back));
    EXPECT_EQ(back.numMipmaps(), 4);
    // Sizes, magic and FourCC.
    EXPECT_FALSE(loadQuiet(patched(12, 0), back));
    EXPECT_FALSE(loadQuiet(patched(16, 16385), back));
    // Read as a signed number, this width is -1, so a check against the upper limit alone would
    // let it through.
    EXPECT_FALSE(loadQuiet(patched(16, 0xFFFFFFFF), back));
    // 0x20534444 is the magic "DDS " read as a little-endian number; adding 1 turns its first
    // letter into E.
    EXPECT_FALSE(loadQuiet(patched(0, 0x20534444 + 1), back));
    // The bytes spell CXT1, one letter away from a known code. The other fields stay valid, so the
    // message must be about the pixel format.
    EXPECT_FALSE(loadQuiet(patched(84, 0x31545843), back, &err));
    EXPECT_EQ(err, "unsupported pixel format\n");
    // Huge sides with a tiny file: refused before a buffer is taken.
    std::string huge = good;
    huge.replace(12, 4, le32(16384));
    huge.replace(16, 4, le32(16384));
    // 16384 is 2 to the 14th, so 15 levels are a valid chain. The first level alone would need
    // 4096 x 4096 blocks x 8 bytes, 128 MiB, against a file of 160 bytes.
    huge.replace(28, 4, le32(15));
    EXPECT_FALSE(loadQuiet(tmp.write("huge.dds", huge), back));
}

TEST(NyxImageDdsIO, TruncatedFilesFail) {
    vttest::TempDir tmp;
    for (char const* name : {"t.dds", "t.dds.gz"}) {
        std::string const path = tmp.file(name);
        ASSERT_TRUE(saveQuiet<NyxImageDdsIO>(path, dxtImage(16, 8, 3, NyxImage::RGBA_DXT5, 5)));
        // Dropping the leading t leaves .dds or .dds.gz, so the shortened copies are opened in the
        // same mode as the whole file.
        expectTruncationsFail(tmp, path, std::string(name).substr(1));
    }
}

// One gzip member of the bytes.
std::string gzipped(std::string const& bytes) {
    // The empty braces zero the allocator fields, which zlib reads during setup and takes as a
    // request for its default allocator.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound depends on the settings, so it is asked for after setup. The buffer must hold
    // everything, because deflate is called just once and has to reach the end of the stream.
    std::string out(deflateBound(&z, uLong(bytes.size())) + 32, '\0');
    // zlib declares its input pointer without const but does not write through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Cuts off the unused end of the buffer. Left in place, those zeros would turn every member
    // into the case with zeros behind it.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Gzip files other than one member that is the whole file are read by the
// stream; they load as they always did.
TEST(NyxImageDdsIO, GzipFilesOfOtherShapes) {
    vttest::TempDir tmp;
    NyxImage const img = dxtImage(32, 16, 6, NyxImage::RGBA_DXT5, 7);
    ASSERT_TRUE(saveQuiet<NyxImageDdsIO>(tmp.file("p.dds"), img));
    std::string const dds = vttest::readFile(tmp.file("p.dds"));
    std::size_t const half = dds.size() / 2;
    // The halves are compressed separately, and reading both members in turn must give the full
    // 848 bytes. The first member alone yields 424, less than the header asks for, so it is the
    // one case that fails.
    struct Case {
        char const* what;
        std::string bytes;
        bool loads;
    } const cases[] = {
        {"one member", gzipped(dds), true},
        {"two members", gzipped(dds.substr(0, half)) + gzipped(dds.substr(half)), true},
        {"zeros after the member", gzipped(dds) + std::string(100, '\0'), true},
        {"more bytes than the header asks for", gzipped(dds + std::string(64, 'x')), true},
        {"the first member alone", gzipped(dds.substr(0, half)), false},
        {"not gzip at all", dds, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        NyxImage back;
        // Every case is saved under a .dds.gz name, so even the plain DDS bytes go through the
        // reader's gzip path.
        ASSERT_EQ(loadQuiet(tmp.write("s.dds.gz", c.bytes), back), c.loads);
        if (c.loads) {
            EXPECT_TRUE(samePixels(back, img));
        }
    }
}

TEST(NyxImageDdsIO, ImageMagickReadsOursAndWeReadItsFiles) {
    if (!imgtest::haveTool("convert") || !imgtest::haveTool("compare")) GTEST_SKIP() << "ImageMagick missing";
    vttest::TempDir tmp;
    // DDS blocks are kept in stored order, so the file's first (top) row is
    // the image's first row. Decoders may round the interpolated colours
    // differently by one.
    for (F f : {NyxImage::RGBA_DXT1, NyxImage::RGBA_DXT3, NyxImage::RGBA_DXT5}) {
        NyxImage const img = dxtImage(32, 16, 1, f, 6);
        ASSERT_TRUE(saveQuiet<NyxImageDdsIO>(tmp.file("ours.dds"), img));
        NyxImage decoded;
        ASSERT_TRUE(img.convert(NyxImage::RGBA_32, decoded));
        // The PAM writer takes the bottom row as first, while the decoded DDS has its top row
        // first, so the rows are turned over before they are written.
        decoded.flipVertical();
        ASSERT_TRUE(imgtest::writePam(tmp.file("ref.pam"), decoded));
        EXPECT_EQ(imgtest::magickAE(tmp.file("ours.dds"), tmp.file("ref.pam"), "1%"), 0)
            << NyxImage::formatToString(f) << vttest::readFile(tmp.file("ours.dds.ae"));
    }
    for (char const* compression : {"dxt1", "dxt3", "dxt5"}) {
        ASSERT_TRUE(imgtest::writePam(tmp.file("in.pam"), picture(32, 32, NyxImage::RGBA_32, 9)));
        std::string const out = tmp.file("im.dds");
        ASSERT_EQ(imgtest::run({"convert", tmp.file("in.pam"), "-define", std::string("dds:compression=") + compression,
                                out}),
                  0);
        int w, h;
        std::vector<unsigned char> const theirs = imgtest::magickRgba(out, w, h);
        ASSERT_FALSE(theirs.empty());
        NyxImage ours, rgba;
        ASSERT_TRUE(loadQuiet(out, ours)) << compression;
        // ImageMagick adds smaller levels of its own accord, so its files also exercise the
        // reading of a chain.
        EXPECT_GT(ours.numMipmaps(), 1);
        ASSERT_TRUE(ours.convert(NyxImage::RGBA_32, rgba));
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                NyxColor4i c;
                // The row is not turned over here, unlike in the BMP test: a DDS image keeps its
                // top row first, just as the reference does.
                rgba.getPixel(x, y, c);
                for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(c[k] - theirs[(y * w + x) * 4 + k]));
            }
        EXPECT_LE(worst, 1) << compression;
    }
}

// Peak signal-to-noise ratio of two RGBA buffers of the same size, in dB.
double psnr(std::vector<unsigned char> const& a, std::vector<unsigned char> const& b) {
    double sum = 0.0;
    // The bytes are widened to int before the subtraction, so a negative difference is squared
    // correctly.
    for (std::size_t i = 0; i < a.size(); ++i) sum += double(a[i] - b[i]) * double(a[i] - b[i]);
    // Equal buffers would lead to a division by zero, so a fixed value above the threshold used
    // below stands for a perfect match.
    if (sum == 0.0) return 99.0;
    // The squared peak over the mean squared error. If every byte were off by 1, the mean would be
    // 1 and the result about 48.1 dB.
    return 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

TEST(NyxImageDdsIO, GzipFilesDecodeAsImageMagickDecodesThem) {
    if (!imgtest::haveTool("convert") || !imgtest::haveTool("gzip")) GTEST_SKIP() << "ImageMagick or gzip missing";
    vttest::TempDir tmp;
    ASSERT_TRUE(imgtest::writePam(tmp.file("in.pam"), picture(32, 32, NyxImage::RGBA_32, 4)));
    // ImageMagick writes the DDS and decodes it; we read the gzip of that file.
    for (char const* compression : {"dxt1", "dxt3", "dxt5", "none"}) {
        std::string const dds = tmp.file(std::string(compression) + ".dds");
        ASSERT_EQ(imgtest::run({"convert", tmp.file("in.pam"), "-define", std::string("dds:compression=") + compression,
                                dds}),
                  0);
        int w, h;
        // The reference has to be decoded before the uncompressed file is rewritten below, as
        // ImageMagick does not read the new byte order back.
        std::vector<unsigned char> const theirs = imgtest::magickRgba(dds, w, h);
        ASSERT_FALSE(theirs.empty()) << compression;
        if (std::string(compression) == "none") {
            // Our tile files hold plain pixels in R, G, B, A byte order, marked
            // with the linear-size flag; ImageMagick writes B, G, R, A with a
            // pitch and does not read the other order back. Its file is turned into
            // one of ours (masks saying so) after it decoded it.
            std::string bytes = vttest::readFile(dds);
            // The word at 88 is the number of bits per pixel, here 32. The explicit length is
            // needed because the literal contains zero bytes.
            ASSERT_EQ(bytes.substr(88, 4), std::string("\x20\0\0\0", 4));
            // Byte 10 is the third byte of the flags word at 8, so 0x08 there sets 0x80000, the
            // linear-size flag that the reader insists on.
            bytes[10] = char(bytes[10] | 0x08);
            // Four masks of 4 bytes, for red, green, blue and alpha. The red mask is FF in the
            // first byte, which puts red first in each pixel.
            bytes.replace(92, 16, std::string("\xff\0\0\0\0\xff\0\0\0\0\xff\0\0\0\0\xff", 16));
            // Exchanges blue and red in each 4-byte pixel after the 128-byte header; green and
            // alpha are already in place.
            for (std::size_t i = 128; i + 3 < bytes.size(); i += 4) std::swap(bytes[i], bytes[i + 2]);
            ASSERT_FALSE(tmp.write(std::string(compression) + ".dds", bytes).empty());
        }
        // The -k option keeps the .dds file and puts the compressed copy beside it with .gz added.
        ASSERT_EQ(imgtest::run({"gzip", "-k", dds}), 0);
        NyxImage ours, rgba;
        ASSERT_TRUE(loadQuiet(dds + ".gz", ours)) << compression;
        EXPECT_EQ(NyxImage::isDXT(ours.format()), std::string(compression) != "none") << compression;
        ASSERT_TRUE(ours.convert(NyxImage::RGBA_32, rgba));
        // The sizes are checked before the loops, which address both the image and the reference
        // with w and h.
        ASSERT_EQ(rgba.width(), w);
        ASSERT_EQ(rgba.height(), h);
        std::vector<unsigned char> mine(theirs.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                NyxColor4i c;
                rgba.getPixel(x, y, c);
                for (int k = 0; k < 4; ++k) mine[std::size_t((y * w + x) * 4 + k)] = static_cast<unsigned char>(c[k]);
            }
        // 40 dB corresponds to a mean squared error of about 6.5, which leaves room for
        // differences in rounding but not for swapped channels or rows.
        EXPECT_GE(psnr(mine, theirs), 40.0) << compression;
    }
}

}  // namespace
