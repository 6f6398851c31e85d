// The model generator: its primitives are closed and face outwards, and the
// demo models load back with the named moving parts the aircraft visuals
// look for, each turning the way its control asks.

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "NyxAircraftParts.h"
#include "NyxDemoModels.h"
#include "NyxLinearControl.h"
#include "NyxMeshBuilder.h"
#include "NyxModelIO.h"
#include "NyxScene.h"
#include "TestSupport.h"

namespace {

using V = AmxVector3d;
constexpr double pi = std::numbers::pi;

struct MeshCheck {
    double volume = 0;       // signed: positive when the faces turn outwards
    int open_edges = 0;      // edges not met exactly once in each direction
    int bad_normals = 0;     // stored normals that are not the face's
};

// Every triangle of the mesh, its edges matched by their rounded corners.
MeshCheck check(NyxVertexArrayGroup const& mesh) {
    MeshCheck c;
    using P = std::tuple<long, long, long>;
    auto key = [](V const& p) {
        return P(std::lround(p.x * 1e5), std::lround(p.y * 1e5), std::lround(p.z * 1e5));
    };
    std::map<std::pair<P, P>, int> edges;
    for (auto const& child : mesh.getChildren()) {
        auto const* part = dynamic_cast<NyxIndexRender const*>(child.get());
        if (!part) continue;
        for (auto const& array : part->getIndexArrays())
            for (int i = 0; i + 2 < array->getSize(); i += 3) {
                V p[3];
                for (int k = 0; k < 3; ++k) {
                    AmxPoint3d const q = mesh.vertex_array_->getPoint3d(array->getIndex(i + k));
                    p[k] = V(q.x, q.y, q.z);
                }
                c.volume += p[0].dot(p[1].cross(p[2])) / 6;
                V face = (p[1] - p[0]).cross(p[2] - p[0]);
                face.normalize();
                if (mesh.normal_array_->getVector3d(array->getIndex(i)).dot(face) < 0.999) ++c.bad_normals;
                for (int k = 0; k < 3; ++k) ++edges[{key(p[k]), key(p[(k + 1) % 3])}];
            }
    }
    for (auto const& [edge, n] : edges) {
        auto const back = edges.find({edge.second, edge.first});
        if (n != 1 || back == edges.end() || back->second != 1) ++c.open_edges;
    }
    return c;
}

TEST(NyxMeshBuilderTest, ClosedPrimitivesFaceOutwardsWithTheirVolume) {
    NyxScene scene;
    struct Case {
        char const* what;
        void (*build)(NyxMeshBuilder&);
        double volume, tolerance;
    };
    double const r = 0.5, h = 2;
    Case const cases[] = {
        {"box", [](NyxMeshBuilder& b) { b.box(V(-1, 2, 0), V(1, 3, 4)); }, 8, 1e-9},
        {"tube along y", [](NyxMeshBuilder& b) { b.tube(V(1, -1, 0), V(1, 1, 0), 0.5, 0.5, 64); }, pi * r * r * h,
         0.01},
        // A cone: the frustum with a tip of radius 0.
        {"cone", [](NyxMeshBuilder& b) { b.tube(V(0, 0, 3), V(0, 0, 1), 0.5, 0, 64); }, pi * r * r * h / 3, 0.01},
        {"ellipsoid", [](NyxMeshBuilder& b) { b.ellipsoid(V(1, 1, 1), V(2, 1, 0.5), 64, 32); },
         4.0 / 3 * pi * 2 * 1 * 0.5, 0.01},
        {"body of revolution", [](NyxMeshBuilder& b) { b.revolve({{0, 0}, {1, 0.5}, {3, 0.5}}, 2, 64); },
         pi * r * r * 2 + pi * r * r / 3, 0.01},
        {"capped body", [](NyxMeshBuilder& b) { b.revolve({{-1, 0.5}, {1, 0.5}}, 0, 64); }, pi * r * r * h, 0.01},
        // Lens section: 2 * (trapezoids of the half-thickness profile).
        {"right wing panel", [](NyxMeshBuilder& b) { b.wingPanel(V(0, 1, 0), V(0, 3, -0.2), 1, 1, 0.2); },
         2 * 0.1 * (0.1 * 0.35 + 0.2 * 0.85 + 0.3 * 0.85 + 0.4 * 0.35) * std::hypot(2, 0.2), 0.01},
        {"left fin", [](NyxMeshBuilder& b) { b.wingPanel(V(0, -1, 0), V(0, -1, -2), 1, 1, 0.2); },
         2 * 0.1 * (0.1 * 0.35 + 0.2 * 0.85 + 0.3 * 0.85 + 0.4 * 0.35) * 2, 0.01},
        // Diamond section: chord times half the thickness.
        {"coarse wing panel",
         [](NyxMeshBuilder& b) {
             b.wingPanel(V(0, 1, 0), V(0, 3, -0.2), 1, 1, 0.2, NyxMeshBuilder::Section::diamond);
         },
         0.1 * std::hypot(2, 0.2), 1e-6},
    };
    for (Case const& c : cases) {
        NyxMeshBuilder b(&scene);
        c.build(b);
        KbxRef<NyxVertexArrayGroup> mesh = b.finish(c.what);
        MeshCheck const m = check(*mesh);
        EXPECT_EQ(m.open_edges, 0) << c.what;
        EXPECT_EQ(m.bad_normals, 0) << c.what;
        EXPECT_NEAR(m.volume, c.volume, c.volume * c.tolerance) << c.what;
    }
}

// Where the control's matrix takes a point at its normalised value.
V moved(NyxLinearControl& control, double value, V const& p) {
    control.setNormValue(value);
    float const* m = control.getTransMatrix().m_;
    return V(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
             m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

TEST(NyxDemoModelsTest, FilesLoadBackWithTheirMovingParts) {
    vttest::TempDir tmp;
    NyxScene scene;
    std::map<std::string, KbxRef<NyxGroup>> back;
    for (auto const& file : NyxDemoModels::files()) {
        std::string const path = tmp.file(file.name);
        std::unique_ptr<NyxModelIO> io = NyxModelIO::create(path.c_str());
        ASSERT_TRUE(io) << file.name;
        ASSERT_TRUE(io->save(file.make(&scene).get(), path.c_str(), nullptr)) << file.name;
        back[file.name] = NyxModelIO::create(path.c_str())->load(&scene, path.c_str(), nullptr, nullptr);
        ASSERT_TRUE(back[file.name]) << file.name;
        back[file.name]->recalcBSphere();
    }
    // Sizes: a 15 m wing, a winch truck, parachutes a few metres long.
    EXPECT_NEAR(back["glider.nyx"]->bs_radius_, 8, 0.6);
    EXPECT_NEAR(back["skylaunch.nyx"]->bs_radius_, 3.5, 1);
    EXPECT_NEAR(back["winch_parachute_open.nyx"]->bs_radius_, 2.5, 0.7);

    // Every mesh of every model faces outwards (its primitives may touch,
    // so edges are not matched here).
    for (auto const& [name, root] : back) {
        std::vector<KbxRef<NyxNode>> meshes;
        root->findType(NyxVertexArrayGroup::Type(), meshes);
        ASSERT_FALSE(meshes.empty()) << name;
        for (auto const& mesh : meshes) {
            MeshCheck const m = check(static_cast<NyxVertexArrayGroup&>(*mesh));
            EXPECT_EQ(m.bad_normals, 0) << name << " " << mesh->name_;
            // Two-sided surfaces have no inside.
            if (name == "winch_parachute_open.nyx" || mesh->name_ == "canopy inside") continue;
            EXPECT_GT(m.volume, 0) << name << " " << mesh->name_;
        }
    }

    // Each control at its maximum moves a point of its surface the way the
    // control asks: (1 + a) / 2 and friends.
    struct Move {
        char const* model;
        char const* node;
        V point;      // a point of the moving part
        V direction;  // where the maximum takes it
    };
    Move const moves[] = {
        {"glider.nyx", "aileron control left", V(-0.95, -6, -0.6), V(0, 0, 1)},
        {"glider.nyx", "aileron control right", V(-0.95, 6, -0.6), V(0, 0, -1)},
        {"glider.nyx", "elevator control", V(-4.95, 0.5, -1.2), V(0, 0, -1)},
        {"glider.nyx", "rudder control", V(-4.95, 0, -0.6), V(0, 1, 0)},
        {"glider.nyx", "airbrake control", V(-0.5, 2, -0.35), V(0, 0, -1)},
        {"glider.nyx", "flaps control left", V(-0.9, -2.5, -0.43), V(0, 0, 1)},
        {"glider.nyx", "flaps control right", V(-0.9, 2.5, -0.43), V(0, 0, 1)},
        {"glider.nyx", "canopy control", V(0.0, 0, -0.5), V(0, 0, -1)},
        {"glider_cockpit.nyx", "stick_elevator", V(0.45, 0, -0.5), V(-1, 0, 0)},
        {"glider_cockpit.nyx", "stick_aileron", V(0.45, 0, -0.5), V(0, 1, 0)},
        {"glider_cockpit.nyx", "canopy control", V(0.3, 0, -0.85), V(0, 0, -1)},
        {"glider.nyx", "MainWheel gear control", V(-0.1, 0, 0.61), V(0, 0, -1)},  // up
        {"glider.nyx", "susp_MainWheel", V(-0.1, 0, 0.61), V(0, 0, -1)},
        {"tug.nyx", "steer_TailWheel", V(-5.2, 0, 0.45), V(0, 1, 0)},
    };
    for (Move const& m : moves) {
        auto* control = dynamic_cast<NyxLinearControl*>(back[m.model]->findNode(m.node));
        ASSERT_TRUE(control) << m.node;
        double const lo = moved(*control, 0.5, m.point).dot(m.direction);
        double const hi = moved(*control, 1, m.point).dot(m.direction);
        EXPECT_GT(hi - lo, 0.02) << m.node;
    }
    // The other names the visuals look up.
    EXPECT_TRUE(dynamic_cast<NyxGroup*>(back["glider_cockpit.nyx"]->findNode("instrument panel root")));
    EXPECT_TRUE(back["glider_cockpit.nyx"]->findNode("canopy inside"));
    struct Named {
        char const* model;
        char const* text;
        size_t count;
    };
    // Once each: the glider's far level adds none.
    for (Named const& n : {Named{"glider.nyx", "registration_fuselage", 2}, Named{"glider.nyx", "comp_tail", 2},
                           Named{"glider.nyx", "gear control", 1}, Named{"glider.nyx", "aileron control", 2},
                           Named{"glider.nyx", "flaps control", 2}, Named{"glider.nyx", "elevator control", 1},
                           Named{"glider.nyx", "rudder control", 1}, Named{"glider.nyx", "airbrake control", 1},
                           Named{"glider.nyx", "canopy control", 1}, Named{"tug.nyx", "registration_fuselage", 2},
                           Named{"tug.nyx", "roll_", 3}, Named{"tug.nyx", "susp_", 3}, Named{"tug.nyx", "steer_", 1},
                           Named{"tug.nyx", "prop_stopped", 1}, Named{"tug.nyx", "prop_moving", 1}}) {
        std::vector<KbxRef<NyxNode>> found;
        back[n.model]->findNodeSubstr(n.text, found);
        EXPECT_EQ(found.size(), n.count) << n.model << " " << n.text;
    }
}

// A text panel reads upright from its front: s along the first side, t
// along the second, on a closed slab with a state for the texture.
TEST(NyxAircraftPartsTest, PanelsMapTheirFrontFaceOntoTheWholeTexture) {
    NyxScene scene;
    KbxRef<NyxVertexArrayGroup> p =
        NyxAircraftParts::panel(&scene, "registration_fuselage left", V(-0.5, -0.36, 0.22), V(-1.2, 0, 0), V(0, 0, -0.5));
    ASSERT_TRUE(p->state_);
    ASSERT_EQ(p->texcoord_arrays_.size(), 1u);
    MeshCheck const m = check(*p);
    EXPECT_EQ(m.open_edges, 0);
    EXPECT_EQ(m.bad_normals, 0);
    EXPECT_NEAR(m.volume, 1.2 * 0.5 * 0.01, 1e-6);
    // The front face's corners: origin (0, 0), along u (1, 0), far corner (1, 1).
    struct Corner {
        V at;
        double s, t;
    };
    for (Corner const& c : {Corner{V(-0.5, -0.36, 0.22), 0, 0}, Corner{V(-1.7, -0.36, 0.22), 1, 0},
                            Corner{V(-1.7, -0.36, -0.28), 1, 1}}) {
        bool seen = false;
        for (int i = 0; i < p->vertex_array_->getSize(); ++i) {
            AmxPoint3d const q = p->vertex_array_->getPoint3d(i);
            if ((V(q.x, q.y, q.z) - c.at).length() > 1e-5 || p->normal_array_->getVector3d(i).y > -0.99) continue;
            AmxPoint3d const st = p->texcoord_arrays_[0]->getPoint3d(i);
            EXPECT_NEAR(st.x, c.s, 1e-6);
            EXPECT_NEAR(st.y, c.t, 1e-6);
            seen = true;
        }
        EXPECT_TRUE(seen) << c.at.x << " " << c.at.z;
    }
}

}  // namespace
