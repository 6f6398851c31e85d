#pragma once
// Reader and writer of one image file. NyxImageIO::create picks the class by
// the file name; load() and save() open, work and close the file each time,
// so a reader may be kept and asked to load again.
//
// Readers refuse what they cannot serve with a false result and a line on
// standard error: sides outside 1..maxSide(), data shorter than the header
// promises, formats they do not handle. Pixel buffers are never read or
// written beyond the size that the image's header calls for, and never
// taken before the file's length is found able to hold the pixels at the
// format's best compression: a small file that announces a huge picture
// costs no more than its own size.

#include <cstdint>
#include <cstdio>
#include <string>

#include "KbxObject.h"
#include "NyxImage.h"

class NyxImageIO : public KbxObject {
public:
    enum OpenMode { READ = 0, WRITE = 1 };

    // Largest side a reader accepts, a setting of the process: default_max_side
    // unless set, at most max_side_limit.
    static constexpr int default_max_side = 8192;
    static constexpr int max_side_limit = 32768;
    static int maxSide();
    // Clamped to 1..max_side_limit; the readers of every thread see it.
    static void setMaxSide(int side);

    NyxImageIO() = default;
    explicit NyxImageIO(char const* filename);
    ~NyxImageIO() override;

    // No reader implements it: a line on standard error and false.
    virtual bool readSubImage(NyxImage const& source, NyxImage& target, int x, int y, int width, int height);
    virtual bool load(NyxImage& image) = 0;
    virtual bool save(NyxImage const& image) = 0;
    // Expects the file open for reading; sets the image's size and format.
    virtual bool readHeader(NyxImage& image) = 0;
    virtual bool open(OpenMode mode) = 0;
    virtual bool close() = 0;
    // Only the JPEG 2000 writer takes options; the others ignore them.
    virtual void setOptions(char const* options);

    // By the name's last letters, case-insensitive: "tif", "jpg", "bmp",
    // "tga", "png", "dds", "jp2", then "dds.gz"; else a file that begins with
    // "BM" is a BMP. Null when nothing fits. The caller owns the result.
    static NyxImageIO* create(char const* filename, char const* options);

    std::string const& fileName() const { return file_name_; }

    // Sides a reader accepts: 1..maxSide() each.
    static bool sideAllowed(std::int64_t side) { return side >= 1 && side <= maxSide(); }

    // Deflate's best ratio: one byte of its stream gives at most this many.
    static constexpr std::int64_t deflate_ratio = 1032;

protected:
    // Whether have_bytes of data reach the least_bytes that the format needs
    // at its best compression for the width x height pixels its header
    // announces; false, with a line on standard error naming reader and file,
    // when they do not. A have_bytes below 0 (the size of a stream that has
    // none) holds nothing.
    bool dataSuffices(char const* reader, std::int64_t least_bytes, std::int64_t have_bytes, std::int64_t width,
                      std::int64_t height) const;

    std::string file_name_;
};
