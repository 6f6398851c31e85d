#pragma once
// Test models built through our own node classes and written with the
// writer: one node of every kind the reader knows, with shared children and
// index arrays, level ranges, animation keys and display-list flags.

#include <GL/gl.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "NyxIndexRender.h"
#include "NyxLODGroup.h"
#include "NyxLinearControl.h"
#include "NyxNativeIO.h"
#include "NyxQuaternionAnim.h"
#include "NyxTranslateAnim.h"
#include "NyxVertexArrayGroup.h"

namespace modelfixture {

inline KbxRef<NyxGroup> named(NyxScene* scene, char const* name) {
    KbxRef<NyxGroup> g = new NyxGroup(scene);
    g->name_ = name;
    return g;
}

// Adds to root a transform over an LOD group ("near" up to 300, then
// "far"), a linear control "hinge" over a quaternion animation "turn" over
// a translation animation "slide", and a mesh "mesh" of two index render
// nodes that share an index array.
inline void addKinds(NyxScene* scene, NyxGroup* root) {
    AmxTransform3f m;
    m.rotate(0.3f, 0, 0, 1);
    KbxRef<NyxTransform> t = new NyxTransform(scene, m);
    KbxRef<NyxLODGroup> lod = new NyxLODGroup(scene);
    lod->name_ = "lod";
    lod->addChild(named(scene, "near").get());
    lod->addChild(named(scene, "far").get());
    lod->setTolerance(1, 300);
    t->addChild(lod.get());
    KbxRef<NyxLinearControl> lin = new NyxLinearControl(scene, NyxLinearControl::ROTATION);
    lin->name_ = "hinge";
    lin->axis_[2] = 1, lin->max_ = 1;
    KbxRef<NyxQuaternionAnim> q = new NyxQuaternionAnim(scene);
    q->name_ = "turn";
    q->addQuaternion(0, AmxQuaternion(0, 0, 0, 1));
    q->addQuaternion(2, AmxQuaternion(0, 0.6, 0, 0.8));
    KbxRef<NyxTranslateAnim> p = new NyxTranslateAnim(scene);
    p->name_ = "slide";
    p->addKeyFrame(1, AmxVector3d(1, 2, 3));
    lin->addChild(q.get());
    q->addChild(p.get());
    KbxRef<NyxVertexArrayGroup> mesh = new NyxVertexArrayGroup(scene);
    mesh->name_ = "mesh";
    KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f;
    for (int i = 0; i < 5; ++i) v->addPoint3d(AmxPoint3d(i, i * i, 1));
    mesh->vertex_array_ = v.get();
    mesh->normal_array_ = new NyxNormalArray3f(5);
    mesh->color_array_ = new NyxColorArray4ub(5);
    // Unit 1 without coordinates, unit 2 sharing unit 0's. (A trailing empty
    // entry would not come back: the reader only grows the list.)
    KbxRef<NyxTexCoordArray> const uv = new NyxTexCoordArray2f(5);
    mesh->texcoord_arrays_ = {uv, nullptr, uv};
    KbxRef<NyxIndexArray16> shared = new NyxIndexArray16(GL_TRIANGLE_STRIP);
    for (int i : {0, 1, 2, 3, 4}) shared->addIndex(i);
    for (int k = 0; k < 2; ++k) {
        KbxRef<NyxIndexRender> part = new NyxIndexRender(scene);
        part->addIndexArray(shared.get());
        KbxRef<NyxIndexArray32> own = new NyxIndexArray32(GL_TRIANGLES);
        for (int i : {4, 3, 0}) own->addIndex(i);
        part->addIndexArray(own.get());
        mesh->addChild(part.get());
    }
    for (NyxNode* n : std::initializer_list<NyxNode*>{t.get(), lin.get(), mesh.get()}) root->addChild(n);
}

// A root "model" with a state, every kind (addKinds), and a group "shared"
// under two groups, one of which draws through a display list.
inline KbxRef<NyxGroup> everyKind(NyxScene* scene) {
    KbxRef<NyxGroup> root = named(scene, "model");
    root->state_ = new NyxState;
    root->state_->enable(GL_CULL_FACE);
    KbxRef<NyxGroup> shared = named(scene, "shared");
    for (char const* name : {"left", "right"}) {
        KbxRef<NyxGroup> g = named(scene, name);
        g->addChild(shared.get());
        g->use_display_list_ = name[0] == 'l';
        root->addChild(g.get());
    }
    addKinds(scene, root.get());
    return root;
}

// Writes the tree as a file of version 2.minor; false when the save fails.
inline bool write(NyxGroup const* root, std::string const& path, int minor = 6) {
    NyxNativeIO io;
    io.stream().v_min_ = static_cast<std::uint8_t>(minor);
    return io.save(root, path.c_str(), nullptr);
}

}  // namespace modelfixture
