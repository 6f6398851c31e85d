/*
 * Keeps an image as one byte buffer with its mipmap levels back to back, and converts, flips,
 * splits, joins and measures it. Size, format and level count form a header from which
 * calcMemSize() derives the bytes needed; changing the header does not touch the buffer, so a new
 * image is made by setting size and format, calling allocData() and then writing. Pixels travel as
 * NyxColor4i through the get4i and set4i functions of the format's table entry, while block
 * formats go to the DXT functions. Conversions and plane operations fill a separate image and hand
 * it over with moveData(), so a failure leaves the destination alone.
 */
#include "NyxImage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "NyxDXT.h"
#include "NyxImageIO.h"
#include "NyxImageTransform.h"
#include "NyxNumeric.h"

namespace {

// In these formats the ints of a NyxColor4i carry the bit patterns of floats, which the two colour
// conversions below must respect.
bool isFloatFormat(NyxImage::Format f) { return f == NyxImage::MONO_FLOAT_32 || f == NyxImage::RGB_FLOAT_96; }

// A format whose pixels can be read and written one by one.
bool hasAccessors(NyxImage::Format f) { return f != NyxImage::UNDEF && !NyxImage::isDXT(f); }

int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

NyxImage::NyxImage() = default;

NyxImage::NyxImage(std::vector<unsigned char> data, int width, int height, Format format)
    : width_(width), height_(height), data_(data.begin(), data.end()), format_(format) {
    calcMemSize();
    // A buffer that is too short is padded with zeros, while a longer one is kept whole. If the
    // header asks for more than max_mem_size nothing is added, and hasPixels() then reports false.
    if (static_cast<std::int64_t>(data_.size()) < mem_size_ && mem_size_ <= max_mem_size)
        data_.resize(static_cast<size_t>(mem_size_), 0);
}

// The result of load() is dropped here, so a caller who needs it should construct an empty image
// and call load() itself.
NyxImage::NyxImage(NyxImageIO& reader) { load(reader); }

NyxImage::NyxImage(NyxImage const& other) : KbxObject() { copy(other); }

NyxImage& NyxImage::operator=(NyxImage const& other) {
    if (this != &other) copy(other);
    return *this;
}

NyxImage::~NyxImage() = default;

bool NyxImage::load(NyxImageIO& reader) { return reader.load(*this); }

bool NyxImage::save(NyxImageIO& writer) const { return writer.save(*this); }

bool NyxImage::transform(NyxImageTransform& t) { return t.transform(*this); }

bool NyxImage::transform(NyxImageTransform& t, NyxImage& out) const { return t.transform(*this, out); }

// Changes only how the bytes are to be read and how many are needed. Values outside the enum's
// range become UNDEF.
void NyxImage::setFormat(Format format) {
    format_ = (format > UNDEF && format < NUM_FORMATS) ? format : UNDEF;
    calcMemSize();
}

// Negative sides become 0 and the level count is brought into 1 to max_mipmaps before the size is
// derived from them.
void NyxImage::setSize(int width, int height, int num_mipmaps) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    num_mipmaps_ = std::clamp(num_mipmaps, 1, max_mipmaps);
    calcMemSize();
}

void NyxImage::setNumMipmaps(int num_mipmaps) {
    num_mipmaps_ = std::clamp(num_mipmaps, 1, max_mipmaps);
    calcMemSize();
}

// Each level halves the side, rounding down, and stops at 1: a width of 5 gives 5, 2, 1, 1. The
// range check comes first because shifting an int by its full bit width or by a negative count is
// undefined.
int NyxImage::levelPixelWidth(int level) const {
    if (level < 0 || level >= 31) return width_ > 0 ? 1 : 0;
    return width_ > 0 ? std::max(width_ >> level, 1) : 0;
}

int NyxImage::levelPixelHeight(int level) const {
    if (level < 0 || level >= 31) return height_ > 0 ? 1 : 0;
    return height_ > 0 ? std::max(height_ >> level, 1) : 0;
}

// Block formats store whole 4 x 4 blocks: a side counts as the next multiple
// of 4, so a level of 6 x 6 holds its 2 x 2 blocks.
int NyxImage::levelWidth(int level) const {
    int const w = levelPixelWidth(level);
    return isDXT(format_) && w > 0 ? (w + 3) / 4 * 4 : w;
}

int NyxImage::levelHeight(int level) const {
    int const h = levelPixelHeight(level);
    return isDXT(format_) && h > 0 ? (h + 3) / 4 * 4 : h;
}

// The product is taken in 64 bits, as large sides overflow an int. Formats below 8 bits a pixel
// need the division to come out even: at 4 bits, a level of 8 x 8 takes 8 * (8 * 4 / 8) = 32
// bytes, which is four 8-byte blocks.
std::int64_t NyxImage::levelSize(int level) const {
    std::int64_t const bits = info().bits_per_pixel;
    return static_cast<std::int64_t>(levelWidth(level)) * ((levelHeight(level) * bits) / 8);
}

// Must run after each change to size, format or level count. The count is clamped again because
// moveData() leaves its source with 0 levels. num_pixels_ covers level 0 only.
std::int64_t NyxImage::calcMemSize() {
    num_mipmaps_ = std::clamp(num_mipmaps_, 1, max_mipmaps);
    num_pixels_ = static_cast<std::int64_t>(width_) * height_;
    mem_size_ = 0;
    for (int l = 0; l < num_mipmaps_; ++l) mem_size_ += levelSize(l);
    return mem_size_;
}

// Header and buffer can disagree after a setter, so the actual buffer length is compared with the
// size needed. A larger buffer is accepted.
bool NyxImage::hasPixels() const {
    return format_ != UNDEF && mem_size_ > 0 && static_cast<std::int64_t>(data_.size()) >= mem_size_;
}

bool NyxImage::allocData() {
    // An empty or oversized request also releases the old buffer, so stale bytes can't pass for
    // pixels of the new header.
    if (mem_size_ <= 0 || mem_size_ > max_mem_size) {
        data_.clear();
        data_.shrink_to_fit();
        return false;
    }
    size_t const size = static_cast<size_t>(mem_size_);
    // A buffer of the right length is kept with its old contents, so callers must write each byte
    // they rely on.
    if (data_.size() == size) return true;
    // The old memory is given back before the new is requested, so both never exist together. If
    // the request fails the buffer stays empty and hasPixels() is false.
    data_.clear();
    data_.shrink_to_fit();
    try {
        data_.resize(size);
    } catch (std::bad_alloc const&) {
        return false;
    }
    return true;
}

// Adds up the sizes of the levels before the wanted one. For a 4 x 4 image in RGBA_32, level 1
// starts at byte 64 and level 2 at 64 + 16 = 80. A level out of range, or an image without pixels,
// gives null.
unsigned char const* NyxImage::getData(int level) const {
    if (level < 0 || level >= num_mipmaps_ || !hasPixels()) return nullptr;
    std::int64_t offset = 0;
    for (int l = 0; l < level; ++l) offset += levelSize(l);
    return data_.data() + offset;
}

unsigned char* NyxImage::getData(int level) {
    // Casting const away is legitimate here, since this overload runs only on a non-const image.
    return const_cast<unsigned char*>(static_cast<NyxImage const*>(this)->getData(level));
}

bool NyxImage::setMipmap(unsigned char const* bytes, std::int64_t length, int level) {
    unsigned char* dst = getData(level);
    // A null dst covers a bad level as well as missing pixels. Fewer bytes than the level holds
    // are accepted, and the rest of the level keeps its contents.
    if (!dst || !bytes || length < 0 || length > levelSize(level)) return false;
    // memmove allows the source bytes to lie in this image's own buffer.
    if (length > 0) std::memmove(dst, bytes, static_cast<size_t>(length));
    return true;
}

bool NyxImage::setMipmap(NyxImage const& image, int level) {
    if (!image.hasPixels()) return false;
    // Passes the size of the source's whole level chain, so the source must fit into the one
    // target level with all its levels. Only the byte count is compared, not the format or the
    // sides.
    return setMipmap(image.data_.data(), image.mem_size_, level);
}

void NyxImage::clear() {
    data_.clear();
    data_.shrink_to_fit();
    width_ = height_ = 0;
    num_mipmaps_ = 1;
    format_ = UNDEF;
    calcMemSize();
}

// Leaves the buffer alone, so the caller must follow it with allocData() or assign the data before
// using pixels.
void NyxImage::copyHeader(NyxImage const& image) {
    width_ = image.width_;
    height_ = image.height_;
    format_ = image.format_;
    num_mipmaps_ = image.num_mipmaps_;
    calcMemSize();
}

void NyxImage::moveData(NyxImage& image) {
    // Without this test, moving an image onto itself would empty it.
    if (&image == this) return;
    // The header must be read before the lines below reset it in the source.
    copyHeader(image);
    data_ = std::move(image.data_);
    // A moved-from vector has an unspecified value, so it is emptied explicitly to match the
    // zeroed header.
    image.data_.clear();
    image.width_ = image.height_ = 0;
    image.num_mipmaps_ = 0;
    image.num_pixels_ = 0;
    image.mem_size_ = 0;
    image.format_ = UNDEF;
}

void NyxImage::copy(NyxImage const& image) {
    if (&image == this) return;
    copyHeader(image);
    data_ = image.data_;
}

// ---------------------------------------------------------------- conversion

bool NyxImage::convert(Format format, NyxImage& out) const {
    // The in-place overload converts into a temporary image, so this doesn't call itself
    // endlessly. The cast is valid because out already gives non-const access to the same object.
    if (&out == this) return const_cast<NyxImage*>(this)->convert(format);
    // Comes before the test for pixels, so an image without any can still be copied to its own
    // format.
    if (format == format_) {
        out.copy(*this);
        return true;
    }
    if (format <= UNDEF || format >= NUM_FORMATS || !hasPixels()) return false;
    // There is no direct way between block formats, so the image is decoded and encoded again. The
    // encoder's demand for sides that are powers of two applies here as well.
    if (isDXT(format_) && isDXT(format)) {
        NyxImage rgba;
        return Nyx::decompressDXTC(*this, rgba, RGBA_32) && Nyx::compressDXTC(rgba, out, format);
    }
    if (isDXT(format_)) return Nyx::decompressDXTC(*this, out, format);
    if (isDXT(format)) return Nyx::compressDXTC(*this, out, format);

    NyxImage result;
    result.copyHeader(*this);
    result.setFormat(format);
    if (!result.allocData()) return false;
    FormatInfo const& from = info();
    FormatInfo const& to = result.info();
    int const from_bpp = from.bits_per_pixel / 8;
    int const to_bpp = to.bits_per_pixel / 8;
    for (int l = 0; l < num_mipmaps_; ++l) {
        unsigned char const* src = getData(l);
        unsigned char* dst = result.getData(l);
        // Pixels of one level are contiguous without row padding, so a single running index covers
        // it.
        std::int64_t const n = static_cast<std::int64_t>(levelWidth(l)) * levelHeight(l);
        for (std::int64_t i = 0; i < n; ++i) {
            // Reset for each pixel, so a component that an accessor doesn't set is opaque black
            // rather than a leftover from the previous pixel.
            NyxColor4i c(0, 0, 0, 255);
            from.get4i(src + i * from_bpp, c);
            to.set4i(dst + i * to_bpp, c);
        }
    }
    out.moveData(result);
    return true;
}

bool NyxImage::convert(Format format) {
    if (format == format_) return true;
    NyxImage tmp;
    // The result goes to a temporary first, so a failed conversion leaves this image unchanged.
    if (!static_cast<NyxImage const*>(this)->convert(format, tmp)) return false;
    moveData(tmp);
    return true;
}

// For the float formats each int is reinterpreted rather than converted: the bits 0x3F800000
// become 1.0. memcpy does this without breaking the aliasing rules. Other formats convert by
// value.
NyxColor4d NyxImage::convertToColor4d(NyxColor4i const& c) const {
    if (isFloatFormat(format_)) {
        NyxColor4d d;
        for (int i = 0; i < 4; ++i) {
            float f;
            int const v = c[i];
            std::memcpy(&f, &v, sizeof f);
            d[i] = f;
        }
        return d;
    }
    return NyxColor4d(c.r, c.g, c.b, c.a);
}

NyxColor4i NyxImage::convertToColor4i(NyxColor4d const& c) const {
    NyxColor4i i4;
    for (int i = 0; i < 4; ++i) {
        if (isFloatFormat(format_)) {
            // Narrowed to float first, because a float's 32 bits are what the int has to carry.
            // This is the reverse of convertToColor4d().
            float const f = static_cast<float>(c[i]);
            int v;
            std::memcpy(&v, &f, sizeof v);
            i4[i] = v;
        } else {
            i4[i] = Nyx::truncToInt(c[i] + 0.5);
        }
    }
    return i4;
}

// ---------------------------------------------------------------- pixels

bool NyxImage::getPixel(int x, int y, NyxColor4i& color) const {
    // On failure color keeps its value. The coordinates refer to level 0, which starts at the
    // beginning of the buffer.
    if (!hasAccessors(format_) || !hasPixels() || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    color = NyxColor4i(0, 0, 0, 255);
    std::int64_t const i = static_cast<std::int64_t>(y) * width_ + x;
    return info().get4i(data_.data() + i * info().bits_per_pixel / 8, color);
}

bool NyxImage::setPixel(int x, int y, NyxColor4i const& color) {
    if (!hasAccessors(format_) || !hasPixels() || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    std::int64_t const i = static_cast<std::int64_t>(y) * width_ + x;
    // The index is 64 bits wide and is multiplied by the bit size before the division by 8.
    return info().set4i(data_.data() + i * info().bits_per_pixel / 8, color);
}

// Flips move whole pixels, so no format loses anything. The block formats
// have no pixels to move: they say so once and stay as they are.
void NyxImage::flipVertical() {
    if (isDXT(format_)) {
        NyxColor4i c;
        info().get4i(nullptr, c);
        return;
    }
    if (!hasPixels()) return;
    size_t const row = static_cast<size_t>(width_) * pixelSize(format_);
    std::vector<unsigned char> tmp(row);
    // Half the height is enough, since each step swaps two rows. With 5 rows, 0 trades with 4 and
    // 1 with 3, and the middle row stays.
    for (int y = 0; y < height_ / 2; ++y) {
        unsigned char* a = data_.data() + static_cast<size_t>(y) * row;
        unsigned char* b = data_.data() + static_cast<size_t>(height_ - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

void NyxImage::flipHorizontal() {
    if (isDXT(format_)) {
        NyxColor4i c;
        info().get4i(nullptr, c);
        return;
    }
    if (!hasPixels()) return;
    size_t const px = static_cast<size_t>(pixelSize(format_));
    size_t const row = static_cast<size_t>(width_) * px;
    // Holds one pixel during the swap, so it must be at least as large as the widest pixel format;
    // a wider one would need more room here.
    unsigned char tmp[16];
    for (int y = 0; y < height_; ++y) {
        unsigned char* r = data_.data() + static_cast<size_t>(y) * row;
        for (int x = 0; x < width_ / 2; ++x) {
            unsigned char* a = r + static_cast<size_t>(x) * px;
            unsigned char* b = r + static_cast<size_t>(width_ - 1 - x) * px;
            std::memcpy(tmp, a, px);
            std::memcpy(a, b, px);
            std::memcpy(b, tmp, px);
        }
    }
}

// ---------------------------------------------------------------- histograms

// Channel c counts component c, except that the second channel of grey with
// alpha is its alpha.
void NyxImage::histogram(std::vector<int>& counts) const {
    // The result has 256 bins per channel, one channel after the other, and is filled with zeros
    // before the tests, so an image without pixels yields zeros of the right length.
    int const n = info().channels;
    counts.assign(static_cast<size_t>(n) * 256, 0);
    if (!hasAccessors(format_) || !hasPixels()) return;
    FormatInfo const& fi = info();
    int const bpp = fi.bits_per_pixel / 8;
    for (std::int64_t i = 0; i < num_pixels_; ++i) {
        NyxColor4i c(0, 0, 0, 255);
        fi.get4i(data_.data() + i * bpp, c);
        for (int ch = 0; ch < n; ++ch) {
            int const comp = (format_ == MONOA_16 && ch == 1) ? 3 : ch;
            // Components outside 0 to 255 are counted in the first or last bin, which also keeps
            // the index inside the channel's own section.
            ++counts[static_cast<size_t>(ch) * 256 + clampByte(c[comp])];
        }
    }
}

// Divides by the pixel count, not by the sum of all bins, so each channel adds up to 1 by itself.
// A bin hit by 3 of 4 pixels holds 0.75.
void NyxImage::histogramNorm(std::vector<double>& values) const {
    std::vector<int> counts;
    histogram(counts);
    values.assign(counts.size(), 0.0);
    if (num_pixels_ <= 0) return;
    for (size_t i = 0; i < counts.size(); ++i) values[i] = static_cast<double>(counts[i]) / num_pixels_;
}

void NyxImage::CDF(std::vector<double>& values) const {
    histogramNorm(values);
    // Sums in place, since the entry before already holds its running total. Skipping the
    // multiples of 256 restarts the sum at each channel.
    for (size_t i = 0; i < values.size(); ++i)
        if (i % 256 != 0) values[i] += values[i - 1];
}

std::vector<int> NyxImage::histogram() const {
    std::vector<int> v;
    histogram(v);
    return v;
}

std::vector<double> NyxImage::histogramNorm() const {
    std::vector<double> v;
    histogramNorm(v);
    return v;
}

std::vector<double> NyxImage::CDF() const {
    std::vector<double> v;
    CDF(v);
    return v;
}

// ---------------------------------------------------------------- channel planes

bool NyxImage::composeFrom(NyxImage const* const* planes, int count, Format format) {
    // Interleaves the planes, taking one byte per pixel from each, so the target format must have
    // exactly count bytes per pixel. The first plane sets the size that the others must match.
    NyxImage const& r = *planes[0];
    std::int64_t const n = static_cast<std::int64_t>(r.width_) * r.height_;
    if (n <= 0) return false;
    for (int p = 0; p < count; ++p) {
        NyxImage const& s = *planes[p];
        // The length test guarantees the n bytes read below, whatever the plane's own format is.
        if (s.width_ != r.width_ || s.height_ != r.height_ || !s.hasPixels() ||
            static_cast<std::int64_t>(s.data_.size()) < n)
            return false;
    }
    NyxImage result;
    result.setSize(r.width_, r.height_);
    result.setFormat(format);
    if (!result.allocData()) return false;
    unsigned char* dst = result.data_.data();
    // With three planes, pixel 2 of the second plane lands at 2 * 3 + 1 = 7.
    for (std::int64_t i = 0; i < n; ++i)
        for (int p = 0; p < count; ++p) dst[i * count + p] = planes[p]->data_[static_cast<size_t>(i)];
    // Comes after the last read, because this image may itself be one of the planes.
    moveData(result);
    return true;
}

bool NyxImage::compose(NyxImage const& r, NyxImage const& g, NyxImage const& b) {
    NyxImage const* planes[] = {&r, &g, &b};
    return composeFrom(planes, 3, RGB_24);
}

bool NyxImage::compose(NyxImage const& r, NyxImage const& g, NyxImage const& b, NyxImage const& a) {
    NyxImage const* planes[] = {&r, &g, &b, &a};
    return composeFrom(planes, 4, RGBA_32);
}

bool NyxImage::decomposeInto(NyxImage* const* planes, int count) const {
    if (!hasAccessors(format_) || !hasPixels()) return false;
    // The planes are allocated before any pixel is read, so running out of memory leaves the
    // caller's images as they were.
    std::vector<NyxImage> results(static_cast<size_t>(count));
    for (NyxImage& res : results) {
        res.setSize(width_, height_);
        res.setFormat(MONO_8);
        if (!res.allocData()) return false;
    }
    FormatInfo const& fi = info();
    int const bpp = fi.bits_per_pixel / 8;
    for (std::int64_t i = 0; i < num_pixels_; ++i) {
        NyxColor4i c(0, 0, 0, 255);
        fi.get4i(data_.data() + i * bpp, c);
        for (int p = 0; p < count; ++p) results[p].data_[static_cast<size_t>(i)] = static_cast<unsigned char>(c[p]);
    }
    // The outputs are replaced only now, since one of them may be the image being read.
    for (int p = 0; p < count; ++p) planes[p]->moveData(results[p]);
    return true;
}

bool NyxImage::decompose(NyxImage& r, NyxImage& g, NyxImage& b) const {
    NyxImage* planes[] = {&r, &g, &b};
    return decomposeInto(planes, 3);
}

bool NyxImage::decompose(NyxImage& r, NyxImage& g, NyxImage& b, NyxImage& a) const {
    NyxImage* planes[] = {&r, &g, &b, &a};
    return decomposeInto(planes, 4);
}

bool NyxImage::decomposeHSV(NyxImage& h, NyxImage& s, NyxImage& v) const {
    if (!hasAccessors(format_) || !hasPixels()) return false;
    NyxImage res[3];
    for (NyxImage& r : res) {
        r.setSize(width_, height_);
        r.setFormat(MONO_8);
        if (!r.allocData()) return false;
    }
    FormatInfo const& fi = info();
    int const bpp = fi.bits_per_pixel / 8;
    for (std::int64_t i = 0; i < num_pixels_; ++i) {
        NyxColor4i c(0, 0, 0, 255);
        fi.get4i(data_.data() + i * bpp, c);
        double hue, sat, val;
        c.getHSV(hue, sat, val);
        size_t const k = static_cast<size_t>(i);
        // The hue circle is scaled to a byte, so 180 degrees gives 127. Grey has no hue and is
        // stored as 0, the same as red; the saturation plane tells them apart.
        res[0].data_[k] = hue == DBL_MAX ? 0 : static_cast<unsigned char>(clampByte(Nyx::truncToInt(hue / 360.0 * 255.0)));
        res[1].data_[k] = static_cast<unsigned char>(clampByte(Nyx::truncToInt(sat * 255.0)));
        res[2].data_[k] = static_cast<unsigned char>(clampByte(Nyx::truncToInt(val * 255.0)));
    }
    h.moveData(res[0]);
    s.moveData(res[1]);
    v.moveData(res[2]);
    return true;
}

// Gives alpha a to each pixel whose colour equals (r, g, b) exactly. The two formats without alpha
// are first converted to their counterparts that have room for it.
void NyxImage::setAlpha(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    if (format_ == RGB_24) convert(RGBA_32);
    if (format_ == RGB_16) convert(RGBA_16);
    if (!hasAccessors(format_) || !hasPixels()) return;
    FormatInfo const& fi = info();
    int const bpp = fi.bits_per_pixel / 8;
    for (std::int64_t i = 0; i < num_pixels_; ++i) {
        unsigned char* p = data_.data() + i * bpp;
        NyxColor4i c(0, 0, 0, 255);
        fi.get4i(p, c);
        // Pixels that don't match are not written back, so their bytes stay exactly as they were.
        if (c.r == r && c.g == g && c.b == b) {
            c.a = a;
            fi.set4i(p, c);
        }
    }
}

bool NyxImage::getSubImage(int x, int y, int width, int height, NyxImage& out) const {
    if (!hasAccessors(format_) || !hasPixels()) return false;
    if (x < 0 || y < 0 || width <= 0 || height <= 0) return false;
    // Added in 64 bits, so a large x plus width can't overflow an int and slip past the limit.
    if (static_cast<std::int64_t>(x) + width > width_ || static_cast<std::int64_t>(y) + height > height_) return false;
    NyxImage result;
    result.setSize(width, height);
    result.setFormat(format_);
    if (!result.allocData()) return false;
    size_t const px = static_cast<size_t>(pixelSize(format_));
    for (int j = 0; j < height; ++j) {
        // The row start is computed in size_t from the source's width. Rows are copied as raw
        // bytes in the same format, so nothing is lost to a colour conversion.
        unsigned char const* src = data_.data() + (static_cast<size_t>(y + j) * width_ + x) * px;
        std::memcpy(result.data_.data() + static_cast<size_t>(j) * width * px, src, static_cast<size_t>(width) * px);
    }
    out.moveData(result);
    return true;
}

// ---------------------------------------------------------------- colour

void NyxColor4i::getHSV(double& hue, double& saturation, double& value) const {
    double const rr = r / 255.0, gg = g / 255.0, bb = b / 255.0;
    double const mx = std::max({rr, gg, bb});
    double const mn = std::min({rr, gg, bb});
    value = mx;
    saturation = mx != 0.0 ? (mx - mn) / mx : 0.0;
    // Covers black as well as greys. Leaving here also avoids dividing by d, which is 0 when the
    // three components are equal.
    if (saturation == 0.0) {
        hue = DBL_MAX;
        return;
    }
    double const d = mx - mn;
    // Comparing doubles for equality works because mx is a copy of one of the three. The largest
    // component selects the third of the circle, centred on 0, 120 or 240 degrees.
    if (rr == mx)
        hue = 60.0 * ((gg - bb) / d);
    else if (gg == mx)
        hue = 60.0 * ((bb - rr) / d + 2.0);
    else
        hue = 60.0 * ((rr - gg) / d + 4.0);
    // Reds with more blue than green come out negative: (255, 0, 255) gives -60, which becomes
    // 300.
    if (hue < 0.0) hue += 360.0;
}

// Sets only red, green and blue; alpha keeps its value.
void NyxColor4i::setHSV(double hue, double saturation, double value) {
    double rr = value, gg = value, bb = value;
    // No saturation is grey, whatever the hue (getHSV gives it DBL_MAX).
    if (saturation != 0.0) {
        // Hues wrap into [0, 360); 360 itself is red, as 0 is.
        double h = std::fmod(hue, 360.0);
        // fmod keeps the sign of its first argument, so -60 stays -60 until this makes it 300.
        if (h < 0.0) h += 360.0;
        double const sector = h / 60.0;
        // Adding 360 to a tiny negative hue can round to exactly 360, which would be sector 6.
        // Capped at 5 with f = 1, q equals p and the result is red, as it should be.
        int const i = std::min(static_cast<int>(std::floor(sector)), 5);
        double const f = sector - i;
        // Within a sector one component stays at value, one stays at p, and the third falls along
        // q or rises along t. Hue 90 at full saturation and value lies in sector 1 with f = 0.5,
        // so q is 0.5 and the colour becomes (127, 255, 0).
        double const p = value * (1.0 - saturation);
        double const q = value * (1.0 - saturation * f);
        double const t = value * (1.0 - saturation * (1.0 - f));
        switch (i) {
        case 0: rr = value, gg = t, bb = p; break;
        case 1: rr = q, gg = value, bb = p; break;
        case 2: rr = p, gg = value, bb = t; break;
        case 3: rr = p, gg = q, bb = value; break;
        case 4: rr = t, gg = p, bb = value; break;
        default: rr = value, gg = p, bb = q; break;
        }
    }
    // Truncated, as the image's byte planes are. The hair added keeps a
    // whole number that the arithmetic above leaves a rounding error short
    // (127.99999999999997) from losing one, so getHSV and setHSV
    // give every 8-bit colour back.
    constexpr double hair = 1e-9;
    r = static_cast<int>(rr * 255.0 + hair);
    g = static_cast<int>(gg * 255.0 + hair);
    b = static_cast<int>(bb * 255.0 + hair);
}

// ---------------------------------------------------------------- transforms

NyxImageTransform::~NyxImageTransform() = default;

// The in-place form runs the two-image form into a temporary, so the input isn't overwritten while
// it is being read and a failure leaves it unchanged.
bool NyxImageTransform::transform(NyxImage& image) {
    NyxImage tmp;
    if (!transform(image, tmp)) return false;
    image.moveData(tmp);
    return true;
}

// Refuses by default, so a transform that overrides neither form reports failure in both.
bool NyxImageTransform::transform(NyxImage const&, NyxImage&) { return false; }
