/*
 * Builds the glass instruments as node trees: a root group holds one still mesh for the case and
 * its plate, followed by the turning parts or the buttons as further children. Meshes are drawn
 * through Unlit, which remembers the colour of each part and swaps the builder's lit materials for
 * plain colours when the mesh is finished. Turning parts hang under a rotation control that
 * carries the name to look up, while buttons are found by the names of their own parts. The list
 * at the end pairs file names with the functions that make them.
 */
#include "NyxGlassModels.h"

#include <GL/gl.h>

#include <cmath>
#include <numbers>

#include "NyxLinearControl.h"
#include "NyxMeshBuilder.h"

namespace {

using V = AmxVector3d;
constexpr double pi = std::numbers::pi;

NyxColor4f const case_grey{0.12f, 0.12f, 0.13f, 1};
NyxColor4f const bezel_black{0.04f, 0.04f, 0.045f, 1};
NyxColor4f const mark_white{0.95f, 0.95f, 0.93f, 1};
NyxColor4f const needle_orange{1.0f, 0.45f, 0.05f, 1};
NyxColor4f const button_grey{0.35f, 0.36f, 0.38f, 1};

// A mesh builder whose parts are self-lit, readable whatever the
// cockpit's light.
class Unlit {
public:
    explicit Unlit(NyxScene* scene) : b(scene) {}
    // Colours are kept in the order the builder adds its parts, so colour i belongs to child i of
    // the mesh. A part opened directly on b would shift that pairing.
    void part(std::string const& name, NyxColor4f const& colour) {
        b.part(name, colour);
        colours_.push_back(colour);
    }
    KbxRef<NyxVertexArrayGroup> finish(std::string const& name) {
        KbxRef<NyxVertexArrayGroup> mesh = b.finish(name);
        auto const& parts = mesh->getChildren();
        for (size_t i = 0; i < parts.size() && i < colours_.size(); ++i) {
            // The builder's whole state is replaced, its blending included, so the colours used
            // here have to be opaque.
            KbxRef<NyxState> state = new NyxState;
            state->disable(GL_LIGHTING);
            state->setNewColor(colours_[i]);
            parts[i]->state_ = state;
        }
        // The builder starts a new mesh after finish, and old colours would otherwise be paired
        // with that mesh's parts.
        colours_.clear();
        return mesh;
    }
    NyxMeshBuilder b;

private:
    std::vector<NyxColor4f> colours_;
};

// A case behind the face y0..y1 x z0..z1 and a black plate on it with the
// window left open (the screen covers it).
void caseAndPlate(Unlit& u, double y0, double y1, double z0, double z1, double wy0, double wy1,
                  double wz0, double wz1) {
    NyxMeshBuilder& b = u.b;
    u.part("case", case_grey);
    b.box(V(0, y0, z0), V(0.15, y1, z1));
    u.part("bezel", bezel_black);
    // The plate lies between x -0.004 and -0.001, towards the viewer at -x. The gap of 0.001 keeps
    // its back from coinciding with the case's front at x = 0.
    double const f = -0.004, r = -0.001;
    // The strips above and below the window run the full width; the two beside it fill only the
    // window's height, so the four meet without overlapping.
    b.box(V(f, y0, z0), V(r, y1, wz0));
    b.box(V(f, y0, wz1), V(r, y1, z1));
    b.box(V(f, y0, wz0), V(r, wy0, wz1));
    b.box(V(f, wy1, wz0), V(r, y1, wz1));
}

KbxRef<NyxLinearControl> control(NyxScene* scene, std::string const& name, V const& pivot, double max) {
    KbxRef<NyxLinearControl> c = new NyxLinearControl(scene, NyxLinearControl::ROTATION);
    c->name_ = name;
    c->axis_[0] = 1;
    // The pivot is in the same coordinates as the mesh hung under the control, and max is in
    // radians: the radio's knob passes 1.5 * pi for 270 degrees.
    c->pivot_[0] = float(pivot.x), c->pivot_[1] = float(pivot.y), c->pivot_[2] = float(pivot.z);
    c->min_ = 0, c->max_ = max;
    c->setNormValue(0);
    return c;
}

}  // namespace

KbxRef<NyxGroup> NyxGlassModels::cai302(NyxScene* scene) {
    KbxRef<NyxGroup> root = new NyxGroup(scene);
    root->name_ = "cai302";
    Unlit u(scene);
    caseAndPlate(u, -0.5, 0.5, -0.5, 0.5, -0.25, 0.25, -0.25, 0.25);
    // The scale from -5 to 5 at 30 degrees a unit, as the needle turns.
    u.part("scale", mark_white);
    for (int k = -5; k <= 5; ++k) {
        // Zero points left (-y) and positive units go up: k = 3 gives 90 degrees, so cy is 0 and
        // cz is -1, the top of the face. The ends at 150 degrees either way leave a gap of 60
        // degrees on the right.
        double const a = k * pi / 6, cy = -std::cos(a), cz = -std::sin(a);
        double const len = k == 0 ? 0.07 : 0.04, w = 0.008;
        // Marks sit 0.002 in front of the plate. Here along is half the length but across is half
        // the width, so a mark is 0.016 wide, and the longer zero mark runs from radius 0.425 to
        // 0.495.
        V const mid(-0.006, 0.46 * cy, 0.46 * cz), along(0, cy * len / 2, cz * len / 2), across(0, -cz * w, cy * w);
        u.b.twoSided(mid - along - across, mid + along - across, mid + along + across);
        u.b.twoSided(mid - along - across, mid + along + across, mid - along + across);
    }
    root->addChild(u.finish("cai302 face").get());
    Unlit n(scene);
    n.part("needle blade", needle_orange);
    // The blade passes in front of the marks. Its inner edge at radius 0.36 just clears the
    // window's corners, which are 0.354 from the centre.
    n.b.box(V(-0.012, -0.45, -0.012), V(-0.008, -0.36, 0.012));
    KbxRef<NyxLinearControl> needle = control(scene, "needle", V(0, 0, 0), 2 * pi);
    needle->addChild(n.finish("needle mesh").get());
    root->addChild(needle.get());
    return root;
}

KbxRef<NyxGroup> NyxGlassModels::radio(NyxScene* scene) {
    KbxRef<NyxGroup> root = new NyxGroup(scene);
    root->name_ = "radio";
    Unlit u(scene);
    caseAndPlate(u, -0.5, 0.5, -0.25, 0.25, -0.45, 0.15, -0.15, 0.15);
    root->addChild(u.finish("radio face").get());
    Unlit k(scene);
    k.part("knob", button_grey);
    k.b.tube(V(-0.06, 0.35, 0), V(-0.004, 0.35, 0), 0.09, 0.1, 24);
    k.part("knob mark", mark_white);
    k.b.box(V(-0.064, 0.345, -0.09), V(-0.06, 0.355, -0.03));
    // The pivot lies on the knob's own axis; about the origin the knob would swing across the face
    // instead of turning in place.
    KbxRef<NyxLinearControl> knob = control(scene, "volume control", V(0, 0.35, 0), 1.5 * pi);
    knob->addChild(k.finish("knob mesh").get());
    root->addChild(knob.get());
    return root;
}

KbxRef<NyxGroup> NyxGlassModels::edcs(NyxScene* scene) {
    KbxRef<NyxGroup> root = new NyxGroup(scene);
    root->name_ = "edcs";
    Unlit u(scene);
    caseAndPlate(u, -0.5, 0.5, -0.5, 0.5, -0.45, 0.25, -0.45, 0.25);
    root->addChild(u.finish("edcs face").get());
    // Each button its own part, so that a click names it.
    char const* const names[] = {"charge button", "mode button", "plus button", "minus button", "enter button"};
    for (int i = 0; i < 5; ++i) {
        Unlit p(scene);
        p.part(names[i], button_grey);
        // Centres run from z -0.4 to 0.4, and buttons 0.12 high leave gaps of 0.08.
        double const z = -0.4 + 0.2 * i;
        p.b.box(V(-0.04, 0.31, z - 0.06), V(-0.004, 0.45, z + 0.06));
        root->addChild(p.finish(names[i]).get());
    }
    return root;
}

namespace {

// A square unit face with the screen's window in its upper part and a row
// of buttons under it, each button a part of its own.
KbxRef<NyxGroup> buttonUnit(NyxScene* scene, char const* name, std::vector<char const*> const& buttons) {
    KbxRef<NyxGroup> root = new NyxGroup(scene);
    root->name_ = name;
    Unlit u(scene);
    caseAndPlate(u, -0.5, 0.5, -0.5, 0.5, -0.3, 0.3, -0.45, 0.15);
    root->addChild(u.finish(std::string(name) + " face").get());
    // Buttons share a width of 0.9 and fill four fifths of their step: six give a step of 0.15,
    // the first centred at y -0.375 and 0.12 wide.
    double const step = 0.9 / static_cast<double>(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        Unlit p(scene);
        p.part(buttons[i], button_grey);
        double const y = -0.45 + step * (static_cast<double>(i) + 0.5);
        p.b.box(V(-0.04, y - 0.4 * step, 0.22), V(-0.004, y + 0.4 * step, 0.4));
        root->addChild(p.finish(buttons[i]).get());
    }
    return root;
}

}  // namespace

KbxRef<NyxGroup> NyxGlassModels::gpsnav(NyxScene* scene) {
    return buttonUnit(scene, "gpsnav",
                      {"left_button", "up_button", "down_button", "right_button", "go_button", "onoff_button"});
}

KbxRef<NyxGroup> NyxGlassModels::lnav(NyxScene* scene) {
    return buttonUnit(scene, "lnav", {"left_button", "up_button", "down_button", "right_button", "go_button"});
}

std::vector<NyxGlassModels::File> const& NyxGlassModels::files() {
    // Built on the first call and kept for the program's life; it holds function pointers, so no
    // model is made until one is called.
    static std::vector<File> const list = {{"cai302.nyx", cai302}, {"radio.nyx", radio}, {"edcs.nyx", edcs},
                                           {"gpsnav.nyx", gpsnav}, {"lnav.nyx", lnav}};
    return list;
}
