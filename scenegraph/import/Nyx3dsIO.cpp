/*
 * Turns a 3DS model held in memory into a scene graph by walking its nested chunks with tables
 * that pair a chunk number with a handler and a table for its sub-chunks. Handlers keep what they
 * read in one Reader, so material chunks fill the list that later face lists look up by name. Each
 * mesh is walked twice, first for vertices and texture coordinates, then for faces, which addLeaf
 * turns into render nodes. finishMesh makes the normals and hangs the mesh in the result; it runs
 * when the next mesh starts and once more after the walk.
 */
#include "Nyx3dsIO.h"

#include <GL/gl.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KbxLogger.h"
#include "NyxBlendFunc.h"
#include "NyxByteCursor.h"
#include "NyxIndexRender.h"
#include "NyxMaterialAttribute.h"
#include "NyxNormalGen.h"
#include "NyxScene.h"
#include "NyxShininess.h"
#include "NyxTexture2D.h"
#include "NyxVertexArrayGroup.h"

namespace {

// Little-endian numbers, NUL-terminated strings.
class Cursor3ds : public NyxByteCursor {
public:
    using NyxByteCursor::NyxByteCursor;

    // Both limits are positions in the whole data, not offsets from this cursor, because a cut
    // keeps the same data pointer.
    Cursor3ds sub(size_t from, size_t to) const { return slice(*this, from, to); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(number(2, false)); }
    std::uint32_t u32() { return number(4, false); }
    float f32() { return float32(false); }
    // Up to and with its NUL (or the end); at most 255 characters kept.
    std::string str() {
        // Characters past 255 are read and dropped, so the cursor still ends behind the NUL and
        // the next field starts at the right place.
        std::string s;
        while (remaining() > 0) {
            char const c = static_cast<char>(u1());
            if (c == '\0') break;
            if (s.size() < 255) s.push_back(c);
        }
        return s;
    }
};

// The initial values stand for whatever the file leaves out or cuts short, and they make up the
// fallback material.
struct Material {
    std::string name;
    bool two_sided = false;
    float ambient[3] = {0.2f, 0.2f, 0.2f};
    float diffuse[3] = {0.8f, 0.8f, 0.8f};
    float emission[3] = {0, 0, 0};
    float specular[3] = {0, 0, 0};
    float shininess = 0;
    float alpha = 1.0f;
    std::string map_name;  // lower case; empty without a texture map
    bool wrap_u = true, wrap_v = true;
};

struct Reader;
using Handler = bool (*)(Reader&, Cursor3ds&);

// One row of a walker table; a row with id 0 ends the table. A row may have a handler, a sub table
// or both. The handler runs first and has to leave its cursor where the sub-chunks begin.
struct Chunk {
    std::uint16_t id;
    Chunk const* sub;
    Handler handler;
};

// One import: what the reader keeps between chunks.
struct Reader {
    NyxScene* scene = nullptr;
    std::string tex_dir;
    NyxTextureManager* manager = nullptr;
    // Held by pointer so that current_material and colour_target stay valid while the list grows.
    std::vector<std::unique_ptr<Material>> materials;
    Material* current_material = nullptr;
    // Points into the current material at the colour that the next RGB sub-chunk fills; null drops
    // that colour.
    float* colour_target = nullptr;
    std::string obj_name;
    KbxRef<NyxGroup> top;
    // The current mesh.
    KbxRef<NyxVertexArrayGroup> mesh;
    KbxRef<NyxVertexArray3f> vertices;
    KbxRef<NyxTexCoordArray2f> texcoords;
    // Holds the latest face list only: face f has its corners at 3f, 3f + 1 and 3f + 2.
    std::vector<std::uint16_t> faces;  // a, b, c per face
    bool facemat_found = false;
    // Render nodes of the mesh with their triangles, added once normals
    // are made.
    std::vector<std::pair<KbxRef<NyxIndexRender>, std::vector<std::uint32_t>>> parts;
    Material fallback;

    bool walk(Chunk const* table, Cursor3ds& c);
    void addLeaf(Material const& m, std::vector<std::uint16_t> const& face_numbers);
    void finishMesh();
    KbxRef<NyxState> state(Material const& m);
    KbxRef<NyxTexture2D> texture(Material const& m);
};

// Since id 0 ends the table, a chunk numbered 0 in the file is not found and is passed over like
// an unknown one.
Chunk const* find(Chunk const* table, std::uint16_t id) {
    for (; table->id != 0; ++table)
        if (table->id == id) return table;
    return nullptr;
}

// Walks the chunks from the cursor's position to its end.
bool Reader::walk(Chunk const* table, Cursor3ds& c) {
    // A chunk header takes 6 bytes, two for the id and four for the length. Fewer bytes left over
    // are ignored and the walk still succeeds.
    while (c.remaining() >= 6) {
        size_t const start = c.pos();
        std::uint16_t const id = c.u16();
        std::uint32_t const length = c.u32();
        // The length includes the header: with start 100 and length 30 the payload is bytes 106 to
        // 129 and the next chunk begins at 130. Refusing lengths under 6 also makes every round
        // move forward, so the loop ends.
        if (length < 6 || length > c.end() - start) {
            std::fprintf(stderr,
                         length < 6 ? "ssgLoad3ds: Illegal chunk %X of length %u. Chunk is shorter than its header.\n"
                                    : "ssgLoad3ds: Illegal chunk %X of length %u. Chunk is longer than parent chunk.\n",
                         id, length);
            return false;
        }
        size_t const end = start + length;
        if (Chunk const* entry = find(table, id)) {
            // A cursor of its own, so nothing a handler reads can move c or reach past this
            // chunk's end.
            Cursor3ds payload = c.sub(start + 6, end);
            bool ok = true;
            if (entry->handler) ok = entry->handler(*this, payload);
            // Sub-chunks are the rest of the payload after what the handler read.
            if (ok && entry->sub) ok = walk(entry->sub, payload);
            // A failure climbs through the enclosing walks and ends the import; load() keeps what
            // was built until then.
            if (!ok) return false;
        }
        c.seek(end);
    }
    return true;
}

// Handlers. Each gets a cursor over the chunk's payload.

bool materialStart(Reader& r, Cursor3ds&) {
    r.materials.push_back(std::make_unique<Material>());
    r.current_material = r.materials.back().get();
    r.colour_target = nullptr;
    return true;
}

bool materialName(Reader& r, Cursor3ds& c) {
    if (r.current_material) r.current_material->name = c.str();
    return true;
}

// Runs before the colour sub-chunks and only picks where they write: 0 is ambient, 1 diffuse,
// anything else specular. With several colour sub-chunks in one block the last complete one stays.
template <int Which>
bool colourTarget(Reader& r, Cursor3ds&) {
    Material* m = r.current_material;
    r.colour_target = !m ? nullptr : Which == 0 ? m->ambient : Which == 1 ? m->diffuse : m->specular;
    return true;
}

bool rgbFloat(Reader& r, Cursor3ds& c) {
    // Braced initializers are evaluated left to right, so the reads follow the file's order. If
    // one of them runs past the end, ok() is false and the old colour stays.
    float const rgb[3] = {c.f32(), c.f32(), c.f32()};
    if (r.colour_target && c.ok())
        for (int i = 0; i < 3; ++i) r.colour_target[i] = rgb[i];
    return true;
}

bool rgbByte(Reader& r, Cursor3ds& c) {
    // Bytes 0 to 255 map to 0 to 1, so 51 becomes 0.2.
    float const rgb[3] = {c.u1() / 255.0f, c.u1() / 255.0f, c.u1() / 255.0f};
    if (r.colour_target && c.ok())
        for (int i = 0; i < 3; ++i) r.colour_target[i] = rgb[i];
    return true;
}

// The percentage sub-chunk's header is passed over.
int percentage(Cursor3ds& c) {
    // Two bytes of id and four of length come before the value, a two-byte whole number. Past the
    // end the value is 0 and ok() turns false, which both callers check before they store
    // anything.
    c.u16();
    c.u32();
    return c.u16();
}

bool shininess(Reader& r, Cursor3ds& c) {
    int const p = percentage(c);
    // Percent to OpenGL's shininess range of 0 to 128: 25 becomes 32.
    if (r.current_material && c.ok()) r.current_material->shininess = p * 128.0f / 100.0f;
    return true;
}

bool transparency(Reader& r, Cursor3ds& c) {
    int const p = percentage(c);
    // The file gives transparency, the material keeps opacity: 25 percent becomes 0.75.
    if (r.current_material && c.ok()) r.current_material->alpha = 1.0f - p / 100.0f;
    return true;
}

bool doubleSided(Reader& r, Cursor3ds&) {
    if (r.current_material) r.current_material->two_sided = true;
    return true;
}

bool mapName(Reader& r, Cursor3ds& c) {
    std::string name = c.str();
    // The inner cast is needed because tolower is undefined for negative values other than EOF,
    // and a plain char above 127 may be negative.
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (r.current_material) r.current_material->map_name = name;
    return true;
}

bool mapOptions(Reader& r, Cursor3ds& c) {
    std::uint16_t const options = c.u16();
    // Bit 0x10 turns repeating off in both directions at once; texture() then clamps.
    if (r.current_material && c.ok()) r.current_material->wrap_u = r.current_material->wrap_v = !(options & 0x10);
    return true;
}

bool objectBlock(Reader& r, Cursor3ds& c) {
    // Kept for the meshes inside this block, whose render nodes take it as their name.
    r.obj_name = c.str();
    return true;
}

bool vertexList(Reader& r, Cursor3ds& c) {
    unsigned const n = c.u16();
    // The arrays get the announced size, at most 65535, before a point is read. A list cut short
    // ends the loop early and leaves that size as it is. The normals get their values in
    // finishMesh.
    r.vertices = new NyxVertexArray3f(static_cast<int>(n));
    r.mesh->vertex_array_ = r.vertices.get();
    r.mesh->normal_array_ = new NyxNormalArray3f(static_cast<int>(n));
    for (unsigned i = 0; i < n && c.remaining() >= 12; ++i) {
        float const x = c.f32(), y = c.f32(), z = c.f32();
        r.vertices->setPoint(static_cast<int>(i), x, y, z);
        // Large coordinates are only reported; the point is kept.
        if (std::fabs(x) > 1000 || std::fabs(y) > 1000 || std::fabs(z) > 1000)
            Kbx::logWarning() << "Nyx3dsIO: " << x << " " << y << " " << z << Kbx::endl;
    }
    return true;
}

bool mapList(Reader& r, Cursor3ds& c) {
    unsigned const n = c.u16();
    // Not handed to the mesh yet, because the count can differ from the vertex count; finishMesh
    // evens them out.
    r.texcoords = new NyxTexCoordArray2f(static_cast<int>(n));
    for (unsigned i = 0; i < n && c.remaining() >= 8; ++i) {
        float const u = c.f32(), v = c.f32();
        r.texcoords->setPoint3d(static_cast<int>(i), AmxPoint3d(u, v, 0));
    }
    return true;
}

// Notes only that such a chunk exists; faceMaterials reads it in the main walk.
bool noteFaceMaterials(Reader& r, Cursor3ds&) {
    r.facemat_found = true;
    return true;
}

// Tables for the look-ahead walks of triMesh and faceList, listing just what must be known before
// the main walk goes on.
Chunk const TriMeshDataChunks[] = {{0x4110, nullptr, vertexList}, {0x4140, nullptr, mapList}, {0, nullptr, nullptr}};
Chunk const FaceListDataChunks[] = {{0x4130, nullptr, noteFaceMaterials}, {0, nullptr, nullptr}};

bool triMesh(Reader& r, Cursor3ds& c) {
    // The reader has room for one mesh at a time, so the one before is completed first.
    r.finishMesh();
    r.mesh = new NyxVertexArrayGroup(r.scene);
    // Vertices and coordinates first, wherever they stand in the mesh.
    Cursor3ds ahead = c;
    // Because ahead is a copy, c stays at the first sub-chunk and the main walk passes over the
    // same bytes again for the faces. By then addLeaf has the vertices it needs to check the
    // corners.
    return r.walk(TriMeshDataChunks, ahead);
}

bool faceList(Reader& r, Cursor3ds& c) {
    unsigned const n = c.u16();
    r.faces.clear();
    // A face takes 8 bytes, three corners and the flags, and only whole faces are kept.
    for (unsigned i = 0; i < n && c.remaining() >= 8; ++i) {
        for (int k = 0; k < 3; ++k) r.faces.push_back(c.u16());
        c.u16();  // flags
    }
    r.facemat_found = false;
    // Looks ahead on a copy. Faces with material chunks are left to faceMaterials in the main
    // walk; without such a chunk the whole list goes to the first material read.
    Cursor3ds ahead = c;
    if (!r.walk(FaceListDataChunks, ahead)) return false;
    if (!r.facemat_found) {
        std::vector<std::uint16_t> all(r.faces.size() / 3);
        for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint16_t>(i);
        // No material before the faces: a default one, so the faces stay.
        r.addLeaf(r.materials.empty() ? r.fallback : *r.materials.front(), all);
    }
    return true;
}

bool faceMaterials(Reader& r, Cursor3ds& c) {
    std::string const name = c.str();
    Material const* material = nullptr;
    // The first material of that name wins, and it must have been read before this mesh.
    for (auto const& m : r.materials)
        if (m->name == name) {
            material = m.get();
            break;
        }
    if (!material) {
        std::fprintf(stderr, "ssgLoad3ds: Undefined reference to material \"%s\" found.\n", name.c_str());
        // This ends the whole import, but parts already added to the current mesh are still
        // completed by load().
        return false;
    }
    unsigned const count = c.u16();
    std::vector<std::uint16_t> numbers;
    // These are numbers of faces in the latest list; addLeaf checks them against its length.
    for (unsigned i = 0; i < count && c.remaining() >= 2; ++i) numbers.push_back(c.u16());
    r.addLeaf(*material, numbers);
    return true;
}

// Tables of the main walk, written from the innermost outwards because each can only name tables
// defined before it.
Chunk const MaterialColourChunks[] = {
    {0x0010, nullptr, rgbFloat}, {0x0011, nullptr, rgbByte}, {0x0012, nullptr, rgbByte}, {0, nullptr, nullptr}};
Chunk const TextureChunks[] = {{0xA300, nullptr, mapName}, {0xA351, nullptr, mapOptions}, {0, nullptr, nullptr}};
Chunk const MaterialChunks[] = {{0xA000, nullptr, materialName},
                                {0xA010, MaterialColourChunks, colourTarget<0>},
                                {0xA020, MaterialColourChunks, colourTarget<1>},
                                {0xA030, MaterialColourChunks, colourTarget<2>},
                                {0xA041, nullptr, shininess},
                                {0xA050, nullptr, transparency},
                                {0xA200, TextureChunks, nullptr},
                                {0xA081, nullptr, doubleSided},
                                {0, nullptr, nullptr}};
Chunk const FaceListChunks[] = {{0x4130, nullptr, faceMaterials}, {0, nullptr, nullptr}};
Chunk const TriMeshChunks[] = {{0x4120, FaceListChunks, faceList}, {0, nullptr, nullptr}};
Chunk const ObjBlockChunks[] = {{0x4100, TriMeshChunks, triMesh}, {0, nullptr, nullptr}};
Chunk const ObjMeshChunks[] = {
    {0xAFFF, MaterialChunks, materialStart}, {0x4000, ObjBlockChunks, objectBlock}, {0, nullptr, nullptr}};
Chunk const MainChunks[] = {{0x3D3D, ObjMeshChunks, nullptr}, {0, nullptr, nullptr}};
// The one root id that is known; a file without it gives an empty group.
Chunk const TopChunk[] = {{0x4D4D, MainChunks, nullptr}, {0, nullptr, nullptr}};

// Makes one render node for the given faces in one material. The triangles wait in parts until
// finishMesh, since making normals can split vertices and so change the indices.
void Reader::addLeaf(Material const& m, std::vector<std::uint16_t> const& face_numbers) {
    if (face_numbers.empty() || !mesh) return;
    KbxRef<NyxIndexRender> node = new NyxIndexRender(scene);
    node->state_ = state(m);
    node->name_ = obj_name;
    mesh->addChild(node.get());
    std::vector<std::uint32_t> triangles;
    size_t const count = vertices ? static_cast<size_t>(vertices->getSize()) : 0;
    size_t const face_count = faces.size() / 3;
    for (std::uint16_t f : face_numbers) {
        if (f >= face_count) {
            Kbx::logWarning() << "Nyx3dsIO: Face number out of bounds: " << f << Kbx::endl;
            continue;
        }
        std::uint16_t const a = faces[3u * f], b = faces[3u * f + 1], c = faces[3u * f + 2];
        if (a >= count || b >= count || c >= count) {
            // Left out: the vertex it names does not exist.
            Kbx::logWarning() << "Nyx3dsIO: Index out of bounds: " << a << " " << b << " " << c << Kbx::endl;
            continue;
        }
        triangles.insert(triangles.end(), {a, b, c});
        // state() turns face culling on, so a two-sided face is added again with its winding
        // turned: 1, 2, 3 is followed by 1, 3, 2.
        if (m.two_sided) triangles.insert(triangles.end(), {a, c, b});
    }
    // Stored even when every triangle was refused, which is how finishMesh can tell a mesh with
    // faces but no vertices.
    parts.emplace_back(node, std::move(triangles));
}

// Completes the current mesh and clears the reader for the next one. With no mesh open it adds
// nothing, so the call at the first mesh is harmless. A mesh without parts is dropped without a
// message.
void Reader::finishMesh() {
    if (mesh && !parts.empty() && vertices) {
        // Coordinates as many as vertices, so that split vertices copy theirs.
        if (texcoords && texcoords->getSize() != vertices->getSize()) {
            // With 100 vertices, 80 coordinates are all copied and the last 20 entries stay as
            // constructed; of 120 coordinates the last 20 are dropped.
            KbxRef<NyxTexCoordArray2f> fitted = new NyxTexCoordArray2f(vertices->getSize());
            for (int i = 0; i < std::min(texcoords->getSize(), vertices->getSize()); ++i)
                fitted->setPoint3d(i, texcoords->getPoint3d(i));
            texcoords = fitted;
        }
        if (texcoords) {
            if (mesh->texcoord_arrays_.empty()) mesh->texcoord_arrays_.resize(1);
            mesh->texcoord_arrays_[0] = texcoords.get();
        }
        NyxNormalGen gen;
        gen.vertex_array_ = mesh->vertex_array_;
        gen.normal_array_ = mesh->normal_array_;
        gen.texcoord_arrays_ = {texcoords.get()};
        for (size_t i = 0; i < parts.size(); ++i) {
            // The part number goes in with the triangles and fetches that part's new indices
            // below, so both loops must count alike.
            NyxIndexArray32 ia(GL_TRIANGLES);
            for (std::uint32_t v : parts[i].second) ia.append(v);
            gen.addTriangles(ia, static_cast<int>(i));
        }
        gen.calcNormals(Nyx::crease_angle);
        // Measured after calcNormals, which can add vertices: a mesh read with 60000 may grow past
        // 65536, the most that 16-bit indices can number.
        bool const wide = vertices->getSize() > 65536;
        for (size_t i = 0; i < parts.size(); ++i) {
            KbxRef<NyxIndexArray> out;
            if (wide)
                out = new NyxIndexArray32(GL_TRIANGLES);
            else
                out = new NyxIndexArray16(GL_TRIANGLES);
            gen.getIndexArray(*out, static_cast<int>(i));
            parts[i].first->addIndexArray(out.get());
        }
        top->addChild(mesh.get());
    } else if (mesh && !parts.empty()) {
        Kbx::logWarning() << "Nyx3dsIO: mesh of " << obj_name << " without vertices left out" << Kbx::endl;
    }
    parts.clear();
    vertices = nullptr;
    texcoords = nullptr;
    mesh = nullptr;
    faces.clear();
}

// Null when the map name has no file part; state() then keeps the material's plain colours.
KbxRef<NyxTexture2D> Reader::texture(Material const& m) {
    // The file names a path on the author's machine: only its last part is
    // looked for, in the texture directory.
    std::string const bare = NyxTexture2D::bareFileName(m.map_name);
    if (bare.empty()) {
        Kbx::logWarning() << "Nyx3dsIO: texture map \"" << m.map_name << "\" names no file" << Kbx::endl;
        return nullptr;
    }
    KbxRef<NyxTexture2D> t = NyxTexture2D::forFile(tex_dir + "/" + bare, NyxImage::RGBA_32, manager);
    // Shared texture, maybe drawn meanwhile: parameters go through its lock.
    t->setWrap(m.wrap_u ? GL_REPEAT : GL_CLAMP, m.wrap_v ? GL_REPEAT : GL_CLAMP);
    return t;
}

// Builds the draw state of one material; its four colours all carry the material's alpha.
KbxRef<NyxState> Reader::state(Material const& m) {
    KbxRef<NyxState> s = new NyxState;
    s->setNewAmbient(GL_FRONT_AND_BACK, {m.ambient[0], m.ambient[1], m.ambient[2], m.alpha});
    s->setNewDiffuse(GL_FRONT_AND_BACK, {m.diffuse[0], m.diffuse[1], m.diffuse[2], m.alpha});
    KbxRef<NyxSpecular> specular = new NyxSpecular;
    specular->setColor(GL_FRONT_AND_BACK, {m.specular[0], m.specular[1], m.specular[2], m.alpha});
    s->addAttribute(specular.get());
    KbxRef<NyxEmission> emission = new NyxEmission;
    emission->setColor(GL_FRONT_AND_BACK, {m.emission[0], m.emission[1], m.emission[2], m.alpha});
    s->addAttribute(emission.get());
    KbxRef<NyxShininess> shine = new NyxShininess;
    shine->faces_ = NyxMaterialAttribute::both_faces;
    shine->front_ = shine->back_ = m.shininess;
    s->addAttribute(shine.get());
    for (std::uint32_t cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_CULL_FACE}) s->enable(cap);
    // 2 percent transparency gives alpha 0.98 and blends; an alpha of 0.99 or more is drawn as
    // opaque.
    if (m.alpha < 0.99f) {
        s->enable(GL_BLEND);
        s->addAttribute(NyxBlendFunc::alpha_blend_.get());
    } else {
        s->disable(GL_BLEND);
    }
    if (!m.map_name.empty()) {
        if (KbxRef<NyxTexture2D> t = texture(m)) {
            s->enableTexture(GL_TEXTURE_2D, 0);
            s->setTexture(t.get(), 0);
            // With a texture bound, white replaces the material's diffuse and ambient colours,
            // alpha included. This has to follow the calls above that set the material's own.
            s->setNewDiffuse(GL_FRONT_AND_BACK, {1, 1, 1, 1});
            s->setNewAmbient(GL_FRONT_AND_BACK, {1, 1, 1, 1});
        }
    }
    return s;
}

}  // namespace

// Null means only that the file could not be read. An empty or damaged one still gives a group,
// with the meshes completed so far or none.
KbxRef<NyxGroup> Nyx3dsIO::load(NyxScene* scene, char const* path, char const* texture_path,
                                NyxTextureManager* manager) {
    std::vector<std::uint8_t> data;
    if (!path || !NyxByteCursor::readFile(path, data)) {
        std::fprintf(stderr, "Nyx3dsIO: Failed to open '%s' for reading", path ? path : "(null)");
        return nullptr;
    }
    Reader r;
    r.scene = scene;
    r.tex_dir = texture_path ? texture_path : ".";
    // Without one of its own, the model's textures go to the scene's manager.
    r.manager = manager ? manager : scene ? &scene->texture_manager_ : nullptr;
    r.top = new NyxGroup(scene);
    // This cursor and those cut from it point into data, which must outlive the walk.
    Cursor3ds c(data.data(), data.size());
    // Whatever was built before damage stays in the result.
    r.walk(TopChunk, c);
    // The last mesh has no successor to complete it.
    r.finishMesh();
    return r.top;
}

bool Nyx3dsIO::save(NyxGroup const*, char const*, char const*) { return false; }
