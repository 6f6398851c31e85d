/*
 * Turns simple shapes into triangles, which all end in add: it appends three corners with a flat
 * normal to the mesh's arrays and their indices to the current part. Closed shapes reach it
 * through triangle, which picks the winding from a point inside the body, and thin ones through
 * twoSided. The mesh, the current part and the triangle count are shared state that lasts from
 * start to finish. Callers open a part, draw into it, and take the mesh with finish, after which
 * the builder is empty again.
 */
#include "NyxMeshBuilder.h"

#include <GL/gl.h>

#include <cmath>
#include <numbers>

#include "NyxBlendFunc.h"
#include "NyxMaterialAttribute.h"

namespace {

using V = AmxVector3d;

constexpr double pi = std::numbers::pi;

// Two unit vectors across a direction.
void across(V const& d, V& u, V& w) {
    // The cross product with a parallel axis would vanish, so y replaces x once d, a unit vector,
    // is within about 26 degrees of the x axis.
    V const ref = std::abs(d.x) < 0.9 ? V(1, 0, 0) : V(0, 1, 0);
    u = d.cross(ref).normalize();
    w = d.cross(u).normalize();
}

}  // namespace

NyxMeshBuilder::NyxMeshBuilder(NyxScene* scene) : scene_(scene) { start(); }

void NyxMeshBuilder::start() {
    // New objects are made rather than old ones emptied, because a finished mesh still uses its
    // arrays. The count restarts too, so triangles() has to be read before finish.
    mesh_ = new NyxVertexArrayGroup(scene_);
    mesh_->vertex_array_ = new NyxVertexArray3f;
    mesh_->normal_array_ = new NyxNormalArray3f;
    part_ = nullptr;
    indices_ = nullptr;
    triangles_ = 0;
}

KbxRef<NyxLODGroup> NyxMeshBuilder::levels(NyxScene* scene, std::string const& name, NyxNode* near, NyxNode* far,
                                           double far_pixel) {
    KbxRef<NyxLODGroup> lod = new NyxLODGroup(scene);
    lod->name_ = name;
    lod->addChild(near);
    lod->addChild(far);
    // Index 1 means the child added second, so near has to be added before far.
    lod->setTolerance(1, far_pixel);
    return lod;
}

KbxRef<NyxState> NyxMeshBuilder::material(NyxColor4f const& color) {
    KbxRef<NyxState> state = new NyxState;
    KbxRef<NyxDiffuse> diffuse = new NyxDiffuse;
    diffuse->setColor(GL_FRONT_AND_BACK, color);
    KbxRef<NyxAmbient> ambient = new NyxAmbient;
    ambient->setColor(GL_FRONT_AND_BACK, {color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a});
    state->addAttribute(diffuse.get());
    state->addAttribute(ambient.get());
    state->enable(GL_LIGHTING);
    return state;
}

void NyxMeshBuilder::part(std::string const& name, NyxColor4f const& color) {
    // A repeated name is not merged with the earlier part; it makes another child, drawing from
    // the same vertex arrays.
    part_ = new NyxIndexRender(scene_);
    part_->name_ = name;
    indices_ = new NyxIndexArray32(GL_TRIANGLES);
    part_->addIndexArray(indices_.get());
    KbxRef<NyxState> state = material(color);
    if (color.a < 1) {
        state->enable(GL_BLEND);
        state->addAttribute(NyxBlendFunc::alpha_blend_.get());
    }
    part_->state_ = state;
    mesh_->addChild(part_.get());
}

void NyxMeshBuilder::add(V const& a, V const& b, V const& c) {
    // Without an open part there is no index array to write to, so a light grey one is opened.
    if (!part_) part("part", {0.8f, 0.8f, 0.8f, 1});
    V n = (b - a).cross(c - a);
    // Degenerate corners (a cone's tip) give no face.
    if (!(n.length() > 1e-12)) return;
    n.normalize();
    for (V const* p : {&a, &b, &c}) {
        // The size before appending is the new corner's index. Points and normals are added in
        // pairs, so one index serves both arrays.
        indices_->addIndex(mesh_->vertex_array_->getSize());
        mesh_->vertex_array_->addPoint3d(AmxPoint3d(p->x, p->y, p->z));
        mesh_->normal_array_->addVector3d(n);
    }
    ++triangles_;
}

void NyxMeshBuilder::triangle(V const& a, V const& b, V const& c, V const& inside) {
    V const n = (b - a).cross(c - a);
    V const centroid = (a + b + c) / 3.0;
    // With corners (0,0,0), (1,0,0), (0,1,0) and inside (0,0,1), the normal is +z but the way out
    // is -z; the product is -1 and two corners are swapped. A point in the triangle's own plane
    // gives 0 and keeps the order as passed.
    if (n.dot(centroid - inside) >= 0)
        add(a, b, c);
    else
        add(a, c, b);
}

void NyxMeshBuilder::twoSided(V const& a, V const& b, V const& c) {
    add(a, b, c);
    add(a, c, b);
}

void NyxMeshBuilder::box(V const& lo, V const& hi) {
    V const mid = (lo + hi) / 2.0;
    // Corner 5 is binary 101: high x, low y, high z. Each face lists its corners in order round
    // the edge, so f[0] to f[2] is the diagonal its two triangles share.
    auto corner = [&](int i) { return V(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z); };
    // The six faces as corner numbers (bit 0 x, bit 1 y, bit 2 z).
    static int const faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (auto const& f : faces) {
        triangle(corner(f[0]), corner(f[1]), corner(f[2]), mid);
        triangle(corner(f[0]), corner(f[2]), corner(f[3]), mid);
    }
}

void NyxMeshBuilder::tube(V const& a, V const& b, double ra, double rb, int segments, bool close_a, bool close_b) {
    // The ends must differ, as this vector is normalized to give the tube's direction.
    V const axis = b - a;
    V d = axis;
    d.normalize();
    V u, w;
    across(d, u, w);
    auto ring = [&](V const& c, double r, int i) {
        double const t = 2 * pi * i / segments;
        return c + (u * std::cos(t) + w * std::sin(t)) * r;
    };
    V const mid = (a + b) / 2.0;
    for (int i = 0; i < segments; ++i) {
        V const a0 = ring(a, ra, i), a1 = ring(a, ra, i + 1), b0 = ring(b, rb, i), b1 = ring(b, rb, i + 1);
        // The side's inside point: on the axis, level with the facet.
        triangle(a0, a1, b1, mid);
        triangle(a0, b1, b0, mid);
        // An end of radius 0 needs no cap, and the side triangles that collapse there are dropped
        // by add.
        if (close_a && ra > 0) triangle(a, a0, a1, mid);
        if (close_b && rb > 0) triangle(b, b0, b1, mid);
    }
}

void NyxMeshBuilder::ellipsoid(V const& c, V const& r, int slices, int stacks) {
    auto at = [&](int i, int j) {
        // The poles lie on the z axis, where one triangle of each pair collapses and is dropped: 8
        // slices and 4 stacks leave 48 triangles, not 64.
        double const th = pi * j / stacks, ph = 2 * pi * i / slices;
        return V(c.x + r.x * std::sin(th) * std::cos(ph), c.y + r.y * std::sin(th) * std::sin(ph),
                 c.z + r.z * std::cos(th));
    };
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1), c);
            triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1), c);
        }
}

void NyxMeshBuilder::revolve(std::vector<std::pair<double, double>> const& profile, double z, int segments) {
    if (profile.size() < 2) return;
    auto at = [&](std::size_t k, int i) {
        double const t = 2 * pi * i / segments, r = profile[k].second;
        return V(profile[k].first, r * std::cos(t), z + r * std::sin(t));
    };
    for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
        // Each strip has its own inside point on the axis; a single centre could fall on the wrong
        // side of a facet where the profile is waisted.
        V const inside((profile[k].first + profile[k + 1].first) / 2, 0, z);
        for (int i = 0; i < segments; ++i) {
            triangle(at(k, i), at(k, i + 1), at(k + 1, i + 1), inside);
            triangle(at(k, i), at(k + 1, i + 1), at(k + 1, i), inside);
        }
    }
    for (std::size_t k : {std::size_t(0), profile.size() - 1}) {
        if (profile[k].second <= 0) continue;
        V const end(profile[k].first, 0, z);
        V const inside((profile.front().first + profile.back().first) / 2, 0, z);
        for (int i = 0; i < segments; ++i) triangle(end, at(k, i), at(k, i + 1), inside);
    }
}

void NyxMeshBuilder::wingPanel(V const& root_le, V const& tip_le, double root_chord, double tip_chord,
                               double thickness, Section shape) {
    // Thickness across span and chord: "up" (-z) for a right wing panel.
    V const span = tip_le - root_le;
    // A span along +y gives (0, 0, -1), and a fin's span along -z gives (0, -1, 0). Sweep does not
    // tilt the result, but a span parallel to x has no thickness direction.
    V thick = span.cross(V(1, 0, 0));
    thick.normalize();
    // Section points from the leading edge over the upper surface to the
    // trailing edge and back under the lower one.
    static double const lens_xs[] = {0, 0.1, 0.3, 0.6, 1}, lens_hs[] = {0, 0.7, 1, 0.7, 0};
    static double const diamond_xs[] = {0, 0.3, 1}, diamond_hs[] = {0, 1, 0};
    bool const lens = shape == Section::lens;
    double const* xs = lens ? lens_xs : diamond_xs;
    double const* hs = lens ? lens_hs : diamond_hs;
    int const n = lens ? 5 : 3;
    auto section = [&](V const& le, double chord) {
        std::vector<V> pts;
        // Heights are fractions of half the thickness: chord 1 and ratio 0.12 reach 0.06 either
        // side. The lower pass skips both edges, already in the list, so a lens has 8 points and a
        // diamond 4.
        for (int i = 0; i < n; ++i) pts.push_back(le + V(-xs[i] * chord, 0, 0) + thick * (hs[i] * thickness * chord / 2));
        for (int i = n - 2; i > 0; --i) pts.push_back(le + V(-xs[i] * chord, 0, 0) - thick * (hs[i] * thickness * chord / 2));
        return pts;
    };
    std::vector<V> const r = section(root_le, root_chord), t = section(tip_le, tip_chord);
    std::size_t const m = r.size();
    for (std::size_t i = 0; i < m; ++i) {
        std::size_t const k = (i + 1) % m;
        // Inside: the chord plane (the section's plane of symmetry) level
        // with the facet.
        V const centroid = (r[i] + r[k] + t[i] + t[k]) / 4.0;
        V const inside = centroid - thick * thick.dot(centroid - root_le);
        triangle(r[i], r[k], t[k], inside);
        triangle(r[i], t[k], t[i], inside);
    }
    // End caps: fans from mid-chord, facing away from the other end.
    for (std::vector<V> const* s : {&r, &t}) {
        // The upper points come first, so index n - 1 is the trailing edge.
        V const c = ((*s)[0] + (*s)[n - 1]) / 2.0;
        V const inside = s == &r ? c + span * 0.5 : c - span * 0.5;
        for (std::size_t i = 0; i < m; ++i) triangle(c, (*s)[i], (*s)[(i + 1) % m], inside);
    }
}

void NyxMeshBuilder::dome(V const& center, V const& apex, double open_angle, int slices, int stacks) {
    V d = apex - center;
    double const radius = d.length();
    d.normalize();
    V u, w;
    across(d, u, w);
    auto at = [&](int i, int j) {
        // Angle 0 is the apex and pi / 2 would give a half sphere; the rim is left open.
        double const th = open_angle * j / stacks, ph = 2 * pi * i / slices;
        return center + d * (radius * std::cos(th)) + (u * std::cos(ph) + w * std::sin(ph)) * (radius * std::sin(th));
    };
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            twoSided(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            twoSided(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
}

KbxRef<NyxVertexArrayGroup> NyxMeshBuilder::finish(std::string const& name) {
    // This reference keeps the mesh alive when start replaces mesh_.
    KbxRef<NyxVertexArrayGroup> mesh = mesh_;
    mesh->name_ = name;
    start();
    return mesh;
}
