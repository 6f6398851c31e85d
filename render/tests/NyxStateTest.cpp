// Render states: capability sets, attributes by type code, and the state
// record in the object stream with attributes shared between states.

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NyxBlendFunc.h"
#include "NyxColorAttribute.h"
#include "NyxDepthMask.h"
#include "NyxMaterialAttribute.h"
#include "NyxObjectIO.h"
#include "NyxShininess.h"
#include "NyxState.h"
#include "NyxTextureEnv.h"
#include "NyxTextureGen.h"
#include "TestSupport.h"

namespace {

// Reflection amount -1 on unit 0.
std::string const no_reflection("\xff\xff\0\0", 4);

// Low byte first, as the stream stores its words: u32(0x10000000) gives 00 00 00 10.
std::string u32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

TEST(NyxState, CapabilitiesAndAttributes) {
    NyxState s;
    // The same code opens each state record in the stream tests below.
    EXPECT_EQ(s.getType(), 0x9u);
    // The two sets exclude each other and the last call wins: a capability that is switched leaves
    // the set it was in.
    s.enable(GL_BLEND);
    s.disable(GL_BLEND);
    EXPECT_FALSE(s.isEnabled(GL_BLEND));
    EXPECT_TRUE(s.isDisabled(GL_BLEND));
    s.enable(GL_BLEND);
    EXPECT_TRUE(s.isEnabled(GL_BLEND));
    EXPECT_FALSE(s.isDisabled(GL_BLEND));

    // Both objects are held here as well, so the replaced one outlives its removal and its
    // reference count can be read.
    KbxRef<NyxDiffuse> first = new NyxDiffuse;
    KbxRef<NyxDiffuse> second = new NyxDiffuse;
    s.addAttribute(first.get());
    s.addAttribute(new NyxAmbient);
    s.addAttribute(second.get());
    // Three were added, but a state keeps one attribute per type code, so the second diffuse took
    // the place of the first.
    EXPECT_EQ(s.getAttributes().size(), 2u);
    EXPECT_EQ(s.getAttribute(NyxDiffuse::Type()), second.get());
    EXPECT_EQ(first->numRef(), 1);                                     // released by the state
    EXPECT_EQ(s.getAttribute(NyxMaterialAttribute::Type()), nullptr);  // full codes only
}

TEST(NyxState, FaceSettersMakeNewAttributes) {
    NyxColor4f const c{0.1f, 0.2f, 0.3f, 0.4f};
    NyxState s;
    s.setNewDiffuse(GL_BACK, c);
    auto* diffuse = static_cast<NyxDiffuse*>(s.getAttribute(NyxDiffuse::Type()));
    ASSERT_NE(diffuse, nullptr);
    // Only the named face is marked, although a diffuse made on its own starts with both_faces.
    // The colour of the other side keeps its default, 0.8.
    EXPECT_EQ(diffuse->faces_, NyxMaterialAttribute::back_face);
    EXPECT_EQ(diffuse->back_.b, 0.3f);
    EXPECT_EQ(diffuse->front_.r, 0.8f);

    // Keeps the first diffuse alive and comparable after the state has replaced it.
    KbxRef<NyxStateAttribute> const shared = diffuse;
    NyxState other;
    other.addAttribute(diffuse);
    s.setNewDiffuse(GL_FRONT, c);  // a new object; the shared one is untouched
    EXPECT_NE(s.getAttribute(NyxDiffuse::Type()), shared.get());
    EXPECT_EQ(static_cast<NyxDiffuse*>(shared.get())->faces_, NyxMaterialAttribute::back_face);

    s.setNewShininess(GL_FRONT_AND_BACK, 32);
    auto* shine = static_cast<NyxShininess*>(s.getAttribute(NyxShininess::Type()));
    // Both faces are stored as the single value 4, and the number goes into both sides.
    EXPECT_EQ(shine->faces_, 4);
    EXPECT_EQ(shine->front_, 32.0f);
    EXPECT_EQ(shine->back_, 32.0f);
    s.setNewAmbient(GL_LINE, c);  // no face: the defaults
    auto* ambient = static_cast<NyxAmbient*>(s.getAttribute(NyxAmbient::Type()));
    EXPECT_EQ(ambient->faces_, NyxMaterialAttribute::both_faces);
    EXPECT_EQ(ambient->front_.r, 0.2f);

    // Asking for unit 3 grows the list to units 0 to 3. The pointer leads into that list, so a
    // change made through it changes the state.
    NyxTextureUnit* const third = s.getTextureUnit(3);
    ASSERT_EQ(s.getTextureUnits().size(), 4u);
    EXPECT_EQ(third, &s.getTextureUnits()[3]);
    // Copies share attributes and unit references.
    s.getTextureUnit(1)->environment_ = new NyxTextureEnv(GL_DECAL);
    // Because the pointers are the same, editing an attribute through one state changes the other
    // too; the setters above avoid that by putting in a new object.
    NyxState copy(s);
    EXPECT_EQ(copy.getAttribute(NyxShininess::Type()), shine);
    EXPECT_EQ(copy.getTextureUnit(1)->environment_.get(), s.getTextureUnit(1)->environment_.get());
}

TEST(NyxState, Reflection) {
    NyxState s;
    s.setReflection(30, 1);
    EXPECT_EQ(s.getReflectionAmount(), 30);
    EXPECT_EQ(s.getReflectionUnit(), 1);
    NyxTextureUnit* u = s.getTextureUnit(1);
    for (std::uint32_t mode : {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R})
        EXPECT_TRUE(u->isEnabled(mode)) << mode;
    ASSERT_TRUE(u->environment_ && u->generator_);
    EXPECT_EQ(u->environment_->mode_, unsigned(GL_COMBINE));
    // The colour is what the amount leaves over: 1 - 30 / 100 = 0.7.
    for (float c : u->environment_->color_) EXPECT_FLOAT_EQ(c, 0.7f);
    ASSERT_EQ(u->environment_->parameters_.size(), 7u);
    // The fourth parameter names the texture of the reflection's own unit, here unit 1.
    EXPECT_EQ(u->environment_->parameters_[3].second, GL_TEXTURE1);
    EXPECT_EQ(u->generator_->mode_, unsigned(GL_REFLECTION_MAP));

    // Amount 0 switches the cube map off and drops the environment and the generator, but the
    // coordinate generation switches stay on.
    s.setReflection(0, 1);
    EXPECT_TRUE(u->isDisabled(GL_TEXTURE_CUBE_MAP));
    EXPECT_TRUE(u->isEnabled(GL_TEXTURE_GEN_R));
    EXPECT_FALSE(u->environment_ || u->generator_);

    // This grows the list by a unit. The checks below ask for unit 2 again and no longer use u,
    // which points into the list.
    s.setReflection(50, 2);
    s.eraseReflection(2);
    // Erasing sets the amount to -1 but keeps the unit number. Unlike amount 0 it leaves the cube
    // map enabled, while the environment goes.
    EXPECT_EQ(s.getReflectionAmount(), -1);
    EXPECT_EQ(s.getReflectionUnit(), 2);
    EXPECT_FALSE(s.getTextureUnit(2)->environment_);
    EXPECT_TRUE(s.getTextureUnit(2)->isEnabled(GL_TEXTURE_CUBE_MAP));
}

class NyxStateStream : public ::testing::Test {
protected:
    // Writes the states as object records after a header of the version.
    std::string write(std::vector<NyxState const*> const& states, int minor = 6) {
        std::string const path = tmp_.file("out" + std::to_string(files_++));
        NyxObjectIO out;
        // Has to be set before the header is written, since the file is all a reader has to learn
        // the version from.
        out.v_min_ = static_cast<std::uint8_t>(minor);
        EXPECT_TRUE(out.open(path, NyxObjectIO::WRITE));
        out.writeFileHeader();
        for (NyxState const* s : states) out.writeObject(s);
        EXPECT_TRUE(out.close());
        return vttest::readFile(path);
    }
    // Reads n state records; stops at the first that fails.
    std::vector<KbxRef<NyxState>> read(std::string const& bytes, size_t n, bool* ok = nullptr) {
        std::string const path = tmp_.write("in" + std::to_string(files_++), bytes);
        NyxObjectIO in;
        EXPECT_TRUE(in.open(path, NyxObjectIO::READ));
        EXPECT_TRUE(in.readFileHeader());
        std::vector<KbxRef<NyxState>> states;
        // Set at the start, so a variable reused from an earlier call doesn't keep its old value.
        if (ok) *ok = true;
        for (size_t i = 0; i < n; ++i) {
            std::uint32_t code;
            std::int32_t id;
            // Takes the code and the id, 8 bytes in all; load() then goes on with the body.
            EXPECT_TRUE(in.readRecord(code, id));
            EXPECT_EQ(code, NyxState::Type());
            KbxRef<NyxState> s = new NyxState;
            // Stored before loading, so a state whose load fails is still returned and tests can
            // look at what it had read by then.
            states.push_back(s);
            if (!s->load(in, nullptr, nullptr)) {
                if (ok) *ok = false;
                break;
            }
            // Entered under its id only after a complete load. From here on later records can
            // refer to this state.
            in.addObject(id, s.get());
        }
        return states;
    }
    vttest::TempDir tmp_;
    int files_ = 0;
};

TEST_F(NyxStateStream, RecordLayoutAndSharedAttributes) {
    // One object added to both states, so the stream has to write it once and refer to it the
    // second time.
    KbxRef<NyxBlendFunc> blend = new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE);
    NyxState a, b;
    a.enable(GL_LIGHTING);
    a.enable(GL_BLEND);
    a.disable(GL_CULL_FACE);
    // Added before the blend function although its code is higher, so the expected order below
    // comes from sorting and not from the order of adding.
    a.addAttribute(new NyxDepthMask(false));
    a.addAttribute(blend.get());
    b.addAttribute(blend.get());
    std::string const bytes = write({&a, &b});

    // Ascending capabilities, attributes in ascending code, no texture units,
    // reflection -1 on unit 0; b refers back to a's blend function.
    std::string const expected_a = u32(9) + u32(1) + u32(2) + u32(GL_LIGHTING) + u32(GL_BLEND) + u32(1) +
                                   u32(GL_CULL_FACE) + u32(2) + u32(0x80011) + u32(2) + u32(GL_SRC_ALPHA) +
                                   u32(GL_ONE) + u32(0x800011) + u32(3) + std::string(1, '\0') + u32(0) + no_reflection;
    // Ids count up in writing order: a is 1, its blend function 2, its depth mask 3, so b is 4.
    // The word 0x10000000 stands where a type code would and says that only the id of an earlier
    // object follows, here 2.
    std::string const expected_b =
        u32(9) + u32(4) + u32(0) + u32(0) + u32(1) + u32(0x10000000) + u32(2) + u32(0) + no_reflection;
    // The file header takes 42 bytes; the records start after it.
    EXPECT_EQ(bytes.substr(42), expected_a + expected_b);

    std::vector<KbxRef<NyxState>> const back = read(bytes, 2);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back[0]->isEnabled(GL_BLEND));
    EXPECT_TRUE(back[0]->isEnabled(GL_LIGHTING));
    EXPECT_TRUE(back[0]->isDisabled(GL_CULL_FACE));
    NyxStateAttribute* shared = back[0]->getAttribute(NyxBlendFunc::Type());
    ASSERT_NE(shared, nullptr);
    // The same pointer, not merely equal values: the reference was resolved to the object read
    // with the first state.
    EXPECT_EQ(back[1]->getAttribute(NyxBlendFunc::Type()), shared);
    EXPECT_EQ(static_cast<NyxBlendFunc*>(shared)->destination_, unsigned(GL_ONE));
    // Had the sharing been lost, the second state would write its blend function in full and the
    // bytes would differ.
    EXPECT_EQ(write({back[0].get(), back[1].get()}), bytes);
}

TEST_F(NyxStateStream, ReflectionFieldsFromVersionTwoFive) {
    NyxState s;
    s.addAttribute(new NyxColorAttribute);
    std::string const v26 = write({&s}, 6);
    std::string const v24 = write({&s}, 4);
    // The amount and the unit are two 16-bit fields, 4 bytes together, that version 2.4 leaves
    // out.
    EXPECT_EQ(v26.size(), v24.size() + 4);
    bool ok = false;
    std::vector<KbxRef<NyxState>> const back = read(v24, 1, &ok);
    ASSERT_TRUE(ok);
    // With the fields absent the amount stays at -1, the value for no reflection.
    EXPECT_EQ(back[0]->getReflectionAmount(), -1);
    EXPECT_TRUE(back[0]->getAttribute(NyxColorAttribute::Type()));
}

TEST_F(NyxStateStream, UnknownAttributesAreReportedAndSkipped) {
    // A header with no states after it, to which records built by hand can be appended.
    std::string const header = write({});
    // A null record, then a colour: the null one is named and passed over.
    std::string const record = u32(9) + u32(1) + u32(0) + u32(0) + u32(2) + u32(0) + u32(0) + u32(0x2011) + u32(2) +
                               std::string(16, '\0') + u32(0) + no_reflection;
    vttest::StderrCapture err;
    bool ok = false;
    std::vector<KbxRef<NyxState>> const back = read(header + record, 1, &ok);
    // The null record is a code and an id without a body, so the reader is already at the colour
    // when it goes on.
    EXPECT_EQ(err.text(), "Unknown attribute type: 0 (ignored)\n");
    ASSERT_TRUE(ok);
    // The stream announces two attributes, but only the colour reaches the state.
    EXPECT_EQ(back[0]->getAttributes().size(), 1u);
}

TEST_F(NyxStateStream, CutOrDamagedRecordsFail) {
    NyxState s;
    s.enable(GL_FOG);
    s.addAttribute(new NyxAmbient);
    std::string const bytes = write({&s});
    vttest::StderrCapture quiet;  // each refusal logs its reason
    // Starts after the 42 header bytes and the 8 of the record's code and id. A shorter cut would
    // trip the checks inside read() instead of failing in load().
    for (size_t n = 42 + 8; n < bytes.size(); ++n) {
        bool ok = true;
        read(bytes.substr(0, n), 1, &ok);
        EXPECT_FALSE(ok) << n;
    }
    // A failed body keeps what was read, the attribute included.
    bool ok = true;
    // The last 8 bytes are the unit count and the reflection, so cutting 30 takes 22 of the
    // ambient's 36. It ends inside the front colour, with 14 bytes left.
    std::vector<KbxRef<NyxState>> const cut = read(bytes.substr(0, bytes.size() - 30), 1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(cut[0]->isEnabled(GL_FOG));
    EXPECT_TRUE(cut[0]->getAttribute(NyxAmbient::Type()));

    // An attribute reference to the state itself is no attribute.
    std::string const self_ref =
        u32(9) + u32(1) + u32(0) + u32(0) + u32(1) + u32(0x10000000) + u32(1) + u32(0) + no_reflection;
    std::string const header = write({});
    // The state enters the table only after its body, so id 1 is unknown.
    read(header + self_ref, 1, &ok);
    // A reference to an unknown id fails the whole state, unlike a null record, which is skipped.
    EXPECT_FALSE(ok);
}

TEST_F(NyxStateStream, TextureUnitsRoundTripWithSharedAttributes) {
    KbxRef<NyxTextureEnv> decal = new NyxTextureEnv(GL_DECAL);
    decal->addParameter(GL_RGB_SCALE, 2);
    KbxRef<NyxTextureGen> eye = new NyxTextureGen;
    eye->setMode(GL_EYE_LINEAR);
    eye->setPlane(GL_T, AmxPlane3f(0, 1, 0, -2));
    NyxState a, b;
    a.enableTexture(GL_TEXTURE_2D, 0);
    a.disableTexture(GL_TEXTURE_GEN_S, 0);
    a.getTextureUnit(0)->environment_ = decal;
    a.getTextureUnit(1)->generator_ = eye;
    // The same environment on another unit of another state, so sharing has to work across units
    // as well as states.
    b.getTextureUnit(1)->environment_ = decal;
    std::string const bytes = write({&a, &b});

    std::vector<KbxRef<NyxState>> const back = read(bytes, 2);
    ASSERT_EQ(back.size(), 2u);
    NyxTextureUnit* u0 = back[0]->getTextureUnit(0);
    EXPECT_TRUE(u0->isEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(u0->isDisabled(GL_TEXTURE_GEN_S));
    ASSERT_TRUE(u0->environment_);
    EXPECT_EQ(u0->environment_->mode_, unsigned(GL_DECAL));
    EXPECT_EQ(u0->environment_->parameters_.size(), 1u);
    // Resolved to one object, as with attributes shared directly between states.
    EXPECT_EQ(back[1]->getTextureUnit(1)->environment_.get(), u0->environment_.get());
    ASSERT_TRUE(back[0]->getTextureUnit(1)->generator_);
    EXPECT_EQ(back[0]->getTextureUnit(1)->generator_->getPlane(GL_T).d(), -2.0f);
    // Compares everything saved at once, the unit switches, the parameter and the planes included.
    EXPECT_EQ(write({back[0].get(), back[1].get()}), bytes);

    // Version 2.2: environments without parameters, states without the
    // reflection fields.
    std::string const old = write({&a, &b}, 2);
    bool ok = false;
    std::vector<KbxRef<NyxState>> const v22 = read(old, 2, &ok);
    ASSERT_TRUE(ok);
    // Writer and reader have to leave out the same parts. If they disagreed, the reader would be
    // out of step and the second state would not load.
    EXPECT_TRUE(v22[0]->getTextureUnit(0)->environment_->parameters_.empty());
    EXPECT_EQ(v22[1]->getTextureUnit(1)->environment_.get(), v22[0]->getTextureUnit(0)->environment_.get());
    EXPECT_EQ(v22[0]->getReflectionAmount(), -1);
}

TEST_F(NyxStateStream, RecordSizes) {
    NyxState none, empty_unit, sphere, eye;
    // Asking for the unit is enough to create it, so this state has one unit with nothing set.
    empty_unit.getTextureUnit(0);
    auto gen = [](std::uint32_t mode) {
        KbxRef<NyxTextureGen> g = new NyxTextureGen;
        g->setMode(mode);
        return g;
    };
    sphere.getTextureUnit(0)->generator_ = gen(GL_SPHERE_MAP);
    eye.getTextureUnit(0)->generator_ = gen(GL_EYE_LINEAR);
    // The size with no units at all. Each state is written to its own file, so the differences
    // below are due to the unit alone.
    size_t const base = write({&none}).size();
    EXPECT_EQ(write({&empty_unit}).size(), base + 32);
    // Only 4 bytes more than the empty unit, too few for another code and id; those 8 bytes are
    // already in the 32, as the null record of a missing generator.
    EXPECT_EQ(write({&sphere}).size(), base + 32 + 4);
    // The eye-linear generator takes 64 bytes more than the sphere map, the size of four planes of
    // four floats.
    EXPECT_EQ(write({&eye}).size(), base + 32 + 68);
}

TEST_F(NyxStateStream, ReflectionsFollowTheSwitch) {
    NyxState s;
    s.setReflection(25, 1);
    std::string const bytes = write({&s});
    bool ok = false;
    std::vector<KbxRef<NyxState>> on = read(bytes, 1, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(on[0]->getReflectionAmount(), 25);
    EXPECT_TRUE(on[0]->getTextureUnit(1)->environment_);

    Nyx::use_env_map = false;
    std::vector<KbxRef<NyxState>> off = read(bytes, 1, &ok);
    // Switched back before the assertion, which leaves the test when it fails and would otherwise
    // leave the switch off for later tests.
    Nyx::use_env_map = true;
    ASSERT_TRUE(ok);
    // The same bytes load without error, but the amount is reset and the reflection's environment
    // and generator are dropped from the unit.
    EXPECT_EQ(off[0]->getReflectionAmount(), -1);
    EXPECT_FALSE(off[0]->getTextureUnit(1)->environment_ || off[0]->getTextureUnit(1)->generator_);

    // A reflection on a unit GL cannot have is refused, not grown to.
    NyxState plain;
    std::string far = write({&plain});
    // Replaces the last two 16-bit fields with amount 0x19 = 25 and unit 0x28 = 40. The length is
    // given because the bytes contain zeros.
    far.replace(far.size() - 4, 4, std::string("\x19\0\x28\0", 4));
    vttest::StderrCapture quiet;
    read(far, 1, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(NyxStateStream, SharedReferenceToANonAttributeFails) {
    NyxState first;
    // A complete file whose only state has id 1; read() enters it in the table before the second
    // record is reached.
    std::string const bytes = write({&first});
    // The second state names the first (id 1) as its attribute.
    std::string const second =
        u32(9) + u32(2) + u32(0) + u32(0) + u32(1) + u32(0x10000000) + u32(1) + u32(0) + no_reflection;
    vttest::StderrCapture quiet;
    bool ok = true;
    std::vector<KbxRef<NyxState>> const back = read(bytes + second, 2, &ok);
    // Here the id is known, but its object is a state and no attribute, so the load fails all the
    // same.
    EXPECT_FALSE(ok);
    // The failed state is still in the list, and the wrong object was not added to it.
    EXPECT_TRUE(back[1]->getAttributes().empty());
}

}  // namespace
