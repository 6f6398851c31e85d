#include "NyxWindsock.h"

#include <numbers>

#include "NyxLinearControl.h"
#include "NyxMeshBuilder.h"

namespace NyxWindsock {

namespace {

using V = AmxVector3d;

KbxRef<NyxLinearControl> turning(NyxScene* scene, char const* name, V const& axis, double min, double max) {
    KbxRef<NyxLinearControl> c = new NyxLinearControl(scene, NyxLinearControl::ROTATION);
    c->name_ = name;
    c->pivot_[2] = static_cast<float>(-mast_height);
    c->axis_[0] = static_cast<float>(axis.x);
    c->axis_[1] = static_cast<float>(axis.y);
    c->axis_[2] = static_cast<float>(axis.z);
    c->min_ = min;
    c->max_ = max;
    return c;
}

// The mast with its head, its tube in the given number of facets.
KbxRef<NyxGroup> mast(NyxScene* scene, int segments, char const* name) {
    double const top = -mast_height;
    NyxMeshBuilder b(scene);
    b.part("mast", {0.75f, 0.75f, 0.72f, 1});
    b.tube(V(0, 0, 0), V(0, 0, top - 0.15), 0.06, 0.04, segments);
    b.part("mast head", {0.3f, 0.3f, 0.3f, 1});
    b.box(V(-0.05, -0.05, top - 0.05), V(0.55, 0.05, top + 0.05));
    return b.finish(name);
}

// The sock along +x from the mast head, tapering, in five bands of orange
// and white, closed only at its mouth and tip: the ends between bands lie
// inside the sock and would only cost triangles. One part a colour: a draw
// each.
KbxRef<NyxGroup> cloth(NyxScene* scene, int segments, char const* name) {
    double const top = -mast_height;
    NyxMeshBuilder b(scene);
    int const bands = 5;
    double const r0 = 0.45, r1 = 0.18;
    for (int colour = 0; colour < 2; ++colour) {
        b.part(colour ? "sock white" : "sock orange",
               colour ? NyxColor4f(0.95f, 0.95f, 0.95f, 1) : NyxColor4f(1.0f, 0.42f, 0.05f, 1));
        for (int i = colour; i < bands; i += 2) {
            double const x0 = 0.5 + sock_length * i / bands, x1 = 0.5 + sock_length * (i + 1) / bands;
            double const ra = r0 + (r1 - r0) * i / bands, rb = r0 + (r1 - r0) * (i + 1) / bands;
            b.tube(V(x0, 0, top), V(x1, 0, top), ra, rb, segments, i == 0, i == bands - 1);
        }
    }
    return b.finish(name);
}

}  // namespace

KbxRef<NyxGroup> windsock(NyxScene* scene) {
    KbxRef<NyxLODGroup> mast_levels =
        NyxMeshBuilder::levels(scene, "windsock mast detail", mast(scene, 8, "windsock mast").get(),
                               mast(scene, 3, "windsock mast far").get(), far_pixel);
    KbxRef<NyxLODGroup> sock =
        NyxMeshBuilder::levels(scene, "windsock cloth detail", cloth(scene, 12, "windsock cloth").get(),
                               cloth(scene, 5, "windsock cloth far").get(), far_pixel);

    KbxRef<NyxLinearControl> rise = turning(scene, "windsock wind_str", V(0, 1, 0), hanging, 0.0);
    rise->addChild(sock.get());
    rise->setNormValue(0.0);
    KbxRef<NyxLinearControl> turn = turning(scene, "windsock wind_dir", V(0, 0, 1), 0.0, 2 * std::numbers::pi);
    turn->addChild(rise.get());
    turn->setNormValue(0.0);

    KbxRef<NyxGroup> root = new NyxGroup(scene);
    root->name_ = "windsock";
    root->addChild(mast_levels.get());
    root->addChild(turn.get());
    return root;
}

}  // namespace NyxWindsock
