// libFuzzer harness for the native model reader. Each input is written to
// a file and loaded; a tree that loads is walked the way its users walk it
// (searches, spheres, animation values, effective states). The first corpus
// directory on the command line is emptied and seeded with models of every
// kind from our writer, of versions 2.6 and 2.2, so a run of a few seconds
// starts deep inside the records.

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "KbxLogger.h"
#include "ModelFixtures.h"
#include "NyxAnimationNode.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"

namespace {

std::string g_dir;
std::string g_path;
NyxScene* g_scene = nullptr;

void removeInputDir() {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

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
    // Inputs go to memory when it can be had: rewriting one file of a disk
    // file system thousands of times a second waits for its flushes.
    char shm[] = "/dev/shm/vtmodelfuzz.XXXXXX";
    char tmp[] = "/tmp/vtmodelfuzz.XXXXXX";
    char const* dir = mkdtemp(shm);
    if (!dir) dir = mkdtemp(tmp);
    if (!dir) return 0;
    g_dir = dir;
    g_path = g_dir + "/input.nyx";
    std::atexit(removeInputDir);
    for (int i = 1; i < *argc; ++i) {
        char const* arg = (*argv)[i];
        if (arg[0] == '-') continue;
        std::error_code ec;
        std::filesystem::remove_all(arg, ec);
        std::filesystem::create_directories(arg, ec);
        writeSeeds(arg);
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (g_path.empty()) return 0;
    // A new file each time, never one truncated in place.
    unlink(g_path.c_str());
    FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    NyxNativeIO io;
    KbxRef<NyxGroup> root = io.load(g_scene, g_path.c_str(), nullptr, nullptr);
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
