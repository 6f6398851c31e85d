#pragma once
// An image in one of seventeen pixel formats, optionally followed by its mip
// levels, with the pixel bytes owned by the image. The first row of a level
// is the bottom row of the picture, as OpenGL takes it.
//
// Every format is one row of a constant table whose four accessor functions
// read and write one pixel as a NyxColor4i or NyxColor4d; all per-pixel work
// goes through them. Values are not normalised: 8-bit channels read 0-255,
// 16-bit grey 0-65535, floats their value, and a conversion carries the
// numbers over, cut only by the target's width.

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "KbxObject.h"
#include "NyxColor.h"

class NyxImageIO;
class NyxImageTransform;

namespace Nyx {

// Leaves new elements uninitialised: a pixel buffer is filled by whoever
// asked for it, and clearing 48 MB first costs a JPEG decode half its time.
template <class T>
struct UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(UninitAllocator<U> const&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

}  // namespace Nyx

class NyxImage : public KbxObject {
public:
    enum Format {
        UNDEF = 0,
        RGB_16,
        RGB_24,
        RGBA_32,
        RGBA_16,
        MONO_8,
        MONO_8s,
        MONO_16,
        MONO_16s,
        MONO_32,
        MONO_32s,
        RGBA_DXT1,
        RGBA_DXT3,
        RGBA_DXT5,
        MONOA_16,
        MONO_FLOAT_32,
        RGB_FLOAT_96,
        NUM_FORMATS
    };

    // Accessors take the address of the pixel; false when the format has none.
    using GetPixel4i = bool (*)(unsigned char const* pixel, NyxColor4i& color);
    using SetPixel4i = bool (*)(unsigned char* pixel, NyxColor4i const& color);
    using GetPixel4d = bool (*)(unsigned char const* pixel, NyxColor4d& color);
    using SetPixel4d = bool (*)(unsigned char* pixel, NyxColor4d const& color);

    struct FormatInfo {
        char const* name;
        int bits_per_pixel;
        int channels;
        GetPixel4i get4i;
        SetPixel4i set4i;
        GetPixel4d get4d;
        SetPixel4d set4d;
    };

    // Largest pixel buffer an image allocates (bytes, all levels).
    static constexpr std::int64_t max_mem_size = std::int64_t(1) << 32;
    // Levels beyond this many would shift the sides by 32 bits or more.
    static constexpr int max_mipmaps = 31;

    NyxImage();
    // One level over the given bytes; a buffer shorter than the size calls
    // for is filled up with zeros.
    NyxImage(std::vector<unsigned char> data, int width, int height, Format format);
    // Starts empty and loads; the result of the load is not reported.
    explicit NyxImage(NyxImageIO& reader);
    explicit NyxImage(char const* filename);
    NyxImage(NyxImage const& other);
    NyxImage& operator=(NyxImage const& other);
    ~NyxImage() override;

    bool load(NyxImageIO& reader);
    // Picks the reader by the file name (NyxImageIO::create); false when none fits.
    bool load(char const* filename);
    bool save(NyxImageIO& writer) const;

    virtual bool transform(NyxImageTransform& t);
    bool transform(NyxImageTransform& t, NyxImage& out) const;

    // Header and memory.
    int width() const { return width_; }
    int height() const { return height_; }
    Format format() const { return format_; }
    int numMipmaps() const { return num_mipmaps_; }
    std::int64_t memSize() const { return mem_size_; }
    std::int64_t numPixels() const { return num_pixels_; }
    FormatInfo const& info() const { return formatInfo(format_); }

    void setFormat(Format format);
    // Sides and level count (clamped to 1..max_mipmaps); sizes recomputed.
    void setSize(int width, int height, int num_mipmaps = 1);
    void setNumMipmaps(int num_mipmaps);
    virtual std::int64_t calcMemSize();

    // First byte of a level; null when the level does not exist or the image
    // holds no pixels.
    virtual unsigned char* getData(int level = 0);
    virtual unsigned char const* getData(int level = 0) const;
    // True when the buffer holds every byte the header calls for.
    bool hasPixels() const;
    // A buffer of memSize() bytes whose bytes the caller fills: a buffer of
    // that size already held is kept, a new one is not cleared. False
    // (buffer emptied) when the size is 0, beyond max_mem_size or cannot be
    // had.
    bool allocData();

    // Sides of a level as stored: halved per level, at least 1, and for the
    // block formats at least 4.
    int levelWidth(int level) const;
    int levelHeight(int level) const;
    // Sides of a level as a picture (at least 1, whatever the format).
    int levelPixelWidth(int level) const;
    int levelPixelHeight(int level) const;
    std::int64_t levelSize(int level) const;

    // Copies length bytes to the start of a level. False when the level does
    // not exist or the bytes do not fit it.
    bool setMipmap(unsigned char const* bytes, std::int64_t length, int level);
    // The other image's whole buffer into a level, under the same rule.
    bool setMipmap(NyxImage const& image, int level);

    virtual void clear();
    virtual void copyHeader(NyxImage const& image);
    // Takes the other image's header and data; it is left empty.
    virtual void moveData(NyxImage& image);
    // Header and a copy of the bytes.
    void copy(NyxImage const& image);

    static FormatInfo const& formatInfo(Format format);
    // Whole bytes per pixel (0 for DXT1).
    static int pixelSize(Format format);
    static char const* formatToString(Format format);
    // The format of that exact name (RGB_16 ... RGB_FLOAT_96), else UNDEF.
    static Format stringToFormat(char const* text);
    static bool isDXT(Format format) { return format >= RGBA_DXT1 && format <= RGBA_DXT5; }

    // Conversion between formats; to and from the DXT formats through the
    // block codec. False when the target or source cannot be had; the in-place
    // form then leaves the image as it was.
    bool convert(Format format, NyxImage& out) const;
    bool convert(Format format);
    NyxColor4d convertToColor4d(NyxColor4i const& color) const;
    NyxColor4i convertToColor4i(NyxColor4d const& color) const;

    // Pixel (x, y) of level 0 through the format's integer accessors; the
    // colour is preset to 0, 0, 0, 255 before reading. False outside the image
    // and for formats without accessors.
    bool getPixel(int x, int y, NyxColor4i& color) const;
    bool setPixel(int x, int y, NyxColor4i const& color);

    // Level 0, pixels moved unchanged (every format but the block formats).
    void flipVertical();
    void flipHorizontal();

    // channels x 256 counters; component values outside 0..255 count at the
    // nearer end.
    std::vector<int> histogram() const;
    std::vector<double> histogramNorm() const;
    std::vector<double> CDF() const;
    void histogram(std::vector<int>& counts) const;
    void histogramNorm(std::vector<double>& values) const;
    void CDF(std::vector<double>& values) const;

    // Channel planes of level 0: the sources are one byte per pixel, the
    // result one level. False when a source is not of r's size.
    bool compose(NyxImage const& r, NyxImage const& g, NyxImage const& b);
    bool compose(NyxImage const& r, NyxImage const& g, NyxImage const& b, NyxImage const& a);
    bool decompose(NyxImage& r, NyxImage& g, NyxImage& b) const;
    bool decompose(NyxImage& r, NyxImage& g, NyxImage& b, NyxImage& a) const;
    // Hue as hue / 360 x 255 (0 without saturation), saturation and value x 255.
    bool decomposeHSV(NyxImage& h, NyxImage& s, NyxImage& v) const;

    // Gives every pixel of colour r, g, b the alpha a; RGB_24 becomes RGBA_32
    // and RGB_16 RGBA_16 first.
    void setAlpha(unsigned char r, unsigned char g, unsigned char b, unsigned char a);

    // The rectangle of level 0 at (x, y) as a one-level image. False, out
    // untouched, when it does not lie inside the image or is empty.
    virtual bool getSubImage(int x, int y, int width, int height, NyxImage& out) const;

protected:
    std::int64_t mem_size_ = 0;
    int width_ = 0;
    int height_ = 0;
    int num_mipmaps_ = 1;
    std::int64_t num_pixels_ = 0;
    std::vector<unsigned char, Nyx::UninitAllocator<unsigned char>> data_;
    Format format_ = UNDEF;

private:
    bool decomposeInto(NyxImage* const* planes, int count) const;
    bool composeFrom(NyxImage const* const* planes, int count, Format format);
};
