/*
 * Builds a scene group from a LightWave object that NyxLwoObject has read. The layers go into one
 * vertex array held by the top group, and each surface gets a render node with indices, below an
 * opaque or a transparent group. load() fills member tables of clips, surfaces and texture maps,
 * from which the calc methods give vertices their texture coordinates. New vertices are appended,
 * so earlier numbers stay valid. Coordinates must be in place before the normals are made, because
 * giving them can add vertices and renumber triangle corners.
 */
#include "NyxLightWaveIO.h"

#include <GL/gl.h>

#include <cmath>
#include <limits>
#include <set>

#include "Amx.h"
#include "KbxLogger.h"
#include "NyxBlendFunc.h"
#include "NyxLwoObject.h"
#include "NyxMaterialAttribute.h"
#include "NyxNormalGen.h"
#include "NyxScene.h"
#include "NyxShininess.h"
#include "NyxTextureEnv.h"
#include "NyxTextureManager.h"
#include "NyxVertexArrayGroup.h"

namespace {

// Marks a vertex that has no texture coordinate yet; makeTexCoords writes it and assignTexCoord
// replaces it.
constexpr float unassigned = std::numeric_limits<float>::max();

// Both values must exceed 9999, so a coordinate that is large on one axis alone still counts as
// assigned.
bool isUnassigned(AmxPoint2f const& p) { return p.x > 9999 && p.y > 9999; }

// Index arrays stay 16-bit while the mesh allows it.
KbxRef<NyxIndexArray> triangleArray(int vertex_count) {
    // 65536 vertices are numbered 0 to 65535, which still fits 16 bits. The count has to be taken
    // after the normals are made, since that can add vertices.
    if (vertex_count <= 65536) return new NyxIndexArray16(GL_TRIANGLES);
    return new NyxIndexArray32(GL_TRIANGLES);
}

void setBoth(NyxMaterialAttribute* a, NyxColor4f const& c, NyxState& state) {
    a->setColor(GL_FRONT_AND_BACK, c);
    state.addAttribute(a);
}

KbxRef<NyxState> surfaceState(NyxLwoSurface const& s) {
    double const r = s.color[0], g = s.color[1], b = s.color[2];
    double const d = s.diffuse, l = s.luminosity;
    float const alpha = 1.0f - s.transparency;
    float shininess = s.glossiness * 128.0f;
    // Kept from 1 to 128, the largest exponent OpenGL takes: glossiness 0.5 gives 64 and 0 gives
    // 1.
    shininess = shininess < 1 ? 1 : std::min(shininess, 128.0f);
    KbxRef<NyxState> state = new NyxState;
    auto f = [](double v) { return static_cast<float>(v); };
    setBoth(new NyxAmbient, {f(r * d), f(g * d), f(b * d), f(alpha * d)}, *state);
    // OpenGL takes the alpha of a lit vertex from the diffuse material colour, so here alpha is
    // not scaled by the diffuse strength.
    setBoth(new NyxDiffuse, {f(r * d), f(g * d), f(b * d), alpha}, *state);
    float const specular = s.specularity;
    setBoth(new NyxSpecular, {specular, specular, specular, 1}, *state);
    setBoth(new NyxEmission, {f(r * l), f(g * l), f(b * l), 1}, *state);
    KbxRef<NyxShininess> shine = new NyxShininess;
    shine->faces_ = NyxMaterialAttribute::both_faces;
    shine->front_ = shine->back_ = shininess;
    state->addAttribute(shine.get());
    return state;
}

// 1 repeats and 3 clamps; other values clamp too, with a warning.
std::uint32_t wrapMode(int lwo_wrap, char const* which) {
    if (lwo_wrap == 1) return GL_REPEAT;
    if (lwo_wrap != 3)
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "NyxLightWaveIO: Unsupported or invalid texture wrap (%s = %d)", which,
                           lwo_wrap);
    return GL_CLAMP;
}

}  // namespace

// Null when there is no path or the object cannot be read. The stages depend on their order:
// surfaces must be in the table before polygons are sorted into them, and each surface's triangles
// must be complete before its texture coordinates are worked out.
KbxRef<NyxGroup> NyxLightWaveIO::load(NyxScene* scene, char const* path, char const* texture_path,
                                      NyxTextureManager* manager) {
    NyxLwoObject object;
    if (!path || !object.read(path)) return nullptr;
    // Without one of its own, the model's textures go to the scene's manager.
    if (!manager && scene) manager = &scene->texture_manager_;

    KbxRef<NyxVertexArrayGroup> top = new NyxVertexArrayGroup(scene);
    top->state_ = new NyxState;
    for (std::uint32_t cap : {GL_LIGHTING, GL_CULL_FACE, GL_DEPTH_TEST}) top->state_->enable(cap);
    KbxRef<NyxGroup> opaque = new NyxGroup(scene);
    opaque->name_ = "Default Group";
    KbxRef<NyxGroup> transparent = new NyxGroup(scene);
    transparent->name_ = "Transparent Group";
    // Blending is set once on the group instead of on the state of each transparent surface.
    transparent->state_ = new NyxState;
    transparent->state_->enable(GL_BLEND);
    transparent->state_->addAttribute(NyxBlendFunc::alpha_blend_.get());
    top->addChild(opaque.get());
    top->addChild(transparent.get());

    // Clips to textures, shared by file name through the manager.
    for (NyxLwoClip const& clip : object.clips) {
        // A skipped clip leaves no texture, which the surface loop further down reports when a
        // surface refers to it.
        if (clip.type != NyxLwoObject::id("STIL")) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "NyxLwoIO: Only still images are supported as textures!");
            continue;
        }
        // The file names a path on the author's machine: only its last part
        // is looked for, in the texture directory.
        std::string const bare = NyxTexture2D::bareFileName(clip.still_path);
        if (bare.empty()) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "NyxLightWaveIO: clip %d names no file", clip.index);
            continue;
        }
        // Without a texture path the bare file name is used as it is.
        std::string const name = texture_path ? std::string(texture_path) + "/" + bare : bare;
        KbxRef<NyxTexture2D> texture = NyxTexture2D::forFile(name, NyxImage::RGBA_32, manager);
        texture->setMinFilter(GL_LINEAR_MIPMAP_LINEAR);
        clip_textures_[clip.index] = texture;
    }

    // Surfaces to render nodes.
    for (size_t j = 0; j < object.surfaces.size(); ++j) {
        NyxLwoSurface const& s = object.surfaces[j];
        KbxRef<NyxIndexRender> node = new NyxIndexRender(scene);
        node->name_ = s.name;
        // Surfaces of the same name share one entry: the later node and number replace the earlier
        // ones, and the polygons of both end up in that node.
        Surface& entry = surfaces_[s.name];
        entry.node = node;
        entry.number = static_cast<int>(j);
        node->state_ = surfaceState(s);
        node->push_state_ = false;
        // Even a transparency of 0.01 puts a surface in the blended group; only one so small that
        // the subtraction rounds back to 1 counts as opaque.
        if (1.0f - s.transparency < 1.0f) {
            transparent->addChild(node.get());
            node->render_last_ = true;
        } else {
            opaque->addChild(node.get());
        }
    }

    // Points, texture maps and polygons, all layers into one vertex array.
    vertices_ = new NyxVertexArray3f;
    // Maps a vertex to the copies made of it in the loop below, for merging their normals at the
    // end.
    std::map<std::uint32_t, std::vector<std::uint32_t>> duplicates;
    // The table entry of each surface number, looked up once.
    std::vector<Surface*> by_number(object.surfaces.size(), nullptr);
    for (NyxLwoLayer& layer : object.layers) {
        // Points and corners count from 0 in each layer, and base turns them into numbers of the
        // common array: with 10 vertices already there, point 3 becomes vertex 13.
        std::uint32_t const base = static_cast<std::uint32_t>(vertices_->getSize());
        // LightWave's z axis runs opposite to OpenGL's, so z is negated here, and
        // calcPlanarTexCoords allows for it.
        for (AmxPoint3f const& p : layer.points) vertices_->addPoint3d(AmxPoint3d(p.x, p.y, -p.z));
        for (NyxLwoVMap const& m : layer.vmaps) {
            if (m.type != NyxLwoObject::id("TXUV") || m.dimension < 2) continue;
            // Maps of one name fill one entry, also across layers. The set holds the vertices that
            // already have a coordinate in that entry.
            VMap& vmap = texture_maps_[m.name];
            std::set<std::uint32_t> held(vmap.vertices.begin(), vmap.vertices.end());
            for (size_t i = 0; i < m.size(); ++i) {
                std::uint32_t const p = m.points[i];
                std::uint32_t k = base + p;
                if (held.count(k)) {
                    // A second coordinate for the point: a copy carries it.
                    std::uint32_t const n = static_cast<std::uint32_t>(vertices_->getSize());
                    vertices_->addPoint3d(vertices_->getPoint3d(static_cast<int>(k)));
                    // A value for a single polygon moves just that polygon's corner to the copy,
                    // while its neighbours keep the old vertex. Corners stay relative to the
                    // layer: with base 100, copy 250 is stored as 150.
                    if (m.per_polygon)
                        for (std::uint32_t& corner : layer.polygons[m.polygons[i]].corners)
                            if (corner == p) corner = n - base;
                    duplicates[k].push_back(n);
                    k = n;
                }
                held.insert(k);
                vmap.vertices.push_back(k);
                // Each entry has dimension values, of which the first two are used: with dimension
                // 3, entry 2 starts at value 6.
                float const* uv = &m.values[i * static_cast<size_t>(m.dimension)];
                vmap.coords.emplace_back(uv[0], uv[1]);
            }
        }
        for (NyxLwoPolygon const& poly : layer.polygons) {
            std::string const& name = object.surfaces[static_cast<size_t>(poly.surface)].name;
            Surface*& entry = by_number[static_cast<size_t>(poly.surface)];
            if (!entry) entry = &surfaces_[name];
            if (entry->number < 0) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxLightWaveIO: couldn't find surface for \"%s\"", name.c_str());
                continue;
            }
            // A fan, appended last index first: LightWave's polygons wind the
            // other way.
            std::vector<std::uint32_t> const& c = poly.corners;
            size_t const m = c.size();
            NyxIndexArray32& out = *entry->triangles;
            if (m >= 3) {
                // Corners 0 to 3 give the triangles 3, 2, 0 and 2, 1, 0. Stopping at 2 keeps i - 1
                // from reaching corner 0, which every triangle already has.
                for (size_t i = m - 1; i >= 2; --i) {
                    out.append(c[i] + base);
                    out.append(c[i - 1] + base);
                    out.append(c[0] + base);
                }
            } else if (m >= 1) {
                // Points and lines become triangles without area, so the array stays in threes:
                // two corners give 0, 1, 0.
                out.append(c[0] + base);
                out.append(c[m - 1] + base);
                out.append(c[0] + base);
            }
        }
    }

    // The first colour layer of each surface, when it is an image map.
    for (NyxLwoSurface const& s : object.surfaces) {
        Surface& entry = surfaces_[s.name];
        NyxTextureUnit* unit = entry.node->state_->getTextureUnit(0);
        if (!s.has_color_texture || s.color_texture.type != NyxLwoObject::id("IMAP")) {
            unit->disable(GL_TEXTURE_2D);
            continue;
        }
        NyxLwoTexture const& layer = s.color_texture;
        KbxRef<NyxTexture2D> const texture = clip_textures_[layer.clip_index];
        if (!texture) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR,
                               "NyxLightWaveIO: Warning: Couldn't find texture for surface \"%s\" (clip idx = %d)",
                               s.name.c_str(), layer.clip_index);
            continue;
        }
        unit->enable(GL_TEXTURE_2D);
        unit->texture_ = texture.get();
        // The texture multiplies the lit colour, so the colours from surfaceState still count.
        unit->environment_ = new NyxTextureEnv(GL_MODULATE);
        texture->setWrap(wrapMode(layer.wrap_w, "horizontal"), wrapMode(layer.wrap_h, "vertical"));
        // May append vertices and point corners at them, so it has to come before the normals.
        calcTexCoords(*entry.triangles, layer);
    }

    // Normals; vertices split at creases are appended, so numbers hold.
    NyxNormalGen gen;
    gen.vertex_array_ = vertices_.get();
    // texcoords_ is still null when no surface needed coordinates, and the generator then gets
    // none.
    if (texcoords_) gen.texcoord_arrays_ = {texcoords_.get()};
    // The surface number given with the triangles is the key for fetching the surface's new
    // indices in the next loop.
    for (auto const& [name, entry] : surfaces_) gen.addTriangles(*entry.triangles, entry.number);
    gen.calcNormals(Nyx::crease_angle);
    for (auto const& [name, entry] : surfaces_) {
        if (!entry.node) continue;
        KbxRef<NyxIndexArray> array = triangleArray(vertices_->getSize());
        gen.getIndexArray(*array, entry.number);
        entry.node->addIndexArray(array.get());
    }
    top->vertex_array_ = gen.vertex_array_;
    top->normal_array_ = gen.normal_array_;
    if (top->texcoord_arrays_.empty()) top->texcoord_arrays_.resize(1);
    top->texcoord_arrays_[0] = gen.texcoord_arrays_.empty() ? nullptr : gen.texcoord_arrays_[0];

    // A point and its copies for second coordinates lie at one place: their
    // normals merge where they agree.
    if (NyxNormalArray* normals = top->normal_array_.get()) {
        double const crease = Nyx::crease_angle * Amx::deg_to_rad;
        // Each copy is compared with the running mean and blended in when it lies within the
        // crease angle; the vertex and its chosen copies then share the result. For example, (0,
        // 0, 1) and (0.6, 0, 0.8) are about 37 degrees apart and, if merged, give about (0.32, 0,
        // 0.95).
        for (auto const& [k, copies] : duplicates) {
            AmxVector3d sum = normals->getVector3d(static_cast<int>(k));
            std::vector<std::uint32_t> chosen;
            for (std::uint32_t n : copies) {
                AmxVector3d const v = normals->getVector3d(static_cast<int>(n));
                double const dot = v.x * sum.x + v.y * sum.y + v.z * sum.z;
                double const angle = std::acos(dot / (std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) *
                                                      std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z)));
                // The negated test also leaves a copy out when the angle is NaN, as a zero-length
                // normal makes it through 0 / 0.
                if (!(crease > std::fabs(angle))) continue;
                AmxVector3d s(sum.x + v.x, sum.y + v.y, sum.z + v.z);
                double const len = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
                // Scaled back to unit length after each copy, so a later copy weighs as much as
                // all earlier ones together.
                sum = AmxVector3d(s.x / len, s.y / len, s.z / len);
                chosen.push_back(n);
            }
            normals->setVector3d(static_cast<int>(k), sum);
            for (std::uint32_t n : chosen) normals->setVector3d(static_cast<int>(n), sum);
        }
    }
    return top;
}

// Gives vertex k the coordinate and returns the vertex that now has it: k itself when it was
// unassigned or holds nearly the same value, otherwise a new copy at the same place. The caller
// must put a changed number into its triangles.
std::uint32_t NyxLightWaveIO::assignTexCoord(std::uint32_t k, float u, float v) {
    AmxPoint3d const old = texcoords_->getPoint3d(static_cast<int>(k));
    AmxPoint2f const held(static_cast<float>(old.x), static_cast<float>(old.y));
    if (isUnassigned(held)) {
        texcoords_->setPoint3d(static_cast<int>(k), AmxPoint3d(u, v, 0));
        return k;
    }
    float const du = u - held.x, dv = v - held.y;
    float const d2 = du * du + dv * dv;
    // The limit applies to the squared distance, so it means 0.001: beside a held u of 0.5, 0.5005
    // shares the vertex and 0.502 gets a copy.
    if (static_cast<double>(d2) <= 1e-6) return k;
    // Both arrays grow together, because one vertex number indexes both.
    vertices_->addPoint3d(vertices_->getPoint3d(static_cast<int>(k)));
    texcoords_->addPoint3d(AmxPoint3d(u, v, 0));
    return static_cast<std::uint32_t>(vertices_->getSize() - 1);
}

// Projection 0 computes coordinates from positions and 5 takes them from a stored map; any other
// is reported and assigns nothing.
bool NyxLightWaveIO::calcTexCoords(NyxIndexArray32& triangles, NyxLwoTexture const& layer) {
    if (layer.projection == 0) return calcPlanarTexCoords(triangles, layer);
    if (layer.projection == 5) return calcUVTexCoords(triangles, layer);
    Kbx::log.logPrintf(Kbx::LOG_WARNING, "NyxLightWaveIO: unsupported texture projection!");
    return false;
}

namespace {

void makeTexCoords(KbxRef<NyxTexCoordArray2f>& texcoords, int n) {
    // Made for the first surface that needs it, with one marker per vertex. Later calls can leave
    // it alone, since assignTexCoord keeps it as long as the vertex array.
    if (texcoords) return;
    texcoords = new NyxTexCoordArray2f;
    for (int i = 0; i < n; ++i) texcoords->addPoint3d(AmxPoint3d(unassigned, unassigned, 0));
}

}  // namespace

bool NyxLightWaveIO::calcPlanarTexCoords(NyxIndexArray32& triangles, NyxLwoTexture const& layer) {
    if (layer.axis < 0 || layer.axis > 2) return false;
    makeTexCoords(texcoords_, vertices_->getSize());
    float const rx = 1.0f / layer.size.x, ry = 1.0f / layer.size.y, rz = 1.0f / layer.size.z;
    double const cx = layer.center.x, cy = layer.center.y, cz = layer.center.z;
    for (int i = 0; i < triangles.getSize(); ++i) {
        std::uint32_t const k = static_cast<std::uint32_t>(triangles.getIndex(i));
        AmxPoint3d const p = vertices_->getPoint3d(static_cast<int>(k));
        double u, v;
        // The picture is laid across the chosen axis, with its middle (0.5, 0.5) at the layer's
        // centre and one layer size covering a range of 1.
        switch (layer.axis) {
        case 0:
            // Stored z is the negative of the file's, so -(p.z + cz) is the file's z minus the
            // centre: file z 3, centre 1 and size 4 give 2 / 4 + 0.5 = 1.
            u = -(p.z + cz) * rz + 0.5, v = (p.y - cy) * ry + 0.5;
            break;
        case 1:
            u = (p.x - cx) * rx + 0.5, v = -(p.z + cz) * rz + 0.5;
            break;
        default:
            u = (p.x - cx) * rx + 0.5, v = (p.y - cy) * ry + 0.5;
            break;
        }
        std::uint32_t const w = assignTexCoord(k, static_cast<float>(u), static_cast<float>(v));
        // The vertex already held a different coordinate and keeps it; this corner moves to the
        // copy.
        if (w != k) triangles.setIndex(i, static_cast<int>(w));
    }
    return true;
}

bool NyxLightWaveIO::calcUVTexCoords(NyxIndexArray32& triangles, NyxLwoTexture const& layer) {
    makeTexCoords(texcoords_, vertices_->getSize());
    // A name that no layer supplied gives an empty entry, and then no coordinate is assigned.
    VMap& vmap = texture_maps_[layer.vmap_name];
    // Goes through the map's entries rather than the triangles, so vertices outside this surface
    // get their coordinates as well.
    for (size_t e = 0; e < vmap.vertices.size(); ++e) {
        std::uint32_t const k = vmap.vertices[e];
        std::uint32_t const w = assignTexCoord(k, vmap.coords[e].x, vmap.coords[e].y);
        if (w == k) continue;
        // The entry follows its coordinate, so vertices[e] still names the vertex that holds
        // coords[e].
        vmap.vertices[e] = w;
        // This surface's triangles move to the copy; others keep the vertex.
        for (int i = 0; i < triangles.getSize(); ++i)
            if (static_cast<std::uint32_t>(triangles.getIndex(i)) == k) triangles.setIndex(i, static_cast<int>(w));
    }
    return true;
}
