/*
 * Builds node trees for aircraft parts in axes with x forward, y right and z down, so up is -z.
 * Wheels and the propeller are meshes hung under named motion nodes, each given an axis and a
 * range and then set to a rest position. Painted slabs are instead filled vertex by vertex, with
 * texture coordinates for each face. The tow plane gathers these pieces beside a fixed airframe,
 * under one root that turns on lighting and culling.
 */
#include "NyxAircraftParts.h"

#include <GL/gl.h>

#include <numbers>

#include "NyxBlendFunc.h"
#include "NyxIndexRender.h"
#include "NyxLinearControl.h"
#include "NyxMaterialAttribute.h"
#include "NyxMeshBuilder.h"
#include "NyxNormalArray.h"
#include "NyxPalette.h"
#include "NyxTexCoordArray.h"
#include "NyxVertexArray.h"

namespace {

using V = AmxVector3d;
using namespace NyxPalette;
constexpr double pi = std::numbers::pi;

NyxColor4f const cream{0.93f, 0.88f, 0.7f, 1};
NyxColor4f const blue{0.1f, 0.2f, 0.6f, 1};
NyxColor4f const blur{0.2f, 0.2f, 0.2f, 0.25f};

// The axis may have any length but zero: it is scaled to unit length here, so only its direction
// counts. The range is in radians for ROTATION and metres for TRANSLATION. Callers add the child
// and set the position themselves.
KbxRef<NyxLinearControl> control(NyxScene* scene, std::string const& name, int motion, V const& pivot,
                                 V const& axis, double min, double max) {
    KbxRef<NyxLinearControl> c = new NyxLinearControl(scene, motion);
    c->name_ = name;
    V a = axis;
    a.normalize();
    float const p[3] = {float(pivot.x), float(pivot.y), float(pivot.z)}, d[3] = {float(a.x), float(a.y), float(a.z)};
    for (int i = 0; i < 3; ++i) c->pivot_[i] = p[i], c->axis_[i] = d[i];
    c->min_ = min, c->max_ = max;
    return c;
}

}  // namespace

KbxRef<NyxVertexArrayGroup> NyxAircraftParts::panel(NyxScene* scene, std::string const& name, V const& origin,
                                                    V const& u, V const& v) {
    KbxRef<NyxVertexArrayGroup> mesh = new NyxVertexArrayGroup(scene);
    mesh->name_ = name;
    mesh->state_ = new NyxState;
    auto* vertices = new NyxVertexArray3f;
    auto* normals = new NyxNormalArray3f;
    auto* texcoords = new NyxTexCoordArray2f;
    mesh->vertex_array_ = vertices;
    mesh->normal_array_ = normals;
    mesh->texcoord_arrays_.assign(1, KbxRef<NyxTexCoordArray>(texcoords));
    KbxRef<NyxIndexRender> part = new NyxIndexRender(scene);
    part->name_ = "panel face";  // not matched by the panel's name
    part->state_ = NyxMeshBuilder::material({1, 1, 1, 1});
    auto* indices = new NyxIndexArray32(GL_TRIANGLES);
    part->addIndexArray(indices);
    mesh->addChild(part.get());

    // u and v must be non-zero and not parallel, or the face has no normal. With n at unit length
    // the slab is 1 cm thick whatever its size, and it grows backwards, so the front stays on the
    // given rectangle.
    V n = u.cross(v);
    n.normalize();
    V const depth = n * -0.01;
    // Corner k of the slab: (s, t) across the face, front (d 0) or back (d 1).
    auto corner = [&](int s, int t, int d) { return origin + u * s + v * t + depth * d; };
    // Corners must go anticlockwise seen from outside: the normal then points outwards and the
    // quad survives back-face culling. Quads share no vertices, since each has its own flat
    // normal.
    auto quad = [&](V const& a, V const& b, V const& c, V const& e, double sa, double ta, double sc, double tc) {
        V face = (b - a).cross(c - a);
        face.normalize();
        V const p[4] = {a, b, c, e};
        double const st[4][2] = {{sa, ta}, {sc, ta}, {sc, tc}, {sa, tc}};
        int const base = vertices->getSize();
        for (int k = 0; k < 4; ++k) {
            vertices->addPoint3d(AmxPoint3d(p[k].x, p[k].y, p[k].z));
            normals->addVector3d(face);
            texcoords->addPoint3d(AmxPoint3d(st[k][0], st[k][1], 0));
        }
        for (int k : {0, 1, 2, 0, 2, 3}) indices->addIndex(base + k);
    };
    quad(corner(0, 0, 0), corner(1, 0, 0), corner(1, 1, 0), corner(0, 1, 0), 0, 0, 1, 1);  // front
    // s runs from 1 to 0, so each back corner has the coordinates of the front corner it lies
    // behind, and text reads mirrored from this side.
    quad(corner(1, 0, 1), corner(0, 0, 1), corner(0, 1, 1), corner(1, 1, 1), 1, 0, 0, 1);  // back
    quad(corner(0, 0, 1), corner(1, 0, 1), corner(1, 0, 0), corner(0, 0, 0), 0, 0, 1, 0);  // edges
    quad(corner(0, 1, 0), corner(1, 1, 0), corner(1, 1, 1), corner(0, 1, 1), 0, 1, 1, 1);
    quad(corner(0, 0, 1), corner(0, 0, 0), corner(0, 1, 0), corner(0, 1, 1), 0, 0, 0, 1);
    quad(corner(1, 0, 0), corner(1, 0, 1), corner(1, 1, 1), corner(1, 1, 0), 1, 0, 1, 1);
    return mesh;
}

KbxRef<NyxNode> NyxAircraftParts::wheel(NyxScene* scene, Wheel const& w) {
    NyxMeshBuilder b(scene);
    b.part(w.part + " tyre", black);
    b.tube(w.hub + V(0, -w.width / 2, 0), w.hub + V(0, w.width / 2, 0), w.radius, w.radius, 16);
    b.part(w.part + " hub", grey);
    // Wider than the tyre so that it shows: at width 0.16 the tyre ends 0.08 from the centre and
    // this box 0.096.
    b.box(w.hub - V(w.radius * 0.3, w.width * 0.6, w.radius * 0.3), w.hub + V(w.radius * 0.3, w.width * 0.6, w.radius * 0.3));
    KbxRef<NyxNode> node = b.finish(w.part + " wheel").get();
    // Rolls forward (about -y) by a whole turn over the phase.
    KbxRef<NyxLinearControl> roll = control(scene, "roll_" + w.part, NyxLinearControl::ROTATION, w.hub, V(0, -1, 0), 0, 2 * pi);
    // Nodes are wrapped from the inside out. Rolling stays innermost, so the suspension and
    // steering axes do not spin with the wheel.
    roll->addChild(node.get());
    roll->setNormValue(0);
    KbxRef<NyxLinearControl> susp = control(scene, "susp_" + w.part, NyxLinearControl::TRANSLATION, w.hub, V(0, 0, -1), 0, w.travel);
    susp->addChild(roll.get());
    susp->setNormValue(0);
    node = susp.get();
    if (w.steerable) {
        // (1 + rudder) / 2: the wheel's front to the right at 1.
        KbxRef<NyxLinearControl> steer =
            control(scene, "steer_" + w.part, NyxLinearControl::ROTATION, w.hub, V(0, 0, 1), -pi / 6, pi / 6);
        steer->addChild(node.get());
        // The range is symmetric, so the middle is straight ahead; 0 would turn the wheel 30
        // degrees to the left.
        steer->setNormValue(0.5);
        node = steer.get();
    }
    if (w.retractable) {
        KbxRef<NyxLinearControl> gear = control(scene, w.part + " gear control", NyxLinearControl::TRANSLATION, w.hub,
                                                V(0, 0, -1), 0, w.radius * 1.2);
        gear->addChild(node.get());
        gear->setNormValue(0);
        node = gear.get();
    }
    return node;
}

KbxRef<NyxNode> NyxAircraftParts::propeller(NyxScene* scene, V const& hub, double diameter) {
    KbxRef<NyxLinearControl> turn = control(scene, "propeller control", NyxLinearControl::ROTATION, hub, V(1, 0, 0), 0, 2 * pi);
    NyxMeshBuilder b(scene);
    b.part("blades", dark);
    double const r = diameter / 2;
    b.box(hub + V(-0.03, -r, -0.06), hub + V(0.03, r, 0.06));
    KbxRef<NyxGroup> stopped = b.finish("prop_stopped").get();
    b.part("disc", blur);
    b.tube(hub + V(-0.01, 0, 0), hub + V(0.01, 0, 0), r, r, 24);
    KbxRef<NyxGroup> moving = b.finish("prop_moving").get();
    // Blades and disc share the turning node; the disc starts hidden so that only the blades show.
    moving->hidden_ = true;
    turn->addChild(stopped.get());
    turn->addChild(moving.get());
    turn->setNormValue(0);
    return turn.get();
}

KbxRef<NyxGroup> NyxAircraftParts::tug(NyxScene* scene) {
    KbxRef<NyxGroup> root = new NyxGroup(scene);
    root->name_ = "tug";
    root->state_ = new NyxState;
    root->state_->enable(GL_LIGHTING);
    root->state_->enable(GL_CULL_FACE);
    NyxMeshBuilder b(scene);
    b.part("fuselage", cream);
    b.revolve({{2.4, 0}, {2.2, 0.45}, {1.2, 0.55}, {-0.5, 0.55}, {-2.5, 0.35}, {-5.0, 0.15}, {-6.0, 0}}, 0.3, 16);
    b.part("cowling", blue);
    b.tube(V(2.42, 0, 0.3), V(2.6, 0, 0.3), 0.12, 0.02, 12);
    b.part("wing", cream);
    // With z down, the tip at 0.6 lies 15 cm above the root at 0.75.
    for (double side : {-1.0, 1.0}) b.wingPanel(V(0.9, side * 0.5, 0.75), V(0.9, side * 5.9, 0.6), 1.7, 1.7, 0.12);
    b.part("fin", cream);
    b.wingPanel(V(-5.0, 0, 0.1), V(-5.7, 0, -1.2), 1.0, 0.6, 0.1);
    b.part("tailplane", cream);
    for (double side : {-1.0, 1.0}) b.wingPanel(V(-5.0, 0, 0.25), V(-5.2, side * 1.9, 0.25), 0.9, 0.7, 0.1);
    b.part("windows", glass);
    b.ellipsoid(V(-0.5, 0, -0.3), V(0.8, 0.45, 0.6), 16, 8);
    b.part("struts", grey);
    // Each leg ends at its main wheel's hub, 1.1 to the side at x 0.5, z 1.35, so the two must be
    // moved together.
    for (double side : {-1.0, 1.0}) b.tube(V(0.6, side * 0.3, 0.8), V(0.5, side * 1.1, 1.35), 0.04, 0.04, 6);
    root->addChild(b.finish("airframe").get());

    root->addChild(propeller(scene, V(2.7, 0, 0.3), 2.2).get());
    root->addChild(wheel(scene, {"LeftMain", V(0.5, -1.1, 1.35), 0.3, 0.16, false, false, 0.1}).get());
    root->addChild(wheel(scene, {"RightMain", V(0.5, 1.1, 1.35), 0.3, 0.16, false, false, 0.1}).get());
    // This wheel reaches down to z 0.55 and the main wheels to 1.65, 5.8 m further forward, so on
    // all three the tug sits about 11 degrees nose up.
    root->addChild(wheel(scene, {"TailWheel", V(-5.3, 0, 0.45), 0.1, 0.06, false, true, 0.04}).get());
    // The registration along both sides of the fuselage behind the wing.
    root->addChild(panel(scene, "registration_fuselage left", V(-1.2, -0.5, 0.55), V(-2.2, 0, 0), V(0, 0, -0.55)).get());
    // Seen from the right the nose is on the right, so this panel starts at its tail end and u
    // points forward; u x v then faces +y.
    root->addChild(panel(scene, "registration_fuselage right", V(-3.4, 0.5, 0.55), V(2.2, 0, 0), V(0, 0, -0.55)).get());
    return root;
}
