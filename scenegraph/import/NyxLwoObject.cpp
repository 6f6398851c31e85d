/*
 * Turns the bytes of an LWO2 or LWOB file into the layers, tags, clips and surfaces of the object.
 * parse checks the FORM header and passes the chunks it knows, each as a cursor limited to its
 * body, to a Reader, which appends to the object and remembers where the latest points and
 * polygons began. Numbers in later chunks are counted from there, so chunk order matters. Until
 * the end a polygon's surface is a tag number; finish then turns it into a position in the surface
 * list and weeds out numbers that point nowhere.
 */
#include "NyxLwoObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "NyxByteCursor.h"

namespace {

using Id = std::uint32_t;
constexpr Id ID(char const (&s)[5]) { return NyxLwoObject::id(s); }

// The IFF cursor of this format: big-endian numbers, strings padded to an
// even length, and the variable-length index VX.
class LwoCursor : public NyxByteCursor {
public:
    using NyxByteCursor::NyxByteCursor;

    LwoCursor sub(size_t from, size_t to) const { return slice(*this, from, to); }
    std::uint16_t u2() { return static_cast<std::uint16_t>(number(2, true)); }
    std::uint32_t u4() { return number(4, true); }
    float f4() { return float32(true); }
    // Declarators are evaluated from left to right, arguments of a call in no fixed order; reading
    // into named variables first keeps x, y, z in file order.
    AmxPoint3f vec12() {
        float const x = f4(), y = f4(), z = f4();
        return AmxPoint3f(x, y, z);
    }
    // Two bytes, or four with 0xFF first for indices from 0xFF00 on.
    std::uint32_t vx() {
        // The first byte is only looked at here, then read again as part of the number. FF 00 FF
        // 00 loses its marker and gives 0xFF00.
        if (remaining() >= 1 && data_[pos_] == 0xFF) return u4() & 0x00FFFFFF;
        return u2();
    }
    // Up to its NUL, then the pad byte that makes the length even.
    std::string s0() {
        std::string s;
        while (ok() && remaining() > 0) {
            char const c = static_cast<char>(data_[pos_++]);
            if (c == '\0') break;
            s.push_back(c);
        }
        // The length with its NUL decides: "Default" is 7 + 1 and has no pad byte, "surf" is 4 + 1
        // and has one. At the end of the data there may be none to skip.
        if ((s.size() + 1) % 2 != 0 && remaining() > 0) ++pos_;
        return s;
    }
};

// The sub-chunks of one chunk: ID4 and a U2 length, padded to even lengths.
template <class F>
void forSubChunks(LwoCursor& c, size_t end, F&& f) {
    // Each body is read through a cursor of its own, and the next header is found from start and
    // len. A callback may therefore read too little, or ignore a code, without shifting what
    // follows. A length that runs past the end stops the walk.
    while (c.ok() && c.pos() + 6 <= end) {
        Id const sid = c.u4();
        size_t const len = c.u2();
        size_t const start = c.pos();
        if (start + len > end) break;
        LwoCursor sub = c.sub(start, start + len);
        f(sid, sub);
        c.seek(start + len + (len & 1));
    }
    c.seek(end);
}

// The state that lasts from chunk to chunk. layer points into obj.layers, which may move when it
// grows, so it is set anew after each emplace_back. The two bases are the sizes the layer's lists
// had before the latest PNTS and POLS.
struct Reader {
    NyxLwoObject& obj;
    bool lwob;
    NyxLwoLayer* layer = nullptr;
    bool layr_seen = false;
    size_t point_base = 0;
    size_t polygon_base = 0;

    // Makes a layer on demand, for files whose points come without a LAYR chunk.
    NyxLwoLayer& current() {
        if (!layer) {
            obj.layers.emplace_back();
            layer = &obj.layers.back();
        }
        return *layer;
    }

    void readLayer() {
        // The first LAYR adopts a layer that earlier chunks have already started; each later one
        // opens a new layer.
        if (layr_seen || !layer) {
            obj.layers.emplace_back();
            layer = &obj.layers.back();
        }
        layr_seen = true;
        point_base = 0;
        polygon_base = 0;
    }

    void readPoints(LwoCursor& c) {
        NyxLwoLayer& l = current();
        // With 100 points already in the layer the base becomes 100, and index 5 in a following
        // chunk means point 105. It has to be taken before the new points are added.
        point_base = l.points.size();
        size_t const n = c.remaining() / 12;
        l.points.reserve(point_base + n);
        for (size_t i = 0; i < n && c.ok(); ++i) l.points.push_back(c.vec12());
    }

    void readPolygons(LwoCursor& c) {
        NyxLwoLayer& l = current();
        polygon_base = l.polygons.size();
        // LWOB chunks begin with the first polygon and name no type.
        Id const type = lwob ? ID("FACE") : c.u4();
        readPolygonList(c, l, type, c.end());
    }

    void readPolygonList(LwoCursor& c, NyxLwoLayer& l, Id type, size_t end) {
        while (c.ok() && c.pos() + 2 <= end) {
            NyxLwoPolygon p;
            p.type = type;
            // In LWO2 the low ten bits are the count and the upper six are flags: 0x0403 means
            // three corners.
            unsigned const n = lwob ? c.u2() : (c.u2() & 0x03FF);
            // A corner takes at least two bytes, so a damaged count cannot reserve more than the
            // chunk could hold.
            p.corners.reserve(std::min<size_t>(n, c.remaining() / 2));
            for (unsigned i = 0; i < n && c.ok(); ++i)
                p.corners.push_back(std::uint32_t((lwob ? c.u2() : c.vx()) + point_base));
            if (!c.ok()) break;
            if (lwob) {
                // 1-based surface numbers; a negative one announces detail
                // polygons, which follow with surfaces of their own.
                auto const surf = static_cast<std::int16_t>(c.u2());
                // Becomes 0-based like an LWO2 tag: 3 and -3 both give 2. A 0 gives -1, which
                // finish sends to the first tag.
                p.surface = std::abs(int(surf)) - 1;
                l.polygons.push_back(std::move(p));
                if (surf < 0) {
                    unsigned const details = c.u2();
                    // Detail polygons are added to the same list as ordinary ones; a negative
                    // surface number in a detail opens no further level.
                    for (unsigned d = 0; d < details && c.ok() && c.pos() + 2 <= end; ++d) readOnePolygonLwob(c, l);
                }
            } else {
                l.polygons.push_back(std::move(p));
            }
        }
    }

    void readOnePolygonLwob(LwoCursor& c, NyxLwoLayer& l) {
        NyxLwoPolygon p;
        p.type = ID("FACE");
        unsigned const n = c.u2();
        for (unsigned i = 0; i < n && c.ok(); ++i) p.corners.push_back(std::uint32_t(c.u2() + point_base));
        auto const surf = static_cast<std::int16_t>(c.u2());
        if (!c.ok()) return;
        p.surface = std::abs(int(surf)) - 1;
        l.polygons.push_back(std::move(p));
    }

    // Stores the tag number of each listed polygon, counted from the latest POLS. Tag types other
    // than SURF are skipped, and so are numbers beyond the polygons read so far, so the chunk has
    // to come after its polygons.
    void readPolygonTags(LwoCursor& c) {
        NyxLwoLayer& l = current();
        if (c.u4() != ID("SURF")) return;
        while (c.ok() && c.remaining() >= 4) {
            size_t const poly = c.vx() + polygon_base;
            int const tag = c.u2();
            if (!c.ok()) break;
            if (poly < l.polygons.size()) l.polygons[poly].surface = tag;
        }
    }

    // Reads a VMAP, or a VMAD, where each entry names a polygon as well. For n entries values
    // holds n times dimension numbers, and polygons is filled only in the second case.
    void readVMap(LwoCursor& c, bool per_polygon) {
        NyxLwoLayer& l = current();
        NyxLwoVMap m;
        m.type = c.u4();
        m.dimension = c.u2();
        m.name = c.s0();
        m.per_polygon = per_polygon;
        if (!c.ok()) return;
        while (c.ok() && c.remaining() > 0) {
            std::uint32_t const p = c.vx() + std::uint32_t(point_base);
            std::uint32_t const q = per_polygon ? c.vx() + std::uint32_t(polygon_base) : 0;
            size_t const at = m.values.size();
            for (int d = 0; d < m.dimension; ++d) m.values.push_back(c.f4());
            if (!c.ok()) {
                // Takes back the numbers of an entry cut off halfway; its point was not added yet,
                // so the lists still match.
                m.values.resize(at);
                break;
            }
            m.points.push_back(p);
            if (per_polygon) m.polygons.push_back(q);
        }
        l.vmaps.push_back(std::move(m));
    }

    void readClip(LwoCursor& c) {
        NyxLwoClip clip;
        clip.index = static_cast<std::int32_t>(c.u4());
        bool typed = false;
        forSubChunks(c, c.end(), [&](Id sid, LwoCursor& s) {
            if (typed) return;
            // The first sub-chunk says what the clip is.
            typed = true;
            clip.type = sid;
            if (sid == ID("STIL")) clip.still_path = s.s0();
        });
        obj.clips.push_back(std::move(clip));
    }

    static void readTextureMap(LwoCursor& c, NyxLwoTexture& t) {
        forSubChunks(c, c.end(), [&](Id sid, LwoCursor& s) {
            if (sid == ID("CNTR"))
                t.center = s.vec12();
            else if (sid == ID("SIZE"))
                t.size = s.vec12();
        });
    }

    static void readBlock(LwoCursor& c, NyxLwoSurface& surf) {
        NyxLwoTexture t;
        bool header = true;
        forSubChunks(c, c.end(), [&](Id sid, LwoCursor& s) {
            if (header) {
                // The block header: its type, ordinal and channel.
                header = false;
                // The code of the first sub-chunk is the block's type; its body is the ordinal
                // string followed by sub-chunks of its own, among them the channel.
                t.type = sid;
                t.ordinal = s.s0();
                forSubChunks(s, s.end(), [&](Id hid, LwoCursor& h) {
                    if (hid == ID("CHAN")) t.channel = h.u4();
                });
                return;
            }
            if (sid == ID("TMAP"))
                readTextureMap(s, t);
            else if (sid == ID("PROJ"))
                t.projection = s.u2();
            else if (sid == ID("AXIS"))
                t.axis = s.u2();
            else if (sid == ID("IMAG"))
                t.clip_index = static_cast<std::int32_t>(s.vx());
            else if (sid == ID("WRAP")) {
                t.wrap_w = s.u2();
                t.wrap_h = s.u2();
            } else if (sid == ID("VMAP"))
                t.vmap_name = s.s0();
        });
        if (header || t.channel != ID("COLR")) return;
        // Of several colour blocks the one with the lowest ordinal is kept, whatever their order
        // in the file; strings compare byte by byte, so 80 hex comes before 90 hex. On equal
        // ordinals the first stays.
        if (!surf.has_color_texture || t.ordinal < surf.color_texture.ordinal) {
            surf.has_color_texture = true;
            surf.color_texture = t;
        }
    }

    void readSurface(LwoCursor& c) {
        NyxLwoSurface surf;
        surf.name = c.s0();
        if (!lwob) c.s0();  // the source surface, not used
        forSubChunks(c, c.end(), [&](Id sid, LwoCursor& s) {
            if (lwob) {
                readSurfaceLwob(sid, s, surf);
                return;
            }
            if (sid == ID("COLR")) {
                AmxPoint3f const rgb = s.vec12();
                surf.color[0] = rgb.x, surf.color[1] = rgb.y, surf.color[2] = rgb.z;
            } else if (sid == ID("DIFF"))
                surf.diffuse = s.f4();
            else if (sid == ID("LUMI"))
                surf.luminosity = s.f4();
            else if (sid == ID("SPEC"))
                surf.specularity = s.f4();
            else if (sid == ID("GLOS"))
                surf.glossiness = s.f4();
            else if (sid == ID("TRAN"))
                surf.transparency = s.f4();
            else if (sid == ID("BLOK"))
                readBlock(s, surf);
        });
        obj.surfaces.push_back(std::move(surf));
        // Otherwise texture settings of the next surface would be taken before its own CTEX was
        // seen.
        in_lwob_texture = false;
    }

    // LWOB keeps the texture settings flat in the surface, after the CTEX
    // that starts a colour texture.
    bool in_lwob_texture = false;

    void readSurfaceLwob(Id sid, LwoCursor& s, NyxLwoSurface& surf) {
        // 8.8 fixed point: 256 is 1.0 and 128 is 0.5. The V variants below carry the same values
        // as floats and overwrite the same fields, so the later one counts.
        auto fixed = [&] { return s.u2() / 256.0f; };
        if (sid == ID("COLR")) {
            for (float& c : surf.color) c = s.u1() / 255.0f;
        } else if (sid == ID("DIFF"))
            surf.diffuse = fixed();
        else if (sid == ID("LUMI"))
            surf.luminosity = fixed();
        else if (sid == ID("SPEC"))
            surf.specularity = fixed();
        else if (sid == ID("TRAN"))
            surf.transparency = fixed();
        else if (sid == ID("VDIF"))
            surf.diffuse = s.f4();
        else if (sid == ID("VLUM"))
            surf.luminosity = s.f4();
        else if (sid == ID("VSPC"))
            surf.specularity = s.f4();
        else if (sid == ID("VTRN"))
            surf.transparency = s.f4();
        else if (sid == ID("GLOS")) {
            // 16 (low) to 1024 (highest) in LWOB; 1024 is full glossiness.
            unsigned const g = s.u2();
            // 16 gives 4 / 10 = 0.4, 256 gives 0.8 and 1024 gives 1.0; larger values are clamped.
            // 0 has no logarithm and is handled apart.
            surf.glossiness = g > 0 ? std::clamp(std::log2(float(g)) / 10.0f, 0.0f, 1.0f) : 0.0f;
        } else if (sid == ID("CTEX")) {
            // Cleared before the test, so the settings that follow a second CTEX are ignored
            // instead of overwriting the first texture.
            in_lwob_texture = false;
            if (surf.has_color_texture) return;  // only the first colour texture
            std::string const kind = s.s0();
            NyxLwoTexture t;
            t.type = kind.find("Image Map") != std::string::npos ? ID("IMAP") : ID("PROC");
            t.channel = ID("COLR");
            // rfind from position 0 tests for a prefix: "Cubic Image Map" gives 3. An unknown kind
            // is treated as planar.
            t.projection = kind.rfind("Planar", 0) == 0        ? 0
                           : kind.rfind("Cylindrical", 0) == 0 ? 1
                           : kind.rfind("Spherical", 0) == 0   ? 2
                           : kind.rfind("Cubic", 0) == 0       ? 3
                           : kind.rfind("Front", 0) == 0       ? 4
                                                               : 0;
            surf.has_color_texture = true;
            surf.color_texture = t;
            in_lwob_texture = true;
        } else if (in_lwob_texture) {
            NyxLwoTexture& t = surf.color_texture;
            if (sid == ID("TIMG")) {
                std::string const path = s.s0();
                if (path.empty() || path == "(none)") return;
                NyxLwoClip clip;
                // LWOB names the image in the surface itself, so a clip is made up for it,
                // numbered by its place from 1 on. Equal paths get separate clips.
                clip.index = static_cast<std::int32_t>(obj.clips.size()) + 1;
                clip.type = ID("STIL");
                clip.still_path = path;
                t.clip_index = clip.index;
                obj.clips.push_back(std::move(clip));
            } else if (sid == ID("TFLG")) {
                unsigned const flags = s.u2();
                // The lowest set bit wins: 1 is x, 2 is y, anything without these two is z.
                t.axis = flags & 1 ? 0 : flags & 2 ? 1 : 2;
            } else if (sid == ID("TSIZ"))
                t.size = s.vec12();
            else if (sid == ID("TCTR"))
                t.center = s.vec12();
            else if (sid == ID("TWRP")) {
                // LWOB: 0 black, 1 clamp, 2 repeat, 3 mirror; as LWO2 codes.
                static int const to_lwo2[4] = {0, 3, 1, 2};
                unsigned const w = s.u2(), h = s.u2();
                t.wrap_w = w < 4 ? to_lwo2[w] : int(w);
                t.wrap_h = h < 4 ? to_lwo2[h] : int(h);
            }
        }
    }

    // A tag's position is its number, so a second chunk continues the count. The surface names of
    // LWOB land in the same list.
    void readTags(LwoCursor& c) {
        while (c.ok() && c.remaining() > 0) obj.tags.push_back(c.s0());
    }

    // Every polygon to a surface of the list; numbers that name nothing of
    // their layer are dropped.
    void finish() {
        // A tag without a surface record gets a default surface of its name.
        std::vector<int> tag_surface;
        // Guarantees at least one tag, so that tag_surface[0], the fallback below, exists.
        if (obj.tags.empty()) obj.tags.push_back(obj.surfaces.empty() ? "Default" : obj.surfaces[0].name);
        for (std::string const& tag : obj.tags) {
            auto const it = std::find_if(obj.surfaces.begin(), obj.surfaces.end(),
                                         [&](NyxLwoSurface const& s) { return s.name == tag; });
            if (it != obj.surfaces.end()) {
                // The first surface of that name is taken. A repeated tag finds the surface made
                // for its first occurrence, so no duplicate arises.
                tag_surface.push_back(int(it - obj.surfaces.begin()));
            } else {
                NyxLwoSurface s;
                s.name = tag;
                obj.surfaces.push_back(std::move(s));
                tag_surface.push_back(int(obj.surfaces.size()) - 1);
            }
        }
        for (NyxLwoLayer& l : obj.layers) {
            for (NyxLwoPolygon& p : l.polygons) {
                // With tags A, B and surfaces stored as B, A, tag 0 becomes surface 1. The field
                // changes its meaning here, so this may run only once per object.
                p.surface = p.surface >= 0 && size_t(p.surface) < tag_surface.size() ? tag_surface[size_t(p.surface)]
                                                                                     : tag_surface[0];
                // One bad corner empties the polygon but leaves it in the list, because
                // per-polygon map entries name polygons by position.
                if (std::any_of(p.corners.begin(), p.corners.end(),
                                [&](std::uint32_t k) { return k >= l.points.size(); }))
                    p.corners.clear();
            }
            for (NyxLwoVMap& m : l.vmaps) {
                NyxLwoVMap kept = m;
                kept.points.clear(), kept.polygons.clear(), kept.values.clear();
                for (size_t i = 0; i < m.size(); ++i) {
                    if (m.points[i] >= l.points.size()) continue;
                    if (m.per_polygon && m.polygons[i] >= l.polygons.size()) continue;
                    kept.points.push_back(m.points[i]);
                    if (m.per_polygon) kept.polygons.push_back(m.polygons[i]);
                    // Entry i starts at i times dimension: in a map of two numbers, entry 3 owns
                    // values 6 and 7.
                    auto const first = m.values.begin() + std::ptrdiff_t(i * size_t(m.dimension));
                    kept.values.insert(kept.values.end(), first, first + m.dimension);
                }
                m = std::move(kept);
            }
        }
    }
};

}  // namespace

bool NyxLwoObject::read(std::string const& path, std::string* why) {
    std::vector<std::uint8_t> data;
    if (!NyxByteCursor::readFile(path, data)) {
        if (why) *why = "cannot read " + path;
        return false;
    }
    return parse(data.data(), data.size(), why);
}

// Replaces whatever the object held; after a failure it is empty. Only a wrong header counts as
// failure: a chunk that is cut off ends the loop, and what was read before it is kept. why may be
// null.
bool NyxLwoObject::parse(std::uint8_t const* data, size_t size, std::string* why) {
    *this = NyxLwoObject{};
    LwoCursor c(data, size);
    Id const form = c.u4();
    size_t const form_size = c.u4();
    Id const kind = c.u4();
    if (!c.ok() || form != ID("FORM") || (kind != ID("LWO2") && kind != ID("LWOB"))) {
        if (why) *why = "not a LightWave object";
        return false;
    }
    // A FORM longer than the file is read as far as the file goes.
    size_t const end = std::min(size, form_size + 8);
    // The size in the header counts from the kind code, hence the 8 above: a FORM of 100 ends at
    // byte 108.
    Reader r{*this, kind == ID("LWOB")};
    while (c.ok() && c.pos() + 8 <= end) {
        Id const cid = c.u4();
        size_t const len = c.u4();
        size_t const start = c.pos();
        // The loop condition left room for the header, so start is not beyond end and the
        // subtraction cannot wrap.
        if (len > end - start) break;
        LwoCursor chunk = c.sub(start, start + len);
        if (cid == ID("LAYR"))
            r.readLayer();
        else if (cid == ID("PNTS"))
            r.readPoints(chunk);
        else if (cid == ID("POLS"))
            r.readPolygons(chunk);
        else if (cid == ID("PTAG"))
            r.readPolygonTags(chunk);
        else if (cid == ID("VMAP") || cid == ID("VMAD"))
            r.readVMap(chunk, cid == ID("VMAD"));
        else if (cid == ID("TAGS") || (r.lwob && cid == ID("SRFS")))
            r.readTags(chunk);
        else if (cid == ID("CLIP"))
            r.readClip(chunk);
        else if (cid == ID("SURF"))
            r.readSurface(chunk);
        c.seek(start + len + (len & 1));
    }
    if (layers.empty()) layers.emplace_back();
    // Has to wait for the last chunk, since surfaces may follow the polygons and tags that refer
    // to them, as they do in files written by save.
    r.finish();
    return true;
}
