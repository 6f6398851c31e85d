#include "NyxDemoModels.h"

#include <GL/gl.h>

#include <cmath>
#include <numbers>

#include "NyxAircraftParts.h"
#include "NyxLinearControl.h"
#include "NyxMeshBuilder.h"
#include "NyxPalette.h"

namespace {

using V = AmxVector3d;
using namespace NyxPalette;

NyxColor4f const orange{1.0f, 0.45f, 0.05f, 1};
NyxColor4f const yellow{0.95f, 0.8f, 0.1f, 1};
NyxColor4f const red{0.8f, 0.1f, 0.08f, 1};

KbxRef<NyxGroup> named(NyxScene* scene, char const* name) {
    KbxRef<NyxGroup> g = new NyxGroup(scene);
    g->name_ = name;
    return g;
}

// A control surface turning about the hinge axis through pivot by min to
// max radians, holding the mesh.
KbxRef<NyxLinearControl> hinge(NyxScene* scene, char const* name, V const& pivot, V const& axis, double min,
                               double max, NyxGroup* mesh) {
    KbxRef<NyxLinearControl> c = new NyxLinearControl(scene, NyxLinearControl::ROTATION);
    c->name_ = name;
    for (int i = 0; i < 3; ++i) {
        c->pivot_[i] = static_cast<float>(i == 0 ? pivot.x : i == 1 ? pivot.y : pivot.z);
        c->axis_[i] = static_cast<float>(i == 0 ? axis.x : i == 1 ? axis.y : axis.z);
    }
    c->min_ = min, c->max_ = max;
    c->addChild(mesh);
    c->setNormValue(0.5);
    return c;
}

// The model's root: lit, back faces culled.
KbxRef<NyxGroup> modelRoot(NyxScene* scene, char const* name) {
    KbxRef<NyxGroup> root = named(scene, name);
    root->state_ = new NyxState;
    root->state_->enable(GL_LIGHTING);
    root->state_->enable(GL_CULL_FACE);
    return root;
}

// Plan form of the wing: (span station, leading edge x, chord).
struct Station {
    double y, le, chord;
};
Station const wing[] = {{0.35, 0.0, 0.95}, {4.5, -0.05, 0.82}, {7.5, -0.25, 0.4}};
double const dihedral = std::tan(3.0 * std::numbers::pi / 180);

V wingLE(Station const& s, double side) { return V(s.le, side * s.y, -0.3 - s.y * dihedral); }

// The retractable main wheel, and the panels that take the registration
// (fuselage sides behind the wing) and the competition number (fin).
void addGliderGearAndMarkings(NyxScene* scene, NyxGroup* root) {
    using NyxAircraftParts::panel;
    root->addChild(NyxAircraftParts::wheel(scene, {"MainWheel", V(-0.1, 0, 0.42), 0.19, 0.1, true, false, 0.06}).get());
    root->addChild(panel(scene, "registration_fuselage left", V(-0.5, -0.36, 0.22), V(-1.2, 0, 0), V(0, 0, -0.5)).get());
    root->addChild(panel(scene, "registration_fuselage right", V(-1.7, 0.36, 0.22), V(1.2, 0, 0), V(0, 0, -0.5)).get());
    root->addChild(panel(scene, "comp_tail left", V(-4.15, -0.05, -0.35), V(-0.45, 0, 0), V(0, 0, -0.45)).get());
    root->addChild(panel(scene, "comp_tail right", V(-4.6, 0.05, -0.35), V(0.45, 0, 0), V(0, 0, -0.45)).get());
}

}  // namespace

KbxRef<NyxGroup> NyxDemoModels::winch(NyxScene* scene) {
    KbxRef<NyxGroup> root = modelRoot(scene, "winch");
    NyxMeshBuilder b(scene);
    b.part("chassis", grey);
    b.box(V(-3.5, -1.0, -1.1), V(2.0, 1.0, -0.8));
    b.part("cab", yellow);
    b.box(V(-3.4, -1.1, -3.0), V(-1.6, 1.1, -1.1));
    b.part("cab windows", glass);
    b.box(V(-1.62, -0.95, -2.8), V(-1.55, 0.95, -2.1));
    b.part("drum housing", grey);
    b.box(V(-0.6, -1.0, -2.2), V(1.6, -0.9, -1.1));
    b.box(V(-0.6, 0.9, -2.2), V(1.6, 1.0, -1.1));
    b.part("drum", red);
    b.tube(V(0.5, -0.9, -1.6), V(0.5, 0.9, -1.6), 0.45, 0.45, 24);
    b.part("cable guide", dark);
    b.box(V(1.6, -0.15, -1.9), V(2.1, 0.15, -1.3));
    b.part("wheels", black);
    for (double x : {-2.6, 0.2, 1.3})
        for (double side : {-1.0, 1.0}) b.tube(V(x, side * 0.75, -0.5), V(x, side * 1.05, -0.5), 0.5, 0.5, 20);
    root->addChild(b.finish("winch body").get());
    return root;
}

KbxRef<NyxGroup> NyxDemoModels::parachuteOpen(NyxScene* scene) {
    KbxRef<NyxGroup> root = modelRoot(scene, "parachute open");
    // Seen from inside and outside: no culling.
    root->state_->disable(GL_CULL_FACE);
    NyxMeshBuilder b(scene);
    V const center(-3.2, 0, 0), apex(-4.4, 0, 0);
    double const open = 70 * std::numbers::pi / 180;
    b.part("canopy", orange);
    b.dome(center, apex, open, 16, 6);
    b.part("lines", white);
    double const r = 1.2 * std::sin(open), x = center.x - 1.2 * std::cos(open);
    for (int i = 0; i < 8; ++i) {
        double const t = 2 * std::numbers::pi * (i + 0.5) / 8;
        b.tube(V(0, 0, 0), V(x, r * std::cos(t), r * std::sin(t)), 0.01, 0.01, 4);
    }
    root->addChild(b.finish("parachute").get());
    return root;
}

KbxRef<NyxGroup> NyxDemoModels::parachuteClosed(NyxScene* scene) {
    KbxRef<NyxGroup> root = modelRoot(scene, "parachute closed");
    NyxMeshBuilder b(scene);
    b.part("canopy", orange);
    b.revolve({{-0.8, 0.06}, {-1.2, 0.14}, {-3.2, 0.1}, {-4.0, 0.0}}, 0, 12);
    b.part("lines", white);
    b.tube(V(0, 0, 0), V(-0.8, 0, 0), 0.03, 0.05, 6);
    root->addChild(b.finish("parachute").get());
    return root;
}

namespace {

// The glider as it is seen from close by: every part, the moving ones on
// their controls.
KbxRef<NyxGroup> gliderNear(NyxScene* scene) {
    KbxRef<NyxGroup> root = named(scene, "glider near");
    NyxMeshBuilder b(scene);
    b.part("fuselage", white);
    b.revolve({{1.6, 0},
               {1.45, 0.2},
               {1.1, 0.34},
               {0.4, 0.39},
               {-0.4, 0.35},
               {-1.4, 0.22},
               {-3.0, 0.12},
               {-4.6, 0.08},
               {-4.9, 0}},
              0, 16);
    // Wing panels, without the trailing edge where the flaps (inner) and
    // the ailerons (outer) sit.
    double const aileron_chord = 0.18, flap_chord = 0.18;
    b.part("wing", white);
    for (double side : {-1.0, 1.0}) {
        b.wingPanel(wingLE(wing[0], side), wingLE(wing[1], side), wing[0].chord - flap_chord,
                    wing[1].chord - flap_chord, 0.15);
        b.wingPanel(wingLE(wing[1], side), wingLE(wing[2], side), wing[1].chord - aileron_chord,
                    wing[2].chord - aileron_chord, 0.15);
    }
    // T-tail: fin, rudder hinge at its trailing edge, tailplane on top.
    b.part("fin", white);
    b.wingPanel(V(-3.9, 0, -0.05), V(-4.35, 0, -1.2), 0.75, 0.5, 0.12);
    b.part("tailplane", white);
    for (double side : {-1.0, 1.0}) b.wingPanel(V(-4.3, 0, -1.2), V(-4.4, side * 1.35, -1.2), 0.45, 0.3, 0.1);
    root->addChild(b.finish("airframe").get());
    addGliderGearAndMarkings(scene, root.get());
    // Canopy: hinged at its front, opening upwards towards the maximum.
    b.part("canopy", glass);
    b.ellipsoid(V(0.75, 0, -0.3), V(0.85, 0.3, 0.28), 16, 8);
    KbxRef<NyxLinearControl> lid =
        hinge(scene, "canopy control", V(1.5, 0, -0.35), V(0, -1, 0), 0, 0.6, b.finish("canopy").get());
    lid->setNormValue(0);
    root->addChild(lid.get());

    // Flaps: the inner trailing edge, down on both sides towards the
    // maximum (the hinge line pointing to the right on both).
    for (double side : {-1.0, 1.0}) {
        V const hin = wingLE(wing[0], side) + V(-(wing[0].chord - flap_chord), 0, 0);
        V const hout = wingLE(wing[1], side) + V(-(wing[1].chord - flap_chord), 0, 0);
        b.part(side < 0 ? "flap left" : "flap right", white);
        b.wingPanel(hin, hout, flap_chord, flap_chord, 0.08);
        V axis = side < 0 ? hin - hout : hout - hin;
        axis.normalize();
        KbxRef<NyxLinearControl> flap = hinge(scene, side < 0 ? "flaps control left" : "flaps control right", hin,
                                              axis, 0, 0.35, b.finish(side < 0 ? "flap left" : "flap right").get());
        flap->setNormValue(0);
        root->addChild(flap.get());
    }

    // Ailerons: trailing edge down for values towards the maximum on the
    // left, up on the right, so that (1 + a) / 2 rolls to the right.
    for (double side : {-1.0, 1.0}) {
        Station const& in = wing[1];
        Station const& out = wing[2];
        V const hin = wingLE(in, side) + V(-(in.chord - aileron_chord), 0, 0);
        V const hout = wingLE(out, side) + V(-(out.chord - aileron_chord), 0, 0);
        b.part(side < 0 ? "aileron left" : "aileron right", white);
        b.wingPanel(hin, hout, aileron_chord, aileron_chord, 0.08);
        // About the inboard-pointing hinge line on the left, outboard on
        // the right: +y and -y.
        V axis = hin - hout;
        axis.normalize();
        root->addChild(hinge(scene, side < 0 ? "aileron control left" : "aileron control right", hin, axis, -0.35,
                             0.35, b.finish(side < 0 ? "aileron left" : "aileron right").get())
                           .get());
    }
    // Elevator: up (nose up) towards the maximum.
    b.part("elevator", white);
    for (double side : {-1.0, 1.0}) b.wingPanel(V(-4.75, 0, -1.2), V(-4.7, side * 1.3, -1.2), 0.2, 0.15, 0.06);
    root->addChild(hinge(scene, "elevator control", V(-4.75, 0, -1.2), V(0, -1, 0), -0.35, 0.35, b.finish("elevator").get()).get());
    // Rudder: trailing edge to the right towards the maximum.
    b.part("rudder", white);
    b.wingPanel(V(-4.65, 0, -0.05), V(-4.85, 0, -1.15), 0.3, 0.25, 0.06);
    V rudder_axis = V(-4.85, 0, -1.15) - V(-4.65, 0, -0.05);
    rudder_axis.normalize();
    root->addChild(hinge(scene, "rudder control", V(-4.65, 0, -0.05), rudder_axis, -0.4, 0.4, b.finish("rudder").get()).get());
    // Airbrakes: boards sliding up out of both wings.
    b.part("airbrakes", grey);
    for (double side : {-1.0, 1.0}) b.box(V(-0.55, side * 1.6, -0.37), V(-0.5, side * 2.9, -0.3));
    KbxRef<NyxLinearControl> brakes = new NyxLinearControl(scene, NyxLinearControl::TRANSLATION);
    brakes->name_ = "airbrake control";
    brakes->axis_[2] = -1;
    brakes->min_ = 0, brakes->max_ = 0.15;
    brakes->addChild(b.finish("airbrakes").get());
    brakes->setNormValue(0);
    root->addChild(brakes.get());
    return root;
}

// The glider far away: its outline in one mesh of one colour, the control
// surfaces within the wing and tail, no wheel, canopy or markings (all
// under a pixel where it is drawn). Nothing in it carries a name the
// visuals look up, so they drive the near level only.
KbxRef<NyxVertexArrayGroup> gliderFar(NyxScene* scene) {
    using Section = NyxMeshBuilder::Section;
    NyxMeshBuilder b(scene);
    b.part("outline", white);
    b.revolve({{1.6, 0}, {1.1, 0.34}, {0.4, 0.39}, {-1.4, 0.22}, {-4.6, 0.08}, {-4.9, 0}}, 0, 6);
    for (double side : {-1.0, 1.0}) {
        b.wingPanel(wingLE(wing[0], side), wingLE(wing[1], side), wing[0].chord, wing[1].chord, 0.15, Section::diamond);
        b.wingPanel(wingLE(wing[1], side), wingLE(wing[2], side), wing[1].chord, wing[2].chord, 0.15, Section::diamond);
        // Tailplane and elevator as one.
        b.wingPanel(V(-4.3, 0, -1.2), V(-4.4, side * 1.35, -1.2), 0.65, 0.45, 0.1, Section::diamond);
    }
    // Fin and rudder.
    b.wingPanel(V(-3.9, 0, -0.05), V(-4.35, 0, -1.2), 1.05, 0.75, 0.1, Section::diamond);
    return b.finish("glider far");
}

}  // namespace

KbxRef<NyxGroup> NyxDemoModels::gliderExterior(NyxScene* scene) {
    KbxRef<NyxGroup> root = modelRoot(scene, "glider");
    root->addChild(NyxMeshBuilder::levels(scene, "glider detail", gliderNear(scene).get(), gliderFar(scene).get(),
                                          glider_far_pixel)
                       .get());
    return root;
}

KbxRef<NyxGroup> NyxDemoModels::gliderCockpit(NyxScene* scene) {
    KbxRef<NyxGroup> root = modelRoot(scene, "cockpit");
    NyxMeshBuilder b(scene);
    b.part("tub", grey);
    b.box(V(-0.9, -0.32, 0.0), V(1.3, 0.32, 0.05));
    for (double side : {-1.0, 1.0}) b.box(V(-0.9, side * 0.32 - 0.03, -0.35), V(1.3, side * 0.32 + 0.03, 0.0));
    b.part("seat", dark);
    b.box(V(-0.55, -0.25, -0.05), V(0.2, 0.25, 0.0));
    b.box(V(-0.75, -0.25, -0.75), V(-0.6, 0.25, -0.05));
    root->addChild(b.finish("cockpit tub").get());

    KbxRef<NyxGroup> panel_root = named(scene, "instrument panel root");
    b.part("panel", dark);
    b.box(V(0.9, -0.3, -0.62), V(0.95, 0.3, -0.3));
    b.part("instruments", black);
    for (int i = 0; i < 6; ++i) {
        double const y = -0.2 + 0.2 * (i % 3), z = i < 3 ? -0.52 : -0.4;
        b.tube(V(0.9, y, z), V(0.88, y, z), 0.04, 0.04, 16);
    }
    panel_root->addChild(b.finish("instrument panel").get());
    root->addChild(panel_root.get());

    // Stick: back (-x) towards the maximum of "stick_elevator", right (+y)
    // towards the maximum of "stick_aileron", both about its foot.
    V const foot(0.45, 0, 0.0);
    b.part("stick", black);
    b.tube(foot, foot + V(0, 0, -0.45), 0.015, 0.015, 8);
    b.tube(foot + V(0, 0, -0.45), foot + V(0, 0, -0.55), 0.025, 0.025, 8);
    KbxRef<NyxLinearControl> roll = hinge(scene, "stick_aileron", foot, V(1, 0, 0), -0.25, 0.25, b.finish("stick").get());
    root->addChild(hinge(scene, "stick_elevator", foot, V(0, 1, 0), -0.25, 0.25, roll.get()).get());

    // Canopy: hinged at its front, opening upwards towards the maximum.
    b.part("canopy", glass);
    b.dome(V(0.3, 0, -0.35), V(0.3, 0, -0.85), std::numbers::pi / 2 * 0.95, 16, 6);
    KbxRef<NyxVertexArrayGroup> canopy = b.finish("canopy inside");
    KbxRef<NyxLinearControl> lid =
        hinge(scene, "canopy control", V(1.3, 0, -0.35), V(0, -1, 0), 0, 0.6, canopy.get());
    lid->setNormValue(0);
    root->addChild(lid.get());
    return root;
}

std::vector<NyxDemoModels::File> const& NyxDemoModels::files() {
    static std::vector<File> const list = {{"skylaunch.nyx", winch},
                                           {"winch_parachute_open.nyx", parachuteOpen},
                                           {"winch_parachute_closed.nyx", parachuteClosed},
                                           {"glider.nyx", gliderExterior},
                                           {"glider_cockpit.nyx", gliderCockpit},
                                           {"tug.nyx", NyxAircraftParts::tug}};
    return list;
}
