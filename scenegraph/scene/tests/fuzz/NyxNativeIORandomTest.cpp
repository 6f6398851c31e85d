// Damaged native model files (states with texture units included): valid files from our writer with bits
// flipped, words overwritten with extreme values and pieces cut out,
// repeated or inserted. Whatever the bytes, a load ends without a crash or
// a huge allocation, and a tree it returns is finite: searches and sphere
// updates over it end. Seeded, so every run covers the same files.

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationWatch.h"
#include "NyxAlphaFunc.h"
#include "NyxColorAttribute.h"
#include "ModelFixtures.h"
#include "NyxMaterialAttribute.h"
#include "NyxIndexRender.h"
#include "NyxLODGroup.h"
#include "NyxLinearControl.h"
#include "NyxNativeIO.h"
#include "NyxProgram.h"
#include "NyxQuaternionAnim.h"
#include "NyxTranslateAnim.h"
#include "NyxVertexArrayGroup.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "NyxTextureEnv.h"
#include "NyxTextureGen.h"
#include "TestSupport.h"

namespace {

using modelfixture::addKinds;
using modelfixture::named;

// Indices that reach past their group's vertices. Animation nodes are set
// to values between and beyond their keys, which must not index past them.
bool sound(NyxNode* node) {
    if (auto* part = dynamic_cast<NyxIndexRender*>(node)) {
        NyxVertexArrayGroup const* g = part->findArrayGroup();
        if (!g) return true;
        long const n = g->vertex_array_ ? g->vertex_array_->getSize() : 0;
        for (auto const& a : part->getIndexArrays())
            if (a && a->maxIndex() >= n && part->getParents().size() == 1) return false;
    }
    if (auto* anim = dynamic_cast<NyxAnimationNode*>(node))
        for (double v : {-1.0, 0.5, 2.0}) anim->setNormValue(v);
    return true;
}

// A tree with shared children and states, as our writer stores it.
std::string validFile(vttest::TempDir const& tmp, NyxScene* scene, int minor) {
    KbxRef<NyxGroup> root = named(scene, "root");
    KbxRef<NyxGroup> shared = named(scene, "shared part");
    KbxRef<NyxState> state = new NyxState;
    state->enable(GL_BLEND);
    state->disable(GL_LIGHTING);
    KbxRef<NyxEmission> glow = new NyxEmission;
    state->addAttribute(glow.get());
    state->addAttribute(new NyxAlphaFunc(GL_GREATER, 0.25f));
    // A program with its sources inline, a shader named by file and every uniform kind.
    KbxRef<NyxProgram> program = new NyxProgram;
    program->inline_sources_ = true;
    for (std::uint32_t type : {GL_VERTEX_SHADER_ARB, GL_FRAGMENT_SHADER_ARB}) {
        KbxRef<NyxShader> shader = new NyxShader;
        shader->type_ = type;
        shader->filename_ = "shaders/part.glsl";
        shader->source_ = "void main() {}";
        program->addShader(shader.get());
    }
    program->uniforms_.emplace_back(program.get(), "unset");
    program->uniforms_.emplace_back(program.get(), "unit");
    program->uniforms_.back().initi(1);
    program->uniforms_.emplace_back(program.get(), "colour");
    program->uniforms_.back().initf(4);
    state->addAttribute(program.get());
    // Texture units with a shared texture, environment and generators.
    KbxRef<NyxTexture2D> skin = new NyxTexture2D(nullptr, NyxImage::RGB_24);
    skin->setImageReader(NyxImageIO::create("skin.bmp", nullptr));
    KbxRef<NyxTextureEnv> decal = new NyxTextureEnv(GL_DECAL);
    decal->addParameter(GL_RGB_SCALE, 2);
    state->setTexture(skin.get(), 0);
    state->enableTexture(GL_TEXTURE_2D, 0);
    state->getTextureUnit(0)->environment_ = decal;
    state->getTextureUnit(2)->generator_ = new NyxTextureGen;
    state->getTextureUnit(2)->generator_->setMode(GL_EYE_LINEAR);
    state->setReflection(40, 1);
    root->state_ = state;
    for (char const* name : {"a", "bb", "ccc"}) {
        KbxRef<NyxGroup> g = named(scene, name);
        g->addChild(shared.get());
        g->addChild(named(scene, "leafish").get());
        g->state_ = name[0] == 'a' ? state : KbxRef<NyxState>(new NyxState);
        if (name[0] == 'c') {
            g->state_->setTexture(skin.get(), 1);
            g->state_->getTextureUnit(1)->environment_ = decal;
            g->state_->addAttribute(glow.get());
            g->state_->addAttribute(new NyxColorAttribute);
        }
        g->use_display_list_ = name[0] == 'b';
        root->addChild(g.get());
    }
    addKinds(scene, root.get());
    std::string const path = tmp.file("valid" + std::to_string(minor) + ".nyx");
    EXPECT_TRUE(modelfixture::write(root.get(), path, minor));
    return vttest::readFile(path);
}

std::string damage(std::string s, std::mt19937& gen) {
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : std::uniform_int_distribution<size_t>(0, n - 1)(gen); };
    int const edits = std::uniform_int_distribution<int>(1, 3)(gen);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        switch (std::uniform_int_distribution<int>(0, 5)(gen)) {
        case 0:
            s[pick(s.size())] ^= static_cast<char>(1 << pick(8));
            break;
        case 1: {  // a count, code or id replaced by an extreme value
            static std::uint32_t const extremes[] = {
                0,          1,          2,          3,      0x9,     0x10003, 0x10000000, 0x7FFFFFFF, 0x80000000,
                0xFFFFFFFF, 0xFFFF,     0x1000,     0x30003, 0x90003, 0x210003, 0x5003,  0x1401,     0x1830003};
            std::uint32_t const v = extremes[pick(std::size(extremes))];
            size_t const at = pick(s.size());
            for (size_t i = 0; i < 4 && at + i < s.size(); ++i) s[at + i] = static_cast<char>(v >> (8 * i));
            break;
        }
        case 2:
            s.resize(pick(s.size()));
            break;
        case 3:
            s.erase(pick(s.size()), pick(24) + 1);
            break;
        case 4: {  // a piece of the file repeated elsewhere
            size_t const from = pick(s.size());
            std::string const piece = s.substr(from, pick(40) + 1);
            s.insert(pick(s.size() + 1), piece);
            break;
        }
        default: {
            std::string junk(pick(16) + 1, '\0');
            for (char& c : junk) c = static_cast<char>(pick(256));
            s.insert(pick(s.size() + 1), junk);
            break;
        }
        }
    }
    return s;
}

TEST(NyxNativeIORandom, DamagedFilesLoadSafely) {
    vttest::TempDir tmp;
    NyxScene scene;
    vttest::StderrCapture err;  // the refusals are written there
    std::vector<std::string> const valid = {validFile(tmp, &scene, 6), validFile(tmp, &scene, 2)};
    std::mt19937 gen(vttest::fuzzSeed(4104));
    int const rounds = vttest::fuzzRounds(1500);
    int loaded = 0;
    for (int r = 0; r < rounds; ++r) {
        std::string const path =
            tmp.write("d" + std::to_string(r) + ".nyx", damage(valid[static_cast<size_t>(r) % valid.size()], gen));
        NyxNativeIO io;
        KbxRef<NyxGroup> root = io.load(&scene, path.c_str(), nullptr, nullptr);
        if (!root) continue;
        ++loaded;
        std::vector<KbxRef<NyxNode>> all;
        int const n = root->findNodeSubstr("", all);
        ASSERT_EQ(static_cast<size_t>(n), all.size()) << "round " << r;
        root->recalcBSphere();
        for (auto const& node : all) {
            node->isEnabled(GL_BLEND);
            ASSERT_TRUE(sound(node.get())) << "round " << r << ": " << node->name_;
        }
    }
    err.text();
    // Some damage leaves a readable file (a changed name): the records were
    // reached, not only the header checks.
    EXPECT_GT(loaded, 0);
}

// A model under 1 KB with a huge count written over each of its bytes in
// turn: wherever a record takes a count (children, arrays, indices, state
// attributes, texture units), a file announces a huge content there. None
// may cost more than a small budget.
TEST(NyxNativeIORandom, HugeCountsAnywhereCostLittle) {
    vttest::TempDir tmp;
    NyxScene scene;
    KbxRef<NyxGroup> root = named(&scene, "r");
    KbxRef<NyxState> state = new NyxState;
    state->enable(GL_BLEND);
    state->addAttribute(new NyxAlphaFunc(GL_GREATER, 0.25f));
    KbxRef<NyxTexture2D> skin = new NyxTexture2D(nullptr, NyxImage::RGB_24);
    skin->setImageReader(NyxImageIO::create("skin.bmp", nullptr));
    state->setTexture(skin.get(), 0);
    root->state_ = state;
    // A mesh of three vertices with every array, drawn by two index arrays,
    // under a level-of-detail group.
    KbxRef<NyxVertexArrayGroup> mesh = new NyxVertexArrayGroup(&scene);
    KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f;
    for (int i = 0; i < 3; ++i) v->addPoint3d(AmxPoint3d(i, i * i, 1));
    mesh->vertex_array_ = v.get();
    mesh->normal_array_ = new NyxNormalArray3f(3);
    mesh->color_array_ = new NyxColorArray4ub(3);
    mesh->texcoord_arrays_ = {new NyxTexCoordArray2f(3)};
    KbxRef<NyxIndexRender> part = new NyxIndexRender(&scene);
    KbxRef<NyxIndexArray16> fan = new NyxIndexArray16(GL_TRIANGLE_FAN);
    KbxRef<NyxIndexArray32> list = new NyxIndexArray32(GL_TRIANGLES);
    for (int i : {0, 1, 2}) fan->addIndex(i), list->addIndex(2 - i);
    part->addIndexArray(fan.get());
    part->addIndexArray(list.get());
    mesh->addChild(part.get());
    KbxRef<NyxLODGroup> lod = new NyxLODGroup(&scene);
    lod->addChild(mesh.get());
    lod->setTolerance(0, 300);
    root->addChild(lod.get());
    std::string const path = tmp.file("small.nyx");
    ASSERT_TRUE(modelfixture::write(root.get(), path, 6));
    std::string const bytes = vttest::readFile(path);
    ASSERT_LT(bytes.size(), 1024u);
    vttest::StderrCapture err;
    int n = 0;
    vttest::Costliest const worst = vttest::costliestHugeCount(bytes, [&](std::string const& file) {
        NyxNativeIO io;
        io.load(&scene, tmp.write("h" + std::to_string(n++) + ".nyx", file).c_str(), nullptr, nullptr);
    });
    err.text();
    EXPECT_LE(worst.total, 16u << 20) << "a count of " << worst.value << " at byte " << worst.offset;
}

}  // namespace
