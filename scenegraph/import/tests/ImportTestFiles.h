#pragma once
// Hand-built model files for the importer tests: a little-endian 3DS chunk
// builder and a big-endian IFF (LWO2/LWOB) chunk builder, laid out as the
// public descriptions of the two formats give them, and a small 3DS model
// with two materials and two meshes.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace importtest {

// A 3DS chunk: u16 id, u32 length with the 6-byte header, payload, children.
class C3 {
public:
    explicit C3(std::uint16_t id) : id_(id) {}
    C3& u8(unsigned v) { return raw({static_cast<char>(v)}); }
    C3& u16(unsigned v) { return raw({static_cast<char>(v), static_cast<char>(v >> 8)}); }
    C3& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    C3& f32(float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        return u32(u);
    }
    C3& str(std::string const& s) {
        body_ += s;
        body_.push_back('\0');
        return *this;
    }
    C3& add(C3 const& child) {
        body_ += child.bytes();
        return *this;
    }
    C3& raw(std::string const& s) {
        body_ += s;
        return *this;
    }
    C3& raw(std::initializer_list<char> s) {
        body_.append(s.begin(), s.end());
        return *this;
    }
    // The chunk with a length field that may lie.
    std::string bytes(long length = -1) const {
        std::string out;
        std::uint32_t const n = length < 0 ? static_cast<std::uint32_t>(body_.size() + 6) : static_cast<std::uint32_t>(length);
        out.push_back(static_cast<char>(id_));
        out.push_back(static_cast<char>(id_ >> 8));
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
        return out + body_;
    }

private:
    std::uint16_t id_;
    std::string body_;
};

inline C3 rgbFloat(float r, float g, float b) { return C3(0x0010).f32(r).f32(g).f32(b); }
inline C3 percent(std::uint16_t id, unsigned p) { return C3(id).add(C3(0x0030).u16(p)); }

struct Tri {
    unsigned a, b, c;
};

inline C3 vertices(std::vector<float> const& xyz) {
    C3 c(0x4110);
    c.u16(static_cast<unsigned>(xyz.size() / 3));
    for (float v : xyz) c.f32(v);
    return c;
}

inline C3 faces(std::vector<Tri> const& tris) {
    C3 c(0x4120);
    c.u16(static_cast<unsigned>(tris.size()));
    for (Tri const& t : tris) c.u16(t.a).u16(t.b).u16(t.c).u16(7);
    return c;
}

inline C3 faceMaterial(std::string const& name, std::vector<unsigned> const& numbers) {
    C3 c(0x4130);
    c.str(name).u16(static_cast<unsigned>(numbers.size()));
    for (unsigned n : numbers) c.u16(n);
    return c;
}

// A whole file: main chunk, version, the model data of parts.
inline std::string file3ds(std::vector<C3> const& parts) {
    C3 data(0x3D3D);
    for (C3 const& p : parts) data.add(p);
    return C3(0x4D4D).add(C3(0x0002).u32(3)).add(data).bytes();
}

inline C3 object(std::string const& name, C3 const& mesh) { return C3(0x4000).str(name).add(mesh); }

// A unit square in z = 0 as two triangles.
inline std::vector<float> squareXYZ() { return {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}; }

// An IFF chunk of LWO2/LWOB: ID4, U4 length (U2 for sub-chunks), data, pad.
class Iff {
public:
    explicit Iff(char const* id) : id_(id) {}
    Iff& u1(unsigned v) {
        body_.push_back(static_cast<char>(v));
        return *this;
    }
    Iff& u2(unsigned v) { return u1(v >> 8).u1(v); }
    Iff& u4(std::uint32_t v) { return u2(v >> 16).u2(v & 0xFFFF); }
    Iff& f4(float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        return u4(u);
    }
    Iff& vec(float x, float y, float z) { return f4(x).f4(y).f4(z); }
    Iff& id(char const* s) {
        body_.append(s, 4);
        return *this;
    }
    Iff& vx(std::uint32_t v) { return v < 0xFF00 ? u2(v) : u4(v | 0xFF000000u); }
    Iff& s0(std::string const& s) {
        body_ += s;
        body_.push_back('\0');
        if (body_.size() % 2) body_.push_back('\0');
        return *this;
    }
    Iff& sub(Iff const& c) {
        body_ += c.bytes(true);
        return *this;
    }
    Iff& raw(std::string const& s) {
        body_ += s;
        return *this;
    }
    std::string bytes(bool short_length = false) const {
        std::string out(id_, 4);
        Iff len("    ");
        if (short_length)
            len.u2(static_cast<unsigned>(body_.size()));
        else
            len.u4(static_cast<std::uint32_t>(body_.size()));
        out += len.body_ + body_;
        if (body_.size() % 2) out.push_back('\0');
        return out;
    }

private:
    char const* id_;
    std::string body_;
};

inline std::string lwoFile(char const* kind, std::vector<Iff> const& chunks) {
    Iff form("FORM");
    form.id(kind);
    for (Iff const& c : chunks) form.raw(c.bytes());
    return form.bytes();
}

inline Iff points(std::vector<float> const& xyz) {
    Iff c("PNTS");
    for (float v : xyz) c.f4(v);
    return c;
}

inline Iff polygons(std::vector<std::vector<unsigned>> const& polys) {
    Iff c("POLS");
    c.id("FACE");
    for (auto const& p : polys) {
        c.u2(static_cast<unsigned>(p.size()));
        for (unsigned k : p) c.vx(k);
    }
    return c;
}

inline Iff tags(std::vector<std::string> const& names) {
    Iff c("TAGS");
    for (auto const& n : names) c.s0(n);
    return c;
}

inline Iff polygonTags(std::vector<unsigned> const& tag_of_polygon) {
    Iff c("PTAG");
    c.id("SURF");
    for (size_t i = 0; i < tag_of_polygon.size(); ++i) c.vx(static_cast<std::uint32_t>(i)).u2(tag_of_polygon[i]);
    return c;
}

// A surface with its colour and the given further sub-chunks.
inline Iff surface(std::string const& name, float r, float g, float b, std::vector<Iff> const& more = {}) {
    Iff c("SURF");
    c.s0(name).s0("");
    c.sub(Iff("COLR").vec(r, g, b).u2(0));
    for (Iff const& m : more) c.sub(m);
    return c;
}

inline Iff value(char const* id, float v) { return Iff(id).f4(v).u2(0); }

// An image-map colour block: projection, axis, clip, wraps, UV map name,
// texture size and centre.
inline Iff imageBlock(unsigned projection, unsigned axis, unsigned clip, unsigned wrap_w = 1, unsigned wrap_h = 1,
                      std::string const& vmap = "", std::string const& ordinal = "\x80") {
    Iff header("IMAP");
    header.s0(ordinal).sub(Iff("CHAN").id("COLR")).sub(Iff("ENAB").u2(1));
    Iff tmap("TMAP");
    tmap.sub(Iff("CNTR").vec(0, 0, 0).u2(0)).sub(Iff("SIZE").vec(1, 1, 1).u2(0));
    Iff blok("BLOK");
    blok.sub(header).sub(tmap).sub(Iff("PROJ").u2(projection)).sub(Iff("AXIS").u2(axis)).sub(Iff("IMAG").vx(clip));
    blok.sub(Iff("WRAP").u2(wrap_w).u2(wrap_h));
    if (!vmap.empty()) blok.sub(Iff("VMAP").s0(vmap));
    return blok;
}

inline Iff stillClip(std::uint32_t index, std::string const& path) {
    Iff c("CLIP");
    c.u4(index).sub(Iff("STIL").s0(path));
    return c;
}

}  // namespace importtest
