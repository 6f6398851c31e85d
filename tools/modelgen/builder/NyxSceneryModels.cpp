#include "NyxSceneryModels.h"

#include <GL/gl.h>

#include <cmath>

#include "NyxMaterialAttribute.h"
#include "NyxMeshBuilder.h"
#include "NyxState.h"
#include "NyxWindsock.h"
#include "TzxDemoLayout.h"

namespace {

using V = AmxVector3d;

NyxColor4f const asphalt{0.29f, 0.29f, 0.3f, 1};
NyxColor4f const paint{0.93f, 0.93f, 0.91f, 1};
NyxColor4f const window{0.12f, 0.14f, 0.17f, 1};

KbxRef<NyxGroup> root(NyxScene* scene, char const* name) {
    KbxRef<NyxGroup> g = new NyxGroup(scene);
    g->name_ = name;
    g->state_ = new NyxState;
    g->state_->enable(GL_LIGHTING);
    g->state_->enable(GL_CULL_FACE);
    return g;
}

// A flat rectangle facing up at height z (negative: above the ground).
void flat(NyxMeshBuilder& b, double x0, double x1, double y0, double y1, double z) {
    V const below(0.5 * (x0 + x1), 0.5 * (y0 + y1), z + 10.0);
    b.triangle(V(x0, y0, z), V(x1, y0, z), V(x1, y1, z), below);
    b.triangle(V(x0, y0, z), V(x1, y1, z), V(x0, y1, z), below);
}

// A quad of four corners in order, facing away from inside.
void quad(NyxMeshBuilder& b, V const& p0, V const& p1, V const& p2, V const& p3, V const& inside) {
    b.triangle(p0, p1, p2, inside);
    b.triangle(p0, p2, p3, inside);
}

// A window or door given as the thin box it fills before a wall: only its
// outer face, facing away from inside. The box's other faces lie in the
// wall or are a few centimetres deep, under a pixel from any distance the
// scenery is seen from, and cost five times the triangles.
void pane(NyxMeshBuilder& b, V const& lo, V const& hi, V const& inside) {
    V const size = hi - lo;
    int const thin = size.x <= size.y && size.x <= size.z ? 0 : size.y <= size.z ? 1 : 2;
    auto coord = [](V const& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
    // The face farther from inside.
    double const at = std::abs(coord(lo, thin) - coord(inside, thin)) > std::abs(coord(hi, thin) - coord(inside, thin))
                          ? coord(lo, thin)
                          : coord(hi, thin);
    auto corner = [&](double u, double v) {
        double c[3];
        int const a = (thin + 1) % 3, d = (thin + 2) % 3;
        c[thin] = at;
        c[a] = u ? coord(hi, a) : coord(lo, a);
        c[d] = v ? coord(hi, d) : coord(lo, d);
        return V(c[0], c[1], c[2]);
    };
    b.triangle(corner(0, 0), corner(1, 0), corner(1, 1), inside);
    b.triangle(corner(0, 0), corner(1, 1), corner(0, 1), inside);
}

// Walls from z = footing (below the ground) up to the eaves, a gable roof
// along x with its ridge at z = -ridge, overhanging by o.
void gableHouse(NyxMeshBuilder& b, double L, double W, double eaves, double ridge, NyxColor4f const& wall,
                NyxColor4f const& roof, double footing, double o) {
    double const x = L / 2, y = W / 2;
    b.part("walls", wall);
    b.box(V(-x, -y, -eaves), V(x, y, footing));
    V const inside(0, 0, -0.5 * (eaves + ridge));
    // The gable ends.
    for (double s : {-1.0, 1.0}) b.triangle(V(s * x, -y, -eaves), V(s * x, y, -eaves), V(s * x, 0, -ridge), inside);
    b.part("roof", roof);
    double const drop = (ridge - eaves) * o / y;
    for (double s : {-1.0, 1.0}) {
        V const e0(-x - o, s * (y + o), -eaves + drop), e1(x + o, s * (y + o), -eaves + drop);
        V const r0(-x - o, 0, -ridge), r1(x + o, 0, -ridge);
        quad(b, e0, e1, r1, r0, inside);
        // Its underside, seen from below the eaves.
        quad(b, e0, r0, r1, e1, V(0, 0, -ridge - 10.0));
    }
}

// Windows along both long walls and the gable ends, two floors when the
// walls are high enough.
void windows(NyxMeshBuilder& b, double L, double W, double eaves) {
    b.part("windows", window);
    int const floors = eaves > 6.0 ? 2 : 1;
    for (int f = 0; f < floors; ++f) {
        double const z0 = -1.0 - 2.8 * f, z1 = z0 - 1.4;
        V const inside(0, 0, 0.5 * (z0 + z1));
        for (double xc = -L / 2 + 2.5; xc <= L / 2 - 2.0; xc += 3.5)
            for (double s : {-1.0, 1.0})
                pane(b, V(xc - 0.6, s * W / 2 - 0.05, z1), V(xc + 0.6, s * W / 2 + 0.05, z0), inside);
        for (double s : {-1.0, 1.0}) pane(b, V(s * L / 2 - 0.05, -0.7, z1), V(s * L / 2 + 0.05, 0.7, z0), inside);
    }
}

}  // namespace

KbxRef<NyxGroup> NyxSceneryModels::runway(NyxScene* scene) {
    KbxRef<NyxGroup> r = root(scene, "runway");
    NyxMeshBuilder b(scene);
    double const L = TzxDemoLayout::runway_length / 2, W = TzxDemoLayout::runway_width / 2;
    // Just above the ground, so that the ground does not show through it
    // close up; the tile textures paint the same below for far away.
    b.part("asphalt", asphalt);
    for (double x = -L; x < L; x += 100.0) flat(b, x, x + 100.0, -W, W, -0.04);
    b.part("markings", paint);
    for (auto const& m : TzxDemoLayout::runwayMarkings()) flat(b, m.x0, m.x1, m.y0, m.y1, -0.08);
    r->addChild(b.finish("runway").get());
    return r;
}

KbxRef<NyxGroup> NyxSceneryModels::hangar(NyxScene* scene) {
    using namespace TzxDemoLayout;
    KbxRef<NyxGroup> r = root(scene, "hangar");
    NyxMeshBuilder b(scene);
    gableHouse(b, hangar_length, hangar_depth, hangar_eaves, hangar_ridge, {0.72f, 0.74f, 0.77f, 1},
               {0.56f, 0.58f, 0.62f, 1}, 0.5, 0.6);
    // The doors, almost the whole front, and a small door at the back.
    b.part("doors", {0.42f, 0.45f, 0.5f, 1});
    double const y = hangar_depth / 2;
    b.box(V(-hangar_length / 2 + 2.0, y, -6.0), V(hangar_length / 2 - 2.0, y + 0.15, 0.0));
    b.box(V(-1.0, -y - 0.1, -2.2), V(1.0, -y, 0.0));
    b.part("door rails", {0.2f, 0.2f, 0.22f, 1});
    for (double x = -hangar_length / 2 + 2.0; x <= hangar_length / 2 - 2.0 + 1e-6; x += (hangar_length - 4.0) / 4)
        b.box(V(x - 0.1, y + 0.15, -6.0), V(x + 0.1, y + 0.25, 0.0));
    r->addChild(b.finish("hangar").get());
    return r;
}

KbxRef<NyxGroup> NyxSceneryModels::house(NyxScene* scene, int type) {
    using namespace TzxDemoLayout;
    HouseType const& t = house_types[type];
    NyxColor4f const wall{t.wall[0], t.wall[1], t.wall[2], 1}, roof{t.roof[0], t.roof[1], t.roof[2], 1};
    KbxRef<NyxGroup> r = root(scene, t.file);
    NyxMeshBuilder b(scene);
    gableHouse(b, t.length, t.width, t.eaves, t.ridge, wall, roof, 1.5, 0.5);
    if (type == church) {
        // The tower at the -x end, with its spire.
        double const x1 = -t.length / 2, x0 = x1 - church_tower, s = church_tower / 2;
        b.part("tower", wall);
        b.box(V(x0, -s, -church_tower_height), V(x1, s, 1.5));
        b.part("spire", roof);
        V const top((x0 + x1) / 2, 0, -church_tower_height - church_spire);
        V const c[4] = {V(x0, -s, -church_tower_height), V(x1, -s, -church_tower_height),
                        V(x1, s, -church_tower_height), V(x0, s, -church_tower_height)};
        V const inside((x0 + x1) / 2, 0, -church_tower_height - 1.0);
        for (int i = 0; i < 4; ++i) b.triangle(c[i], c[(i + 1) % 4], top, inside);
        b.part("windows", window);
        for (double xc = -t.length / 2 + 3.0; xc <= t.length / 2 - 3.0; xc += 4.0)
            for (double sd : {-1.0, 1.0})
                pane(b, V(xc - 0.5, sd * t.width / 2 - 0.05, -6.5), V(xc + 0.5, sd * t.width / 2 + 0.05, -2.0),
                     V(0, 0, -4.0));
        b.part("clock", {0.15f, 0.15f, 0.15f, 1});
        for (double sd : {-1.0, 1.0})
            pane(b, V(x0 + 1.8, sd * s - 0.05, -church_tower_height + 4.0),
                 V(x1 - 1.8, sd * s + 0.05, -church_tower_height + 1.6), V((x0 + x1) / 2, 0, -church_tower_height));
    } else if (type == 3) {
        // A barn's wide door on each long side.
        b.part("barn doors", {0.3f, 0.2f, 0.13f, 1});
        for (double sd : {-1.0, 1.0})
            pane(b, V(-2.5, sd * t.width / 2 - 0.05, -4.0), V(2.5, sd * t.width / 2 + 0.05, 0.0), V(0, 0, -2.0));
    } else {
        windows(b, t.length, t.width, t.eaves);
        b.part("door", {0.35f, 0.22f, 0.14f, 1});
        pane(b, V(-0.6, t.width / 2 - 0.05, -2.1), V(0.6, t.width / 2 + 0.06, 0.0), V(0, 0, -1.0));
    }
    r->addChild(b.finish(t.file).get());
    return r;
}

void NyxSceneryModels::skyLit(NyxNode* node) {
    if (!node) return;
    if (NyxState* state = node->state_.get()) {
        if (auto const* d = dynamic_cast<NyxDiffuse const*>(state->getAttribute(NyxDiffuse::Type()))) {
            KbxRef<NyxAmbient> ambient = new NyxAmbient;
            ambient->faces_ = d->faces_;
            ambient->front_ = d->front_;
            ambient->back_ = d->back_;
            state->addAttribute(ambient.get());
        }
    }
    if (auto* group = dynamic_cast<NyxGroup*>(node))
        for (auto const& child : group->getChildren()) skyLit(child.get());
}

namespace {

template <KbxRef<NyxGroup> (*make)(NyxScene*)>
KbxRef<NyxGroup> lit(NyxScene* scene) {
    KbxRef<NyxGroup> g = make(scene);
    NyxSceneryModels::skyLit(g.get());
    return g;
}

template <int type>
KbxRef<NyxGroup> houseOf(NyxScene* scene) {
    return NyxSceneryModels::house(scene, type);
}

}  // namespace

std::vector<NyxDemoModels::File> const& NyxSceneryModels::files() {
    static_assert(TzxDemoLayout::house_type_count == 5, "one maker per house type");
    static std::vector<NyxDemoModels::File> const list = {
        {"runway.nyx", lit<runway>},
        {"hangar.nyx", lit<hangar>},
        {"glider.nyx", lit<NyxDemoModels::gliderExterior>},
        {"windsock.nyx", lit<NyxWindsock::windsock>},
        {TzxDemoLayout::house_types[0].file, lit<houseOf<0>>},
        {TzxDemoLayout::house_types[1].file, lit<houseOf<1>>},
        {TzxDemoLayout::house_types[2].file, lit<houseOf<2>>},
        {TzxDemoLayout::house_types[3].file, lit<houseOf<3>>},
        {TzxDemoLayout::house_types[4].file, lit<houseOf<4>>},
    };
    return list;
}
