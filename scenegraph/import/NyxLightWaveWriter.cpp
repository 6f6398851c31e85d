// LWO2 output of NyxLightWaveIO: every vertex array group of a subtree
// gives its points to one layer, its index arrays triangles, its texture
// unit 0 one UV map; coloured index render nodes become surfaces.

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "KbxFileUtil.h"
#include "KbxLogger.h"
#include "NyxColorAttribute.h"
#include "NyxLightWaveIO.h"
#include "NyxLwoObject.h"
#include "NyxMaterialAttribute.h"
#include "NyxTransform.h"
#include "NyxVertexArrayGroup.h"

namespace {

// An IFF chunk being filled: big-endian numbers, even-padded strings.
class Chunk {
public:
    // The array reference accepts only a four-letter literal with its NUL. The code stays apart
    // from the bytes and is written when this chunk is appended to another.
    explicit Chunk(char const (&code)[5]) : code_(NyxLwoObject::id(code)) {}

    void u2(std::uint32_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes_.push_back(static_cast<std::uint8_t>(v));
    }
    void u4(std::uint32_t v) {
        u2(v >> 16);
        u2(v & 0xFFFF);
    }
    void f4(float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        u4(u);
    }
    void id(char const (&code)[5]) { u4(NyxLwoObject::id(code)); }
    // Indices from 0xFF00 on take four bytes, the first 0xFF.
    void vx(std::uint32_t v) {
        // Below 0xFF00 the first byte cannot be 0xFF, which is how a reader tells the two forms
        // apart: 0xFEFF becomes FE FF, 0xFF00 becomes FF 00 FF 00. The marker takes the top byte,
        // so v must fit in 24 bits; save checks its counts against max_index for this.
        if (v < 0xFF00)
            u2(v);
        else
            u4(v | 0xFF000000u);
    }
    void s0(std::string const& s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        bytes_.push_back(0);
        // The test looks at the whole chunk, which comes to the same as padding the string,
        // because everything else put in has an even length. "Default" takes 7 + 1 bytes, "surf"
        // would take 4 + 1 + 1.
        if (bytes_.size() % 2 != 0) bytes_.push_back(0);
    }
    void append(Chunk const& sub, bool short_length) {
        u4(sub.code_);
        if (short_length)
            u2(static_cast<std::uint32_t>(sub.bytes_.size()));
        else
            u4(static_cast<std::uint32_t>(sub.bytes_.size()));
        bytes_.insert(bytes_.end(), sub.bytes_.begin(), sub.bytes_.end());
        // The pad byte is not counted in the length written above; a reader has to skip it on its
        // own.
        if (sub.bytes_.size() % 2 != 0) bytes_.push_back(0);
    }
    std::vector<std::uint8_t> const& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    std::uint32_t code_;
    std::vector<std::uint8_t> bytes_;
};

// What save gathers before it builds the first chunk. corners holds three entries for each one in
// tags; tag_names and colors run in parallel, and a tag is a position in both. Entry 0 is the
// white surface for parts without a colour.
struct Collected {
    std::vector<AmxPoint3f> points;
    std::vector<std::uint32_t> corners;  // three per triangle
    std::vector<std::uint32_t> tags;  // one per triangle
    struct UV {
        std::uint32_t vertex;
        float u, v;
    };
    std::vector<UV> uvs;
    std::vector<std::string> tag_names{"Default"};
    std::vector<NyxColor4f> colors{{1, 1, 1, 1}};
};

// The node's place in the group: the transforms between them, the
// outermost applied last.
AmxTransform3d placement(NyxNode const* node, NyxGroup const* group) {
    AmxTransform3d m;
    for (NyxGroup const* p = node->getParents().empty() ? nullptr : node->getParents()[0];
         p && p != group && !p->getParents().empty(); p = p->getParents()[0]) {
        auto const* t = dynamic_cast<NyxTransform const*>(p);
        if (!t) continue;
        AmxTransform3d const outer(t->getTransMatrix());
        int const flags = outer.flags_ | m.flags_;
        // The walk goes from the inside out, so each further transform is multiplied on the left:
        // with A above B above the node the result is A * B.
        m = outer * m;
        double const w = m(3, 3);
        if (w != 1.0)
            for (double& e : m.m_) e /= w;
        m.flags_ = flags;
    }
    return m;
}

// Appends one triangle and overwrites its vertices in out.points with their transformed positions;
// save must have added the group's points from base on before. A triangle with an index outside
// the array appends nothing, so corners and tags stay in step.
void addTriangle(int a, int b, int c, NyxVertexArray const& vertices, Collected& out, std::uint32_t tag,
                 std::uint32_t base, AmxTransform3d const& m) {
    int const n = vertices.getSize();
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "NyxLightWaveIO: triangle %d %d %d beyond %d vertices left out", a, b,
                           c, n);
        return;
    }
    for (int k : {a, b, c}) {
        // Read from the source array, not from out.points, so a vertex shared by several triangles
        // is not transformed twice.
        AmxPoint3d const p = vertices.getPoint3d(k);
        double q[4];
        for (int r = 0; r < 4; ++r) q[r] = m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3);
        out.points[base + static_cast<std::uint32_t>(k)] =
            AmxPoint3f(static_cast<float>(q[0] / q[3]), static_cast<float>(q[1] / q[3]), -static_cast<float>(q[2] / q[3]));
    }
    // Negating z mirrors the triangle; taking the corners as c, b, a turns its front side back.
    for (int k : {c, b, a}) out.corners.push_back(base + static_cast<std::uint32_t>(k));
    out.tags.push_back(tag);
}

// Splits one index array into single triangles. Modes other than these three add none, though the
// group's points are still written.
void addTriangles(NyxIndexArray const& ia, NyxVertexArray const& vertices, Collected& out, std::uint32_t tag,
                  std::uint32_t base, AmxTransform3d const& m) {
    int const n = ia.getSize();
    auto v = [&](int i) { return ia.getIndex(i); };
    switch (ia.mode_) {
    case GL_TRIANGLES:
        // An incomplete last triangle is left out: 8 indices give two triangles.
        for (int i = 0; i + 2 < n; i += 3) addTriangle(v(i), v(i + 1), v(i + 2), vertices, out, tag, base, m);
        break;
    case GL_TRIANGLE_STRIP:
        for (int i = 2; i < n; ++i) {
            // Every second triangle of a strip is wound the other way, so its first two corners
            // are swapped: indices 0 1 2 3 give (0, 1, 2) and (2, 1, 3).
            if (i % 2 == 0)
                addTriangle(v(i - 2), v(i - 1), v(i), vertices, out, tag, base, m);
            else
                addTriangle(v(i - 1), v(i - 2), v(i), vertices, out, tag, base, m);
        }
        break;
    case GL_TRIANGLE_FAN:
        for (int i = 2; i < n; ++i) addTriangle(v(0), v(i - 1), v(i), vertices, out, tag, base, m);
        break;
    default:
        break;
    }
}

// Written beside the file and renamed over it: a full disk or a killed
// program leaves an earlier export as it was.
bool writeAll(std::vector<std::uint8_t> const& bytes, char const* path) {
    KbxReplaceFile out(path);
    FILE* f = out.create() ? out.file() : nullptr;
    if (!f) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxLightwaveIO: Couldn't open output file!");
        return false;
    }
    Kbx::writeAll(f, bytes.data(), bytes.size());
    if (!out.commit()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxLightwaveIO: writing %s failed", path);
        return false;
    }
    return true;
}

// VX indices reach 2^24 - 1.
constexpr size_t max_index = 0xFFFFFF;

}  // namespace

// Gathers the subtree in Collected, lays out the whole file in memory and writes it as the last
// step, so an export refused for its size never touches the disk. The texture path is not used.
bool NyxLightWaveIO::save(NyxGroup const* group, char const* path, char const*) {
    std::vector<KbxRef<NyxNode>> groups;
    if (group) const_cast<NyxGroup*>(group)->findType(NyxVertexArrayGroup::Type(), groups);
    // Checked before the file is opened, so an existing file is not emptied.
    if (groups.empty() || !path) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxLightwaveIO: Couldn't find any vertex groups!");
        return false;
    }
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "LWO2: #vtx grp = %zu", groups.size());

    Collected out;
    int surface_name = 0;
    for (KbxRef<NyxNode> const& node : groups) {
        auto* vag = dynamic_cast<NyxVertexArrayGroup*>(node.get());
        if (!vag || !vag->vertex_array_) continue;
        NyxVertexArray const& vertices = *vag->vertex_array_;
        // Vertex i of this group becomes point base + i of the file: after a first group of 100
        // vertices the next one starts at 100. This is why unused vertices are written too.
        std::uint32_t const base = static_cast<std::uint32_t>(out.points.size());
        int const count = vertices.getSize();
        if (out.points.size() + static_cast<size_t>(count) > max_index) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxLightwaveIO: more points than LWO2 can number");
            return false;
        }
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "LWO2: #vtx = %d, idx base = %u", count, base);
        for (int i = 0; i < count; ++i) {
            AmxPoint3d const p = vertices.getPoint3d(i);
            out.points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y), -static_cast<float>(p.z));
        }
        if (!vag->texcoord_arrays_.empty() && vag->texcoord_arrays_[0]) {
            NyxTexCoordArray const& tc = *vag->texcoord_arrays_[0];
            // Coordinates beyond the vertex count are ignored, as their numbers would fall on
            // points of the next group.
            int const n = std::min(tc.getSize(), count);
            for (int i = 0; i < n; ++i) {
                AmxPoint3d const uv = tc.getPoint3d(i);
                out.uvs.push_back({base + static_cast<std::uint32_t>(i), static_cast<float>(uv.x),
                                   static_cast<float>(uv.y)});
            }
        }
        std::vector<KbxRef<NyxNode>> parts;
        vag->findType(NyxIndexRender::Type(), parts);
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "LWO2: #idx nodes = %zu", parts.size());
        for (KbxRef<NyxNode> const& p : parts) {
            auto* part = dynamic_cast<NyxIndexRender*>(p.get());
            // Named by a running number over the whole file, so the surfaces
            // of several groups stay apart on reading.
            int const r = surface_name++;
            if (!part) continue;
            NyxColor4f color;
            bool coloured = false;
            // A lit part takes its front diffuse colour; an unlit one, or a lit one without that
            // attribute, takes its colour attribute. With neither it keeps tag 0.
            if (part->isEnabled(GL_LIGHTING))
                if (auto* d = dynamic_cast<NyxDiffuse*>(part->getStateAttribute(NyxDiffuse::Type())))
                    color = d->front_, coloured = true;
            if (!coloured)
                if (auto* c = dynamic_cast<NyxColorAttribute*>(part->getStateAttribute(NyxColorAttribute::Type())))
                    color = c->color_, coloured = true;
            std::uint32_t tag = 0;
            if (coloured) {
                char name[16];
                // "surf", at most ten digits and the NUL make 15 bytes, so the buffer is large
                // enough. r = 7 gives surf00007.
                std::snprintf(name, sizeof name, "surf%05d", r);
                out.tag_names.emplace_back(name);
                out.colors.push_back(color);
                tag = static_cast<std::uint32_t>(out.tag_names.size() - 1);
            }
            AmxTransform3d const m = placement(part, vag);
            for (auto const& ia : part->getIndexArrays())
                if (ia) addTriangles(*ia, vertices, out, tag, base, m);
        }
    }
    if (out.tags.size() > max_index) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxLightwaveIO: more polygons than LWO2 can number");
        return false;
    }

    Chunk form("FORM");
    form.id("LWO2");
    Chunk tags("TAGS");
    for (std::string const& name : out.tag_names) tags.s0(name);
    form.append(tags, false);
    Chunk layer("LAYR");
    layer.u2(0), layer.u2(0);
    for (int i = 0; i < 3; ++i) layer.f4(0);
    layer.s0("");
    form.append(layer, false);
    // Points go before the map and the polygons, because both refer to them by number and
    // NyxLwoObject counts those numbers from the latest PNTS.
    Chunk pnts("PNTS");
    for (AmxPoint3f const& p : out.points) pnts.f4(p.x), pnts.f4(p.y), pnts.f4(p.z);
    form.append(pnts, false);
    if (!out.uvs.empty()) {
        Chunk vmap("VMAP");
        vmap.id("TXUV");
        vmap.u2(2);
        vmap.s0("texcoords");
        for (auto const& e : out.uvs) vmap.vx(e.vertex), vmap.f4(e.u), vmap.f4(e.v);
        form.append(vmap, false);
    }
    Chunk pols("POLS");
    pols.id("FACE");
    for (size_t i = 0; i < out.corners.size(); i += 3) {
        pols.u2(3);
        for (size_t k = 0; k < 3; ++k) pols.vx(out.corners[i + k]);
    }
    form.append(pols, false);
    // Follows POLS, since a tag is applied to a polygon already read; entry i belongs to the i-th
    // triangle in corners.
    Chunk ptag("PTAG");
    ptag.id("SURF");
    for (size_t i = 0; i < out.tags.size(); ++i) ptag.vx(static_cast<std::uint32_t>(i)), ptag.u2(out.tags[i]);
    form.append(ptag, false);
    for (size_t s = 0; s < out.tag_names.size(); ++s) {
        Chunk surf("SURF");
        surf.s0(out.tag_names[s]);
        surf.s0("");
        Chunk colr("COLR");
        colr.f4(out.colors[s].r), colr.f4(out.colors[s].g), colr.f4(out.colors[s].b);
        colr.vx(0);
        surf.append(colr, true);
        form.append(surf, false);
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(form.size() + 8);
    for (char c : {'F', 'O', 'R', 'M'}) bytes.push_back(static_cast<std::uint8_t>(c));
    // Counts from the LWO2 code on, without the eight header bytes. Within the index limits
    // points, coordinates, triangles and their tags take at most about 12, 12, 14 and 6 bytes
    // times 2^24, some 740 MB, which 32 bits hold easily.
    std::uint32_t const size = static_cast<std::uint32_t>(form.size());
    for (int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<std::uint8_t>(size >> shift));
    bytes.insert(bytes.end(), form.bytes().begin(), form.bytes().end());
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "LWO2: File size = %u", size);
    if (!writeAll(bytes, path)) return false;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "LWO2: done");
    return true;
}
