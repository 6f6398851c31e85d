/*
 * Builds the hand-held map from separate meshes under one group: the body, a plate of four strips
 * round the window, and a row of buttons. Each mesh has its own builder and passes through unlit,
 * which finishes it and replaces its lit material with a plain colour.
 */
#include "NyxPdaModel.h"

#include <GL/gl.h>

#include <string>

#include "NyxMeshBuilder.h"

namespace {

using V = AmxVector3d;

NyxColor4f const body_grey{0.2f, 0.21f, 0.23f, 1};
NyxColor4f const plate_black{0.03f, 0.03f, 0.035f, 1};
NyxColor4f const button_grey{0.45f, 0.46f, 0.5f, 1};

// Self-lit, readable whatever the cockpit's light.
KbxRef<NyxVertexArrayGroup> unlit(NyxMeshBuilder& b, std::string const& name, NyxColor4f const& colour) {
    KbxRef<NyxVertexArrayGroup> mesh = b.finish(name);
    for (auto const& part : mesh->getChildren()) {
        // The one colour goes to every part of the mesh, so differently coloured pieces need
        // meshes of their own.
        KbxRef<NyxState> state = new NyxState;
        state->disable(GL_LIGHTING);
        state->setNewColor(colour);
        part->state_ = state;
    }
    return mesh;
}

}  // namespace

KbxRef<NyxGroup> NyxPdaModel::pda(NyxScene* scene) {
    KbxRef<NyxGroup> root = new NyxGroup(scene);
    root->name_ = "pda";
    NyxMeshBuilder body(scene);
    body.part("body", body_grey);
    body.box(V(0, -0.5, -0.5), V(0.12, 0.5, 0.5));
    root->addChild(unlit(body, "pda body", body_grey).get());
    // The plate round the window, just in front of the body.
    double const f = -0.006, r = -0.001;
    double const wy = 0.4, wz0 = -0.42, wz1 = 0.14;
    NyxMeshBuilder plate(scene);
    plate.part("plate", plate_black);
    // Stopping at 0.47 leaves a rim of the body 0.03 wide in view.
    plate.box(V(f, -0.47, -0.47), V(r, 0.47, wz0));
    plate.box(V(f, -0.47, wz1), V(r, 0.47, 0.2));
    plate.box(V(f, -0.47, wz0), V(r, -wy, wz1));
    plate.box(V(f, wy, wz0), V(r, 0.47, wz1));
    root->addChild(unlit(plate, "pda plate", plate_black).get());
    for (int i = 0; i < 5; ++i) {
        std::string const name = "button" + std::to_string(i + 1);
        // Centres run from y -0.36 to 0.36; buttons 0.14 wide leave gaps of 0.04.
        double const y = -0.36 + 0.18 * i;
        NyxMeshBuilder b(scene);
        b.part(name, button_grey);
        b.box(V(-0.03, y - 0.07, 0.27), V(-0.001, y + 0.07, 0.4));
        root->addChild(unlit(b, name, button_grey).get());
    }
    return root;
}
