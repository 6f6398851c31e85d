// Geometry arrays: their GL pointer calls, buffer uploads and records.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cmath>
#include <cstdio>

#include "KbxUtil.h"
#include "NyxColorArray.h"
#include "NyxGL.h"
#include "NyxIndexArray.h"
#include "NyxNormalArray.h"
#include "NyxObjectIO.h"
#include "NyxTexCoordArray.h"
#include "NyxVertexArray.h"

namespace Nyx {
// While this is false, wanted() refuses each array and GL reads straight from client memory.
bool use_vbo = false;
// These minimums count elements, not bytes, and are exclusive: 500 positions stay in client
// memory, 501 go into a buffer.
int min_vtx_vbo_size = 500;
int min_nrm_vbo_size = 500;
int min_col_vbo_size = 500;
int min_texc_vbo_size = 500;
int min_idx_vbo_size = 500;
// Goes up once for each glBufferData call in bind(); reusing an uploaded buffer leaves it alone.
std::uint64_t vbo_uploads = 0;
}  // namespace Nyx

// The first thread's first stamp is (1 << 40) | 1, the second thread's (2 << 40) | 1. Thread
// numbers start at 1, so no stamp is 0. Stamps stay distinct as long as one thread makes fewer
// than 2^40 of them; beyond that the count would run into the thread number.
std::uint64_t NyxBufferData::nextStamp() {
    // Each thread counts its own, its number in the top bits keeping them
    // apart: no shared counter on the way of every vertex set.
    static std::atomic<std::uint64_t> threads{0};
    // Relaxed order is enough, because only the uniqueness of the fetched number matters and no
    // other data is handed over with it.
    thread_local std::uint64_t const base = (threads.fetch_add(1, std::memory_order_relaxed) + 1) << 40;
    thread_local std::uint64_t count = 0;
    return base | ++count;
}

// The count must exceed the minimum. hasVBO() comes last, so it is asked only for arrays that
// passed the other tests.
bool NyxBufferData::wanted(bool allowed, int count, int minimum) {
    return Nyx::use_vbo && allowed && count > minimum && NyxGL::hasVBO();
}

// Leaves the buffer bound, because the caller's pointer or draw call needs it; the caller then
// binds 0 again. Stale contents are not refilled: clear() deletes the buffer and sets the name to
// 0, which leads on to the upload below. An unchanged buffer costs one glBindBuffer.
void NyxBufferData::bind(unsigned target, void const* data, int bytes) {
    if (dirty) clear();
    if (name != 0) {
        glBindBuffer(target, name);
        return;
    }
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    glBufferData(target, bytes, data, GL_STATIC_DRAW);
    size = bytes;
    dirty = false;
    ++Nyx::vbo_uploads;
}

// Needs the GL context current once something was uploaded. Zeroing the name makes a second call
// harmless and tells the next bind() to upload afresh.
void NyxBufferData::clear() {
    if (!NyxGL::hasVBO() || name == 0) return;
    glDeleteBuffers(1, &name);
    name = 0;
    size = 0;
}

namespace {

// The element part of an attribute record: count, then the values. A count
// the file cannot hold is refused before anything is allocated.
template <class T>
bool loadElements(NyxObjectIO& stream, NyxArrayData<T>& data, int floats_per_element) {
    // A negative count is read as an empty array. A refused record returns before the elements are
    // touched, so the array keeps what it had.
    std::int32_t count;
    if (!stream.read(count)) return false;
    if (count < 0) count = 0;
    if (!stream.holds(static_cast<std::uint64_t>(count), sizeof(T))) return false;
    data.elements.assign(static_cast<size_t>(count), T{});
    // Marked before the values are read, so that a buffer holding the former contents is not drawn
    // again.
    data.buffer.changed();
    // The values go in as a flat run of 4-byte floats, so T must consist of exactly
    // floats_per_element floats without padding: 10 positions are 30 floats.
    if (count > 0)
        Kbx::freadLE(data.elements.data(), 4, count * floats_per_element, stream.getFile());
    return true;
}

// Mirrors loadElements(). The count is written for an empty array too, since the reader expects
// it: two texture coordinates give the count 2 and then 4 floats.
template <class T>
bool saveElements(NyxObjectIO& stream, NyxArrayData<T> const& data, int floats_per_element) {
    stream.write(static_cast<std::int32_t>(data.size()));
    if (data.size() > 0)
        Kbx::fwriteLE(data.elements.data(), 4, data.size() * floats_per_element, stream.getFile());
    return true;
}

// Sets the GL pointer of one array kind, from its buffer when it has one.
template <class T, class Pointer>
void applyData(NyxArrayData<T>& data, bool vbo, int minimum, Pointer pointer) {
    // The client pointer is taken as an address only while no array buffer is bound, which is why
    // the buffer path below ends by binding 0.
    if (!NyxBufferData::wanted(vbo, data.size(), minimum)) {
        pointer(static_cast<void const*>(data.ptr()));
        return;
    }
    data.buffer.bind(GL_ARRAY_BUFFER, data.ptr(), data.bytes());
    // With a buffer bound, GL reads the pointer as an offset, so null means the buffer's start.
    pointer(static_cast<void const*>(nullptr));
    // The pointer call has already recorded the buffer, so unbinding does not undo it. Left bound,
    // it would turn the next array's client address into an offset.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace

NyxVertexArray3f::NyxVertexArray3f(int n) {
    type_ = Type();
    // The test also keeps a negative n from becoming a huge size_t.
    if (n > 0) data_.elements.resize(static_cast<size_t>(n), AmxPoint3f(0, 0, 0));
}

// May delete a GL buffer, so an array that was uploaded has to be destroyed with its context
// current.
NyxVertexArray3f::~NyxVertexArray3f() { clearBufferData(); }

void NyxVertexArray3f::apply() const {
    applyData(data_, vbo_, Nyx::min_vtx_vbo_size, [](void const* p) { glVertexPointer(3, GL_FLOAT, 0, p); });
}

// The index is not checked and must be below getSize(). Without the change mark, an uploaded array
// would go on drawing the old point.
void NyxVertexArray3f::setPoint3d(int i, AmxPoint3d const& p) {
    data_.elements[i] = AmxPoint3f(p);
    data_.buffer.changed();
}

void NyxVertexArray3f::addPoint3d(AmxPoint3d const& p) {
    data_.elements.emplace_back(p);
    data_.buffer.changed();
}

void NyxVertexArray3f::setPoint(int i, float x, float y, float z) {
    data_.elements[i] = AmxPoint3f(x, y, z);
    data_.buffer.changed();
}

// The matrix is column-major: a[12] to a[14] hold the translation, and a[3], a[7], a[11] and a[15]
// the row that yields w. For affine matrices w is 1. With a translation of (1, 2, 3) and a[15] = 2
// the origin goes to (0.5, 1, 1.5). The new point is complete before it is assigned, so all three
// sums use the old coordinates.
void NyxVertexArray3f::transform(AmxTransform3f const& m) {
    float const* a = m.m_;
    for (AmxPoint3f& p : data_.elements) {
        float const w = a[3] * p.x + a[7] * p.y + a[11] * p.z + a[15];
        p = AmxPoint3f((a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12]) / w,
                       (a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13]) / w,
                       (a[2] * p.x + a[6] * p.y + a[10] * p.z + a[14]) / w);
    }
    data_.buffer.changed();
}

bool NyxVertexArray3f::load(NyxObjectIO& stream) { return loadElements(stream, data_, 3); }
bool NyxVertexArray3f::save(NyxObjectIO& stream) const { return saveElements(stream, data_, 3); }

NyxNormalArray3f::NyxNormalArray3f(int n) {
    type_ = Type();
    if (n > 0) data_.elements.resize(static_cast<size_t>(n), AmxVector3f(0, 0, 0));
}

NyxNormalArray3f::~NyxNormalArray3f() { clearBufferData(); }

void NyxNormalArray3f::apply() const {
    applyData(data_, vbo_, Nyx::min_nrm_vbo_size, [](void const* p) { glNormalPointer(GL_FLOAT, 0, p); });
}

void NyxNormalArray3f::setVector3d(int i, AmxVector3d const& v) {
    data_.elements[i] = AmxVector3f(v);
    data_.buffer.changed();
}

void NyxNormalArray3f::setVector(int i, float x, float y, float z) {
    data_.elements[i] = AmxVector3f(x, y, z);
    data_.buffer.changed();
}

void NyxNormalArray3f::addVector3d(AmxVector3d const& v) {
    data_.elements.emplace_back(v);
    data_.buffer.changed();
}

// Uses only the upper 3x3 part, as a translation must not move directions. The matrix is applied
// as given; no inverse transpose is taken.
void NyxNormalArray3f::transform(AmxTransform3f const& m, bool renormalize) {
    float const* a = m.m_;
    for (AmxVector3f& n : data_.elements) {
        n = AmxVector3f(a[0] * n.x + a[4] * n.y + a[8] * n.z, a[1] * n.x + a[5] * n.y + a[9] * n.z,
                        a[2] * n.x + a[6] * n.y + a[10] * n.z);
        if (!renormalize) continue;
        // The length is measured after the matrix: a scale by 2 turns (0, 0, 1) into (0, 0, 2),
        // and dividing by 2 restores the unit normal.
        float const len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = AmxVector3f(n.x / len, n.y / len, n.z / len);
    }
    data_.buffer.changed();
}

bool NyxNormalArray3f::load(NyxObjectIO& stream) { return loadElements(stream, data_, 3); }
bool NyxNormalArray3f::save(NyxObjectIO& stream) const { return saveElements(stream, data_, 3); }

namespace {

// Truncated toward zero and wrapped into a byte, as the stored colours
// always were.
std::uint8_t toByte(float channel) {
    // 0.5 gives 127, 1.0 gives 255, while 1.01 gives 257 and wraps to 1. Going through long long
    // keeps negative channels defined, which a direct cast to an unsigned byte would not: -0.01
    // becomes -2 and then 254.
    return static_cast<std::uint8_t>(static_cast<long long>(std::trunc(channel * 255.0f)) & 0xff);
}

NyxColor4ub toColor4ub(NyxColor4f const& c) { return NyxColor4ub{toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)}; }

}  // namespace

NyxColorArray4ub::NyxColorArray4ub(int n) {
    type_ = Type();
    if (n > 0) data_.elements.resize(static_cast<size_t>(n));
}

NyxColorArray4ub::~NyxColorArray4ub() { clearBufferData(); }

void NyxColorArray4ub::apply() const {
    // These are the conditions under which bind() uploads. They must be tested before applyData(),
    // which sets the name and clears the dirty flag.
    if (NyxBufferData::wanted(vbo_, data_.size(), Nyx::min_col_vbo_size) &&
        (data_.buffer.dirty || data_.buffer.name == 0))
        std::fprintf(stderr, "color VBO (upload)\n");
    applyData(data_, vbo_, Nyx::min_col_vbo_size,
              [](void const* p) { glColorPointer(4, GL_UNSIGNED_BYTE, 0, p); });
}

NyxColor4f NyxColorArray4ub::getColor4f(int i) const {
    NyxColor4ub const& c = data_.elements[i];
    return NyxColor4f(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

void NyxColorArray4ub::setColor4f(int i, NyxColor4f const& c) {
    data_.elements[i] = toColor4ub(c);
    data_.buffer.changed();
}

void NyxColorArray4ub::addColor4f(NyxColor4f const& c) {
    data_.elements.push_back(toColor4ub(c));
    data_.buffer.changed();
}

// The record is the count, 4 bytes per colour and then 12 reserved bytes per colour. For 3 colours
// 12 bytes are read and 36 skipped, which leaves the file at the next record.
bool NyxColorArray4ub::load(NyxObjectIO& stream) {
    std::int32_t count;
    if (!stream.read(count)) return false;
    if (count < 0) count = 0;
    if (!stream.holds(static_cast<std::uint64_t>(count), 4)) return false;
    data_.elements.assign(static_cast<size_t>(count), NyxColor4ub{});
    data_.buffer.changed();
    std::FILE* file = stream.getFile();
    if (count > 0 && std::fread(data_.elements.data(), 4, static_cast<size_t>(count), file) == size_t(count))
        // The reserved bytes behind the colours.
        std::fseek(file, 12L * count, SEEK_CUR);
    return true;
}

bool NyxColorArray4ub::save(NyxObjectIO& stream) const {
    stream.write(static_cast<std::int32_t>(data_.size()));
    std::FILE* file = stream.getFile();
    if (data_.size() > 0) std::fwrite(data_.elements.data(), 4, static_cast<size_t>(data_.size()), file);
    // The reader skips 12 bytes per colour, so they have to be written even though they carry
    // nothing: 2 colours take 8 bytes and then 24 zeros.
    static char const zeros[12] = {};
    for (int i = 0; i < data_.size(); ++i) std::fwrite(zeros, 1, sizeof zeros, file);
    return true;
}

NyxTexCoordArray2f::NyxTexCoordArray2f(int n) {
    type_ = Type();
    if (n > 0) data_.elements.resize(static_cast<size_t>(n), AmxPoint2f(0, 0));
}

NyxTexCoordArray2f::~NyxTexCoordArray2f() { clearBufferData(); }

// Repeats the test of the buffer's own clear() so that the message appears only when a buffer is
// really deleted.
void NyxTexCoordArray2f::clearBufferData() const {
    if (!NyxGL::hasVBO() || data_.buffer.name == 0) return;
    std::fprintf(stderr, "NyxTexCoordArray2f::clearBufferData()\n");
    data_.buffer.clear();
}

// The coordinate pointer belongs to the client texture unit selected here, and that unit stays
// selected afterwards.
void NyxTexCoordArray2f::apply(int unit) const {
    glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    if (data_.buffer.dirty && data_.buffer.name != 0 &&
        NyxBufferData::wanted(vbo_, data_.size(), Nyx::min_texc_vbo_size))
        clearBufferData();  // with its message
    applyData(data_, vbo_, Nyx::min_texc_vbo_size, [](void const* p) { glTexCoordPointer(2, GL_FLOAT, 0, p); });
}

AmxPoint3d NyxTexCoordArray2f::getPoint3d(int i) const {
    AmxPoint2f const& p = data_.elements[i];
    return AmxPoint3d(p.x, p.y, 0);
}

// Only x and y are stored; z is dropped, and getPoint3d() gives 0 for it.
void NyxTexCoordArray2f::setPoint3d(int i, AmxPoint3d const& p) {
    data_.elements[i] = AmxPoint2f(static_cast<float>(p.x), static_cast<float>(p.y));
    data_.buffer.changed();
}

void NyxTexCoordArray2f::setPoint(int i, float u, float v) {
    data_.elements[i] = AmxPoint2f(u, v);
    data_.buffer.changed();
}

void NyxTexCoordArray2f::addPoint3d(AmxPoint3d const& p) {
    data_.elements.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    data_.buffer.changed();
}

bool NyxTexCoordArray2f::load(NyxObjectIO& stream) { return loadElements(stream, data_, 2); }
bool NyxTexCoordArray2f::save(NyxObjectIO& stream) const { return saveElements(stream, data_, 2); }

NyxIndexArray::~NyxIndexArray() { clearBufferData(); }

// Appends without clearing out, so several lists can be joined. With base 100 the indices 0, 1, 2
// become 100, 101, 102.
void NyxIndexArray::appendShifted(std::vector<std::uint32_t>& out, std::uint32_t base) const {
    for (int i = 0, n = getSize(); i < n; ++i) out.push_back(base + std::uint32_t(getIndex(i)));
}

// count is the number of indices and width the bytes of one, so the upload takes count * width
// bytes.
void NyxIndexArray::draw(void const* indices, int count, int width, unsigned type, void const*) const {
    GLenum const mode = static_cast<GLenum>(mode_);
    if (!NyxBufferData::wanted(true, count, Nyx::min_idx_vbo_size)) {
        glDrawElements(mode, count, type, indices);
        return;
    }
    buffer_.bind(GL_ELEMENT_ARRAY_BUFFER, indices, count * width);
    glDrawElements(mode, count, type, nullptr);
    // Unbound only after the draw call: unlike a vertex pointer, the element binding is read at
    // the moment of drawing.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

template <class T, std::uint32_t Code>
void NyxIndexArrayOf<T, Code>::drawElements() const {
    if (indices_.empty()) return;
    // The element size selects the GL type: 6 16-bit indices go out as GL_UNSIGNED_SHORT, 12 bytes
    // in all.
    draw(indices_.data(), getSize(), sizeof(T), sizeof(T) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
}

// Scans once and keeps the result until max_known_ is reset, so code that alters indices_ has to
// reset it. An empty list gives -1, which makes maxIndex() + 1 the number of vertices needed in
// every case.
template <class T, std::uint32_t Code>
long NyxIndexArrayOf<T, Code>::maxIndex() const {
    if (!max_known_) {
        max_ = -1;
        for (T i : indices_) max_ = std::max(max_, static_cast<long>(i));
        max_known_ = true;
    }
    return max_;
}

// Reads the mode, the count and the indices. Mode and list are replaced only after the count has
// been accepted, so a refused record leaves both as they were.
template <class T, std::uint32_t Code>
bool NyxIndexArrayOf<T, Code>::load(NyxObjectIO& stream) {
    std::int32_t mode, count;
    if (!stream.read(mode) || !stream.read(count)) return false;
    if (count < 0) count = 0;
    if (!stream.holds(static_cast<std::uint64_t>(count), sizeof(T))) return false;
    mode_ = static_cast<std::uint32_t>(mode);
    indices_.assign(static_cast<size_t>(count), 0);
    // Comes before the read, so that even a failed one does not leave results of the former
    // indices in use.
    changed();
    return count == 0 || Kbx::freadLE(indices_.data(), sizeof(T), count, stream.getFile()) == count;
}

template <class T, std::uint32_t Code>
bool NyxIndexArrayOf<T, Code>::save(NyxObjectIO& stream) const {
    stream.write(static_cast<std::int32_t>(mode_));
    stream.write(static_cast<std::int32_t>(indices_.size()));
    int const n = getSize();
    return n == 0 || Kbx::fwriteLE(indices_.data(), sizeof(T), n, stream.getFile()) == n;
}

// The template members are defined in this source file only, so each element type in use must be
// instantiated here or linking fails.
template class NyxIndexArrayOf<std::uint16_t, 0x1401>;
template class NyxIndexArrayOf<std::uint32_t, 0x2401>;
