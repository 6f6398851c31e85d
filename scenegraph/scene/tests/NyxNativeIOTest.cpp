// Native model files: the record bytes, a byte-exact round trip with shared
// children and states, the version gates, the refusal of damaged files, and
// the factory that picks a reader by the file name.

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NyxBlendFunc.h"
#include "NyxDepthMask.h"
#include "ModelFixtures.h"
#include "NyxLODGroup.h"
#include "NyxMaterialAttribute.h"
#include "NyxNativeIO.h"
#include "NyxQuaternionAnim.h"
#include "NyxTranslateAnim.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "NyxTextureManager.h"
#include "SceneTestNodes.h"
#include "TestSupport.h"

namespace {

using namespace std::string_literals;

// Writes v with the lowest byte first, whatever the byte order of the machine: each shift brings
// byte i to the bottom and the cast keeps only those eight bits. le32(0x10003) gives 03 00 01 00,
// the first four bytes of a group record.
std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// The expected 42-byte header: 4 magic, 2 version, 4 zero, 8 and 8 for the two texts, 16 zero. The
// s suffix matters throughout these helpers, because a plain literal turned into a std::string
// would stop at its first null byte.
std::string const header = "NYX2\x02\x06"s + le32(0) + "Unknown\0"s + "Unknown\0"s + std::string(16, '\0');

// Record pieces of hand-made files.
std::string ref(std::uint32_t code, std::uint32_t id) { return le32(code) + le32(id); }
// Code 0 with id 0 fills the state slot of a group that has no state; the slot is written even
// then, so it always takes eight bytes.
std::string const none = ref(0, 0);
// The node part of a group named "" with the scoped-state flag and a state
// record, then the display-list byte and the child count.
std::string groupHead(std::string const& state, std::int32_t children) {
    // An empty name takes two zero bytes. With the two flag bytes, an eight-byte state slot, the
    // display-list byte and the count, a group without state needs 17 bytes after its code and id.
    return "\0\0"s + "\x01\x00"s + state + "\0"s + le32(static_cast<std::uint32_t>(children));
}
// The first word is the capability count and the third the attribute count; the damaged-file cases
// below put huge values in just these places. This body follows a code and id, as in ref(0x9, 2) +
// empty_state.
std::string const empty_state = le32(0) + le32(0) + le32(0) + le32(0) + "\xff\xff\x00\x00"s;

// Both helpers go through real files and use a new NyxNativeIO for each call, so no ids or shared
// objects carry over from one load or save to the next. Models held by a test body or by a derived
// fixture are released before scene_.
class NyxNativeIOTest : public ::testing::Test {
protected:
    // Returns a null reference when the file is refused. Whatever the reader printed goes to err
    // if it is given, so a test can check both the refusal and its message, or that a good load
    // stayed silent.
    KbxRef<NyxGroup> load(std::string const& bytes, std::string* err = nullptr) {
        std::string const path = tmp_.write("in" + std::to_string(files_++) + ".nyx", bytes);
        NyxNativeIO io;
        // Must exist before the load starts, or the messages would go to the real stderr and err
        // would stay empty.
        vttest::StderrCapture capture;
        KbxRef<NyxGroup> root = io.load(&scene_, path.c_str(), nullptr, nullptr);
        std::string const text = capture.text();
        if (err) *err = text;
        return root;
    }
    // The minor version is set on the stream before saving, since it decides both the header byte
    // and which fields the records hold. A failed save is reported but does not stop the test; the
    // file is read back anyway.
    std::string save(NyxGroup const* root, int minor = 6) {
        std::string const path = tmp_.file("out" + std::to_string(files_++) + ".nyx");
        NyxNativeIO io;
        io.stream().v_min_ = static_cast<std::uint8_t>(minor);
        EXPECT_TRUE(io.save(root, path.c_str(), nullptr));
        return vttest::readFile(path);
    }

    vttest::TempDir tmp_;
    NyxScene scene_;
    // Counts loads and saves together, so each call gets its own file name (in0, out1, in2 and so
    // on) and none reads what another left behind.
    int files_ = 0;
};

// Pins the layout byte by byte: 4 code + 4 id + 8 name + 2 flags + 8 empty state slot + 1 display
// list + 4 child count = 31. The group is never named here, yet "(Group)" is what the file holds.
TEST_F(NyxNativeIOTest, ChildlessGroupIsThirtyOneBytes) {
    KbxRef<NyxGroup> g = new NyxGroup(&scene_);
    std::string const expected = "\x03\x00\x01\x00"s + "\x01\x00\x00\x00"s + "(Group)\0"s + "\x01\x00"s +
                                 std::string(8, '\0') + "\0"s + std::string(4, '\0');
    // Checks the expectation itself first, so a slip in the literals is not taken for a change in
    // the format.
    ASSERT_EQ(expected.size(), 31u);
    EXPECT_EQ(save(g.get()), header + expected);
}

// root (state S) ── a (no scoped state, display list) ── shared (state S)
//               └── b ── shared
//                     └── c (own state)
class NyxNativeRoundTrip : public NyxNativeIOTest {
protected:
    // Builds a graph in which a node, a state and an attribute are each used twice. A writer that
    // copied instead of referring back would give more records, and a reader that did so would
    // break the pointer comparisons below.
    void SetUp() override {
        root_ = scenetest::group(&scene_, "model");
        KbxRef<NyxGroup> a = scenetest::group(&scene_, "a");
        KbxRef<NyxGroup> b = scenetest::group(&scene_, "bb");
        KbxRef<NyxGroup> shared = scenetest::group(&scene_, "shared");
        KbxRef<NyxGroup> c = scenetest::group(&scene_, "");
        KbxRef<NyxState> s = new NyxState;
        s->enable(GL_CULL_FACE);
        s->enable(GL_BLEND);
        s->disable(GL_LIGHTING);
        // Both nodes hold the same state object, so the attributes added to s further down show up
        // in both.
        root_->state_ = s;
        shared->state_ = s;
        KbxRef<NyxDiffuse> diffuse = new NyxDiffuse;
        diffuse->setColor(GL_FRONT, {1, 0.5f, 0.25f, 1});
        s->addAttribute(diffuse.get());
        s->addAttribute(NyxBlendFunc::alpha_blend_.get());
        c->state_ = new NyxState;
        c->state_->disable(GL_DEPTH_TEST);
        // The same diffuse object as in s, so sharing is tested across two different states and
        // not only within one.
        c->state_->addAttribute(diffuse.get());
        c->state_->addAttribute(new NyxDepthMask(false));
        // Clears the scoped-state flag on this one node, so the file has a group with the bit off
        // as well as groups with it on.
        a->push_state_ = false;
        a->use_display_list_ = true;
        root_->addChild(a.get());
        root_->addChild(b.get());
        a->addChild(shared.get());
        b->addChild(shared.get());
        b->addChild(c.get());
    }
    KbxRef<NyxGroup> root_;
};

// Comparing the bytes alone could hide an error that reader and writer share, so the loaded graph
// is checked field by field first and then written again.
TEST_F(NyxNativeRoundTrip, ReadsBackWhatWasWrittenAndWritesTheSameBytes) {
    std::string const bytes = save(root_.get());
    std::string err;
    KbxRef<NyxGroup> back = load(bytes, &err);
    ASSERT_TRUE(back) << err;
    EXPECT_EQ(err, "");

    EXPECT_EQ(back->name_, "model");
    auto* a = dynamic_cast<NyxGroup*>(back->findNode("a"));
    auto* b = dynamic_cast<NyxGroup*>(back->findNode("bb"));
    auto* shared = dynamic_cast<NyxGroup*>(back->findNode("shared"));
    ASSERT_TRUE(a && b && shared);
    EXPECT_TRUE(a->use_display_list_);
    EXPECT_FALSE(b->use_display_list_);
    // A cleared scoped-state bit keeps the constructor's choice.
    EXPECT_TRUE(a->push_state_);
    // One shared child with two parents, one shared state.
    ASSERT_EQ(shared->getParents().size(), 2u);
    // Compares addresses: b's first child was written as a reference, because the node had already
    // been written under a.
    EXPECT_EQ(b->getChildren()[0].get(), shared);
    ASSERT_TRUE(back->state_);
    EXPECT_EQ(shared->state_.get(), back->state_.get());
    EXPECT_TRUE(back->state_->isEnabled(GL_BLEND));
    EXPECT_TRUE(back->state_->isEnabled(GL_CULL_FACE));
    EXPECT_TRUE(back->state_->isDisabled(GL_LIGHTING));
    // An assertion, not an expectation, because the next line indexes the second child.
    ASSERT_EQ(b->getChildren().size(), 2u);
    auto const& c = b->getChildren()[1];
    ASSERT_TRUE(c->state_);
    EXPECT_TRUE(c->state_->isDisabled(GL_DEPTH_TEST));
    EXPECT_EQ(c->getParents()[0], b);
    // Attributes with their values, one shared between two states.
    auto* diffuse = dynamic_cast<NyxDiffuse*>(back->state_->getAttribute(NyxDiffuse::Type()));
    ASSERT_TRUE(diffuse);
    EXPECT_EQ(diffuse->faces_, 5);
    EXPECT_EQ(diffuse->front_, (NyxColor4f{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(c->state_->getAttribute(NyxDiffuse::Type()), diffuse);
    // c's own state has no blend function and b has no state, so the lookup has to climb to the
    // root. It works only if the parent links were rebuilt on loading.
    EXPECT_EQ(c->getStateAttribute(NyxBlendFunc::Type()), back->state_->getAttribute(NyxBlendFunc::Type()));
    EXPECT_FALSE(static_cast<NyxDepthMask*>(c->getStateAttribute(NyxDepthMask::Type()))->flag_);

    // The scoped-state flag as it was aside, the same bytes again.
    a->push_state_ = false;
    // Equal bytes also mean that ids are given out in the same order for the loaded graph as for
    // the original. The flag has to be cleared first, since loading left it true and it would be
    // written as set.
    EXPECT_EQ(save(back.get()), bytes);
}

TEST_F(NyxNativeIOTest, EveryKindComesBackAndWritesTheSameBytes) {
    KbxRef<NyxGroup> const model = modelfixture::everyKind(&scene_);
    std::string const bytes = save(model.get());
    std::string err;
    KbxRef<NyxGroup> back = load(bytes, &err);
    ASSERT_TRUE(back) << err;
    EXPECT_EQ(save(back.get()), bytes);

    for (std::uint32_t kind : {NyxGroup::Type(), NyxTransform::Type(), NyxLODGroup::Type(), NyxLinearControl::Type(),
                               NyxQuaternionAnim::Type(), NyxTranslateAnim::Type(), NyxVertexArrayGroup::Type(),
                               NyxIndexRender::Type()}) {
        // Each kind is counted in both graphs with fresh vectors, so a kind lost or read back as
        // another shows up even where no named node is checked below.
        std::vector<KbxRef<NyxNode>> before, after;
        EXPECT_EQ(back->findType(kind, after), model->findType(kind, before)) << std::hex << kind;
    }
    EXPECT_EQ(back->findNode("shared")->getParents().size(), 2u);
    EXPECT_TRUE(dynamic_cast<NyxGroup*>(back->findNode("left"))->use_display_list_);
    EXPECT_FALSE(dynamic_cast<NyxGroup*>(back->findNode("right"))->use_display_list_);
    auto* lod = dynamic_cast<NyxLODGroup*>(back->findNode("lod"));
    ASSERT_TRUE(lod && lod->getLevels().size() == 2);
    EXPECT_EQ(lod->getLevels()[1].node->name_, "far");
    EXPECT_EQ(lod->getLevels()[1].range, 300);
    auto* turn = dynamic_cast<NyxQuaternionAnim*>(back->findNode("turn"));
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->getKeyValues(), (std::vector<double>{0, 2}));
    // An exact comparison: 0.6 has no exact binary form, so a key that passed through single
    // precision on the way would differ here.
    EXPECT_EQ(turn->getKeys()[1].y, 0.6);
    auto* mesh = dynamic_cast<NyxVertexArrayGroup*>(back->findNode("mesh"));
    ASSERT_TRUE(mesh && mesh->getChildren().size() == 2);
    auto const* a = dynamic_cast<NyxIndexRender*>(mesh->getChildren()[0].get());
    auto const* b = dynamic_cast<NyxIndexRender*>(mesh->getChildren()[1].get());
    ASSERT_TRUE(a && b);
    // The two renders use one index array in memory, not two equal ones.
    EXPECT_EQ(a->getIndexArrays()[0].get(), b->getIndexArrays()[0].get());
}

// A reader has to accept files that lack the later fields and fall back to defaults, while the
// writer has to leave those fields out when asked for an older minor version.
TEST_F(NyxNativeRoundTrip, OlderVersionsLeaveOutTheirLaterFields) {
    // 2.2: no display-list bytes, no reflection fields in states.
    std::string const v26 = save(root_.get(), 6);
    // The difference is 5 + 8 = 13 bytes. The shared group and the shared state count once each,
    // because their second use is only a reference.
    std::string const v22 = save(root_.get(), 2);
    // Five groups, two state records.
    EXPECT_EQ(v26.size() - v22.size(), 5u + 2u * 4u);
    // The minor version is the sixth byte of the file, right after the four magic bytes and the
    // major version.
    EXPECT_EQ(v22[5], '\x02');
    std::string err;
    KbxRef<NyxGroup> back = load(v22, &err);
    ASSERT_TRUE(back) << err;
    // The flag was set on a when saving; without its byte in the file it comes back as false.
    EXPECT_FALSE(dynamic_cast<NyxGroup*>(back->findNode("a"))->use_display_list_);
    EXPECT_EQ(back->state_->getReflectionAmount(), -1);
    EXPECT_TRUE(back->findNode("shared")->state_->isEnabled(GL_BLEND));

    // An older header (2 bytes after the versions) and version 2.0's records.
    std::string const old = "NYX2\x02\x00\x00\x00"s + v22.substr(42);
    back = load(old, &err);
    ASSERT_TRUE(back) << err;
    EXPECT_EQ(back->findNode("shared")->getParents().size(), 2u);
}

TEST_F(NyxNativeRoundTrip, NodesWithoutAReaderAreLeftOutOfTheFile) {
    // A leaf first in a level group: the level pairs must still match the
    // children written, or the ranges land on the wrong levels.
    KbxRef<NyxLODGroup> lod = new NyxLODGroup(&scene_);
    lod->name_ = "lod";
    // This leaf owns level 0 with range 5. When it is dropped its range must go too, leaving near
    // with 100 and far with 900; pairing by the old index would give near 5 and far 100.
    lod->addChild(new scenetest::Leaf(&scene_, "label in lod"));
    lod->addChild(scenetest::group(&scene_, "near").get());
    lod->addChild(scenetest::group(&scene_, "far").get());
    // Levels are kept sorted: set from the last one down.
    lod->setTolerance(2, 900);
    lod->setTolerance(1, 100);
    lod->setTolerance(0, 5);
    root_->addChild(lod.get());
    root_->addChild(new scenetest::Leaf(&scene_, "label"));
    std::string bytes;
    {
        // The inner scope ends this capture before load() starts its own. The save still succeeds:
        // a skipped node brings a warning, not a failure.
        vttest::StderrCapture capture;
        bytes = save(root_.get());
        std::string const warned = capture.text();
        EXPECT_NE(warned.find("node type 0x00000003 has no reader, \"label\" not saved"), std::string::npos) << warned;
        EXPECT_NE(warned.find("\"label in lod\" not saved"), std::string::npos) << warned;
    }
    std::string err;
    KbxRef<NyxGroup> back = load(bytes, &err);
    ASSERT_TRUE(back) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(back->findNode("label"), nullptr);
    // Root had four children, a, bb, lod and the leaf; the stored child count must be the number
    // written, or the reader would look for a fourth record.
    EXPECT_EQ(back->getChildren().size(), 3u);
    auto* lod2 = dynamic_cast<NyxLODGroup*>(back->findNode("lod"));
    ASSERT_TRUE(lod2);
    ASSERT_EQ(lod2->getLevels().size(), 2u);
    EXPECT_EQ(lod2->getLevels()[0].node->name_, "near");
    EXPECT_EQ(lod2->getLevels()[0].range, 100);
    EXPECT_EQ(lod2->getLevels()[1].node->name_, "far");
    EXPECT_EQ(lod2->getLevels()[1].range, 900);
}

// Cuts the file at each possible length, from empty to one byte short. Each cut must give a null
// root and some message, so no field may be taken as optional just because the file ends.
TEST_F(NyxNativeRoundTrip, EveryCutFileIsRefused) {
    std::string const bytes = save(root_.get());
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::string err;
        EXPECT_FALSE(load(bytes.substr(0, n), &err)) << n;
        EXPECT_FALSE(err.empty()) << n;
    }
}

TEST_F(NyxNativeIOTest, DamagedFilesAreRefusedWithAMessage) {
    // In these files ids are handed out by hand: the root group is 1 and the next object is 2.
    // Code 0x10003 starts a group, 0x9 a state, and 0x10000000 refers back to an id read earlier.
    std::string const root = ref(0x10003, 1);
    std::string const state = ref(0x9, 2) + empty_state;
    struct Case {
        char const* what;
        std::string bytes;
        std::string message;
    };
    // Each case breaks one thing and expects the message for it. Two of them refer to an id that
    // exists but belongs to the wrong kind, a state used as a child and a node used as a state, so
    // an id lookup alone is not enough. In the bad magic message the bytes N, Y, X, 3 appear in
    // file order as 4e 59 58 33.
    std::vector<Case> const cases = {
        {"bad magic", "NYX3"s + header.substr(4), "NyxObjectIO: Bad magic! (0x4e595833)"},
        {"cut header", header.substr(0, 30), "read header failed"},
        {"no root", header + le32(0x10003), "root record cut short"},
        {"plain node root", header + ref(0x3, 1), "illegal root node type: 0x00000003"},
        {"reference as root", header + ref(0x10000000, 1), "illegal root node type: 0x10000000"},
        {"child not read yet", header + root + groupHead(none, 1) + ref(0x10000000, 2), "no node read before"},
        {"child is a state", header + root + groupHead(state, 1) + ref(0x10000000, 2), "no node read before"},
        {"child is the root", header + root + groupHead(none, 1) + ref(0x10000000, 1), "closes a cycle"},
        {"grandchild is the root",
         header + root + groupHead(none, 1) + ref(0x10003, 2) + groupHead(none, 1) + ref(0x10000000, 1),
         "closes a cycle"},
        // A body of unknown length: what follows could not be found.
        {"unknown child kind", header + root + groupHead(none, 2) + ref(0x1003, 2) + groupHead(none, 0) + none,
         "NyxGroup: unknown node type: 0x00001003"},
        {"state not read yet", header + root + groupHead(ref(0x10000000, 5), 0), "no state read before"},
        {"state is a node", header + root + groupHead(ref(0x10000000, 1), 0), "no state read before"},
        {"child count huge", header + root + groupHead(none, 0x7fffffff) + none, "child count beyond the file"},
        {"capability count huge", header + root + groupHead(ref(0x9, 2) + le32(0xfffffff0), 0),
         "capability count beyond the file"},
        {"attribute count huge", header + root + groupHead(ref(0x9, 2) + le32(0) + le32(0) + le32(0x40000000), 0),
         "attribute count beyond the file"},
        {"attribute not read yet",
         header + root + groupHead(ref(0x9, 2) + le32(0) + le32(0) + le32(1) + ref(0x10000000, 3), 0),
         "reference to an attribute not read before"},
    };
    for (auto const& c : cases) {
        std::string err;
        EXPECT_FALSE(load(c.bytes, &err)) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        // The general line is expected only once the file goes on past the root's code and id,
        // that is beyond 42 + 8 = 50 bytes. The five shorter cases fail earlier and are checked
        // for their own message only.
        if (c.bytes.size() > header.size() + 8) {
            EXPECT_NE(err.find("NyxNativeIO: load failed!"), std::string::npos) << c.what << ": " << err;
        }
    }
}

// Saves one textured model and loads it three times, twice with the scene's manager and once with
// a separate one.
TEST_F(NyxNativeIOTest, TexturesGoToTheGivenManagerElseTheScenes) {
    KbxRef<NyxGroup> model = scenetest::group(&scene_, "textured");
    model->state_ = new NyxState;
    KbxRef<NyxTexture2D> skin = new NyxTexture2D(nullptr, NyxImage::RGB_24);
    skin->setImageReader(NyxImageIO::create("skin.bmp", nullptr));
    model->state_->setTexture(skin.get(), 0);
    std::string const path = tmp_.write("textured.nyx", save(model.get()));

    auto textureOf = [](NyxGroup const* root) { return root->state_->getTextureUnit(0)->texture_.get(); };
    NyxNativeIO first, second, third;
    // The directory is joined to the stored image name, so the manager's key is
    // "/textures/skin.bmp".
    KbxRef<NyxGroup> a = first.load(&scene_, path.c_str(), "/textures", nullptr);
    KbxRef<NyxGroup> b = second.load(&scene_, path.c_str(), "/textures", nullptr);
    ASSERT_TRUE(a && b);
    // Two models, one texture: the scene's manager knows it by its path.
    EXPECT_EQ(textureOf(a.get()), textureOf(b.get()));
    EXPECT_EQ(scene_.texture_manager_.findTexture("/textures/skin.bmp").get(), textureOf(a.get()));

    // Declared before c, so the manager outlives the model whose texture it holds.
    NyxTextureManager own;
    KbxRef<NyxGroup> c = third.load(&scene_, path.c_str(), "/textures", &own);
    ASSERT_TRUE(c);
    // A separate manager does not look into the scene's, so the same path gives a second texture
    // object.
    EXPECT_NE(textureOf(c.get()), textureOf(a.get()));
    EXPECT_EQ(own.findTexture("/textures/skin.bmp").get(), textureOf(c.get()));
}

TEST_F(NyxNativeIOTest, NestingIsBounded) {
    // Builds a chain of groups with ids from 1 to levels, each holding the next one; the last has
    // a child count of 0.
    auto nested = [](int levels) {
        std::string bytes = header;
        for (int i = 1; i <= levels; ++i) bytes += ref(0x10003, i) + groupHead(none, i < levels ? 1 : 0);
        return bytes;
    };
    std::string err;
    // The root does not count towards the bound, so max_depth + 1 groups in a chain still load and
    // one more is refused.
    KbxRef<NyxGroup> deep = load(nested(NyxNativeIO::max_depth + 1), &err);
    ASSERT_TRUE(deep) << err;
    EXPECT_FALSE(load(nested(NyxNativeIO::max_depth + 2), &err));
    EXPECT_NE(err.find("nested too deep"), std::string::npos) << err;
}

TEST_F(NyxNativeIOTest, SharingThatExpandsBeyondTheBoundIsRefused) {
    // Each group holds the next one twice: level k expands to 2^(k+1) - 1
    // nodes in a file of a few bytes per level.
    auto doubled = [](int levels) {
        std::string bytes = header;
        for (int k = levels; k > 0; --k) {
            std::uint32_t const id = static_cast<std::uint32_t>(levels - k + 1);
            bytes += ref(0x10003, id) + groupHead(none, 2);
        }
        bytes += ref(0x10003, static_cast<std::uint32_t>(levels + 1)) + groupHead(none, 0);
        for (int k = 1; k <= levels; ++k) bytes += ref(0x10000000, static_cast<std::uint32_t>(levels - k + 2));
        return bytes;
    };
    ASSERT_EQ(NyxNativeIO::max_expanded_nodes, 1u << 20);
    std::string err;
    KbxRef<NyxGroup> most = load(doubled(19), &err);  // 2^20 - 1 nodes
    ASSERT_TRUE(most) << err;
    NyxNode const* inner = most.get();
    // Walks down through the first child at all 19 levels; equal addresses show that the reader
    // linked the shared group instead of building it twice.
    for (int k = 0; k < 19; ++k) {
        auto const* g = dynamic_cast<NyxGroup const*>(inner);
        ASSERT_TRUE(g);
        ASSERT_EQ(g->getChildren().size(), 2u);
        EXPECT_EQ(g->getChildren()[0].get(), g->getChildren()[1].get()) << "shared, not copied";
        inner = g->getChildren()[0].get();
    }
    // 20 levels is the first size over the bound, with 2^21 - 1 nodes. 40 levels makes 2^41 - 1,
    // more than 32 bits can count, from a file of only 1387 bytes.
    for (int levels : {20, 40}) {
        EXPECT_FALSE(load(doubled(levels), &err)) << levels;
        EXPECT_NE(err.find("shared groups expand to more than 1048576 nodes"), std::string::npos) << err;
    }
}

// A save that runs out of room must leave the file at the target path as it was, so the target may
// not be emptied or written over before the new data is complete.
TEST_F(NyxNativeIOTest, AFailedSaveKeepsTheOlderModel) {
    KbxRef<NyxGroup> big = scenetest::group(&scene_, "big");
    for (int i = 0; i < 400; ++i) big->addChild(scenetest::group(&scene_, "child " + std::to_string(i)).get());
    std::string const older = save(scenetest::group(&scene_, "older").get());
    std::string const path = tmp_.write("model.nyx", older);
    {
        // Makes writes fail beyond 4096 bytes, which 400 children exceed. The limit ends with this
        // scope, so the save after it can succeed.
        vttest::FileSizeLimit full(4096);
        NyxNativeIO io;
        vttest::StderrCapture err;
        EXPECT_FALSE(io.save(big.get(), path.c_str(), nullptr));
    }
    EXPECT_EQ(vttest::readFile(path), older);
    ASSERT_TRUE(NyxNativeIO().save(big.get(), path.c_str(), nullptr));
    std::string const saved = vttest::readFile(path);
    EXPECT_GT(saved.size(), 4096u);
    // Saving over an existing file gives the same bytes as saving to a new one, with nothing left
    // of the older model.
    EXPECT_EQ(saved, save(big.get()));
    // Nothing but the saves (model.nyx and the out files of save()).
    for (std::string const& name : vttest::listDir(tmp_.path()))
        EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
}

TEST_F(NyxNativeIOTest, UnwritableAndMissingFilesFail) {
    KbxRef<NyxGroup> g = new NyxGroup(&scene_);
    NyxNativeIO io;
    vttest::StderrCapture err;
    EXPECT_FALSE(io.save(g.get(), tmp_.file("no/such/dir.nyx").c_str(), nullptr));
    // On Linux this device can be opened but refuses each write for lack of space, so the failure
    // comes at the header and not at opening.
    EXPECT_FALSE(io.save(g.get(), "/dev/full", nullptr));
    EXPECT_FALSE(io.load(&scene_, tmp_.file("missing.nyx").c_str(), nullptr, nullptr));
    std::string const text = err.text();
    EXPECT_NE(text.find("NyxNativeIO: couldn't open output file!"), std::string::npos);
    EXPECT_NE(text.find("NyxNativeIO: write header failed!"), std::string::npos) << text;
    EXPECT_NE(text.find("NyxNativeIO: couldn't open input file!"), std::string::npos);
}

// An animation group can be stored below a root, as the test of all kinds shows, but not as the
// root itself. A null root is refused with the same message, and in each case the existing file
// keeps its content.
TEST_F(NyxNativeIOTest, KindsThatCannotStartAFileAreNotSaved) {
    std::string const path = tmp_.write("kept.nyx", "an older model");
    for (KbxRef<NyxGroup> g : {KbxRef<NyxGroup>(new NyxQuaternionAnim(&scene_)),
                               KbxRef<NyxGroup>(new NyxTranslateAnim(&scene_)), KbxRef<NyxGroup>()}) {
        NyxNativeIO io;
        vttest::StderrCapture err;
        EXPECT_FALSE(io.save(g.get(), path.c_str(), nullptr));
        EXPECT_NE(err.text().find("illegal root node type"), std::string::npos);
    }
    EXPECT_EQ(vttest::readFile(path), "an older model");
}

// Stands in for the importers that register themselves from other libraries.
class StubIO : public NyxModelIO {
public:
    KbxRef<NyxGroup> load(NyxScene* scene, char const*, char const*, NyxTextureManager*) override {
        return scenetest::group(scene, "stub");
    }
    bool save(NyxGroup const*, char const*, char const*) override { return false; }
};

TEST_F(NyxNativeIOTest, FactoryChoosesByTheLastThreeCharacters) {
    // The registered key and the paths below differ in case in both directions, so the match has
    // to ignore case on both sides.
    NyxModelIO::registerType("LwO", []() -> std::unique_ptr<NyxModelIO> { return std::make_unique<StubIO>(); });
    struct Case {
        char const* path;
        char const* kind;
    };
    // Only the end of the name counts, with or without a dot: "modelnyx" is native, while
    // "plane.nyx.bak" ends in "bak" and finds no reader. Names shorter than three characters must
    // give null instead of reading before their start.
    for (Case const& c : std::vector<Case>{{"plane.nyx", "native"},
                                           {"PLANE.NYX", "native"},
                                           {"nyx", "native"},
                                           {"modelnyx", "native"},
                                           {"wing.LWO", "stub"},
                                           {"wing.lwo", "stub"},
                                           {"ny", "none"},
                                           {"", "none"},
                                           {"cube.obj", "none"},
                                           {"plane.nyx.bak", "none"}}) {
        std::unique_ptr<NyxModelIO> io = NyxModelIO::create(c.path, "ignored");
        // A missing reader is tested first, then the native class; anything else can only be the
        // stub registered above.
        char const* kind = !io ? "none" : dynamic_cast<NyxNativeIO*>(io.get()) ? "native" : "stub";
        EXPECT_STREQ(kind, c.kind) << c.path;
    }
    EXPECT_EQ(NyxModelIO::create(nullptr), nullptr);

    // The base's placed load is the plain one.
    std::unique_ptr<NyxModelIO> stub = NyxModelIO::create("x.lwo");
    AmxTransform3f m;
    m.setTranslate(1, 2, 3);
    // The call goes through the base type, because the stub's own load hides the longer overload.
    // The result is the stub's group itself, with no transform around it although the last
    // argument is true.
    KbxRef<NyxGroup> placed = stub->load(&scene_, "x.lwo", AmxPoint3d(1, 2, 3), m, nullptr, nullptr, true);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->name_, "stub");
}

TEST_F(NyxNativeIOTest, PlacedLoadWrapsTheRootInATransform) {
    KbxRef<NyxGroup> model = scenetest::group(&scene_, "model");
    model->addChild(scenetest::group(&scene_, "part").get());
    std::string const path = tmp_.write("placed.nyx", save(model.get()));
    AmxTransform3f m;
    m.rotate(0.5f, 0, 0, 1);
    // Sets an entry outside the rotation, so a loader that carried over only the rotation part
    // would fail the comparison of all 16 values.
    m.m_[13] = 7;
    // Far from the origin on purpose: if the point were worked into the matrix, the comparison
    // with m would show it.
    AmxPoint3d const unused(1e6, 0, 0);
    NyxNativeIO io;
    std::unique_ptr<NyxModelIO> base = std::make_unique<NyxNativeIO>();

    // Called through a base pointer to check that the native reader's own placed load is the one
    // that runs. With true as the last argument the loaded root becomes the only child of a new
    // transform.
    KbxRef<NyxGroup> const wrapped = base->load(&scene_, path.c_str(), unused, m, nullptr, nullptr, true);
    auto* t = dynamic_cast<NyxTransform*>(wrapped.get());
    ASSERT_TRUE(t);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t->getTransMatrix().m_[i], m.m_[i]) << i;
    ASSERT_EQ(t->getChildren().size(), 1u);
    EXPECT_EQ(t->getChildren()[0]->name_, "model");
    EXPECT_NE(t->findNode("part"), nullptr);

    // With false the matrix is ignored and the file's root comes back as it is.
    KbxRef<NyxGroup> plain = io.load(&scene_, path.c_str(), unused, m, nullptr, nullptr, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name_, "model");

    // A model that does not load gives nothing to wrap.
    vttest::StderrCapture err;
    // The wrapper must not be created before the load has succeeded, or the caller would get an
    // empty transform in place of a null result.
    EXPECT_FALSE(io.load(&scene_, tmp_.file("missing.nyx").c_str(), unused, m, nullptr, nullptr, true));
}

}  // namespace
