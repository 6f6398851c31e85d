// libFuzzer harness for the native model reader. Each input is written to
// a file and loaded; a tree that loads is walked the way its users walk it
// (searches, spheres, animation values, effective states). The first corpus
// directory on the command line is emptied and seeded with models of every
// kind from our writer, of versions 2.6 and 2.2, so a run of a few seconds
// starts deep inside the records.

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KbxLogger.h"
#include "LibFuzzerInput.h"
#include "ModelFixtures.h"
#include "NyxAnimationNode.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"

namespace {

NyxScene* g_scene = nullptr;

void writeSeeds(std::string const& dir) {
    KbxRef<NyxGroup> const model = modelfixture::everyKind(g_scene);
    // States with shared attributes, as the writer stores them.
    KbxRef<NyxState> const state = model->state_;
    state->disable(GL_LIGHTING);
    model->findNode("far")->state_ = state;
    for (int minor : {6, 2}) modelfixture::write(model.get(), dir + "/seed" + std::to_string(minor) + ".nyx", minor);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The refusals come by the thousand; crashes are reported all the same.
    Kbx::log.setLogLevel(Kbx::LOG_FATAL);
    g_scene = new NyxScene;
    vtfuzz::setUp(argc, argv, "nyx", writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (!vtfuzz::writeInput(data, size)) return 0;
    NyxNativeIO io;
    KbxRef<NyxGroup> root = io.load(g_scene, vtfuzz::inputPath().c_str(), nullptr, nullptr);
    if (!root) return 0;
    std::vector<KbxRef<NyxNode>> all;
    root->findNodeSubstr("", all);
    root->recalcBSphere();
    for (auto const& node : all) {
        node->isEnabled(GL_BLEND);
        if (auto* anim = dynamic_cast<NyxAnimationNode*>(node.get()))
            for (double v : {-1.0, 0.5, 2.0}) anim->setNormValue(v);
    }
    return 0;
}
