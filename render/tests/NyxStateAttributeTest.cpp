// State attributes in the object stream and on GL: the record bodies and
// their defaults, a byte-exact round trip, refusal of cut bodies, and the
// GL state each attribute leaves behind on a real context.

#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxColorAttribute.h"
#include "NyxDepthMask.h"
#include "NyxLight.h"
#include "NyxMaterialAttribute.h"
#include "NyxObjectIO.h"
#include "NyxShininess.h"
#include "TestSupport.h"

namespace {

// Shifts out the low byte first, so the result is little-endian on any host: u32(0x2011) gives the
// bytes 11 20 00 00.
std::string u32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}
// Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000, so f32(1) gives 00
// 00 80 3F. The memcpy avoids reading a float through an integer pointer.
std::string f32(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    return u32(v);
}
std::string rgba(float r, float g, float b, float a) { return f32(r) + f32(g) + f32(b) + f32(a); }

class NyxStateAttributeStream : public ::testing::Test {
protected:
    // The attribute's body as its save writes it.
    std::string body(NyxStateAttribute const& attribute) {
        // The counter gives each call its own file, so one test can save several attributes and
        // compare them.
        std::string const path = tmp_.file("body" + std::to_string(files_++));
        NyxObjectIO out;
        EXPECT_TRUE(out.open(path, NyxObjectIO::WRITE));
        EXPECT_TRUE(attribute.save(out));
        // Closed before the file is read back, so that nothing still held by the writer is missing
        // from the result.
        EXPECT_TRUE(out.close());
        return vttest::readFile(path);
    }
    // A new attribute of the code, its body read from bytes; null when the
    // load fails.
    KbxRef<NyxStateAttribute> read(std::uint32_t code, std::string const& bytes) {
        std::string const path = tmp_.write("in" + std::to_string(files_++), bytes);
        NyxObjectIO in;
        EXPECT_TRUE(in.open(path, NyxObjectIO::READ));
        // A body carries no type code of its own, so the caller has to name the class to create
        // before anything can be loaded.
        KbxRef<NyxStateAttribute> attribute = NyxStateAttribute::create(code);
        // A code that creates nothing fails the test here. Callers that expect null for a cut body
        // therefore can't pass because of a wrong code.
        EXPECT_TRUE(attribute) << code;
        if (!attribute || !attribute->load(in)) return nullptr;
        return attribute;
    }
    vttest::TempDir tmp_;
    int files_ = 0;
};

// Every class by its code: the defaults its constructor and the stream's
// factory give, as the bytes of its body.
TEST_F(NyxStateAttributeStream, DefaultsAsBodies) {
    struct Case {
        std::uint32_t code;
        std::string body;
    };
    // The four material colours are a face word and two colours, 4 + 16 + 16 = 36 bytes. Their
    // face word 4 means both faces, the same default as the shininess has.
    std::vector<Case> const cases = {
        {0x2011, rgba(1, 1, 1, 1)},
        {0x5011, u32(4) + rgba(0.2f, 0.2f, 0.2f, 1) + rgba(0.2f, 0.2f, 0.2f, 1)},
        {0x9011, u32(4) + rgba(0.8f, 0.8f, 0.8f, 1) + rgba(0.8f, 0.8f, 0.8f, 1)},
        {0x11011, u32(4) + rgba(0, 0, 0, 1) + rgba(0, 0, 0, 1)},
        {0x21011, u32(4) + rgba(0, 0, 0, 1) + rgba(0, 0, 0, 1)},
        {0x40011, u32(4) + f32(0) + f32(0)},
        {0x80011, u32(GL_ONE) + u32(GL_ZERO)},
        {0x100011, u32(GL_ALWAYS) + f32(0)},
        {0x800011, std::string(1, '\1')},
    };
    for (auto const& c : cases) {
        KbxRef<NyxStateAttribute> a = NyxStateAttribute::create(c.code);
        // Stops the test on null, since the lines below dereference the attribute.
        ASSERT_TRUE(a) << std::hex << c.code;
        EXPECT_EQ(a->getType(), c.code);
        EXPECT_TRUE(a->isOfType(NyxStateAttribute::Type()));
        EXPECT_FALSE(a->isDirty());
        EXPECT_EQ(body(*a), c.body) << std::hex << c.code;
    }
    // All codes in the table contain the bits 0x11, and the four material colours also contain
    // 0x1011. These shared bits alone name no class that can be created.
    EXPECT_FALSE(NyxStateAttribute::create(0x11));
    EXPECT_FALSE(NyxStateAttribute::create(0x1011));
    EXPECT_FALSE(NyxStateAttribute::create(0));
    // The shininess is no material colour.
    EXPECT_FALSE(NyxShininess().isOfType(NyxMaterialAttribute::Type()));
    EXPECT_TRUE(NyxEmission().isOfType(NyxMaterialAttribute::Type()));
}

// Changed values: the body holds them, reads back into the same bytes, a
// cut body is refused, and cloneType forgets them.
TEST_F(NyxStateAttributeStream, ChangedValuesRoundTripAndCloneToDefaults) {
    KbxRef<NyxColorAttribute> color = new NyxColorAttribute({0.1f, 0.2f, 0.3f, 0.4f});
    KbxRef<NyxDiffuse> diffuse = new NyxDiffuse;
    // 3 is front and back together, each with its own colour, and differs from the default 4.
    diffuse->faces_ = 3;
    diffuse->front_ = {1, 0, 0, 1};
    diffuse->back_ = {0, 0, 1, 0.5f};
    KbxRef<NyxShininess> shine = new NyxShininess;
    shine->faces_ = 2;
    shine->back_ = 64;
    // The list holds a reference to each attribute; for those made in place it is the only one.
    std::vector<KbxRef<NyxStateAttribute>> const changed = {
        color.get(),
        diffuse.get(),
        shine.get(),
        new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
        new NyxAlphaFunc(GL_GREATER, 0.5f),
        new NyxDepthMask(false),
    };
    // Matched to the list above by index: four floats, face word and two colours, face word and
    // two floats, two words, word and float, one byte.
    std::vector<size_t> const sizes = {16, 36, 12, 8, 8, 1};
    for (size_t i = 0; i < changed.size(); ++i) {
        NyxStateAttribute const& a = *changed[i];
        std::string const bytes = body(a);
        EXPECT_EQ(bytes.size(), sizes[i]);
        KbxRef<NyxStateAttribute> back = read(a.getType(), bytes);
        ASSERT_TRUE(back) << std::hex << a.getType();
        // Saving again and comparing bytes covers each saved field at once, without naming the
        // fields of six classes.
        EXPECT_EQ(body(*back), bytes);
        // Tries each proper prefix, from the empty body to one byte short. The depth mask has a
        // single byte, so for it only the empty body is tried.
        for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(read(a.getType(), bytes.substr(0, n))) << n;

        KbxRef<NyxStateAttribute> fresh = a.cloneType();
        EXPECT_EQ(fresh->getType(), a.getType());
        // The clone must save the same bytes as an attribute fresh from the factory.
        EXPECT_EQ(body(*fresh), body(*NyxStateAttribute::create(a.getType())));
        // Shows that the changed values do differ from the defaults; otherwise a clone that copied
        // them would pass the check above.
        EXPECT_NE(body(*fresh), bytes);
    }
    // Pins the face word to the start of the body. A round trip alone would also pass if save and
    // load agreed on another order.
    EXPECT_EQ(body(*changed[1]).substr(0, 4), u32(3));
}

TEST_F(NyxStateAttributeStream, OnlyTheLowSixteenFaceBitsCount) {
    std::string const tail = rgba(1, 1, 1, 1) + rgba(0, 0, 0, 0);
    // The high half of the face word is dropped, not refused: 0x00010001 loads as 1, and
    // 0xFFFF0002 below as 2.
    KbxRef<NyxStateAttribute> a = read(NyxAmbient::Type(), u32(0x00010001) + tail);
    ASSERT_TRUE(a);
    EXPECT_EQ(static_cast<NyxAmbient&>(*a).faces_, 1);
    KbxRef<NyxStateAttribute> s = read(NyxShininess::Type(), u32(0xFFFF0002) + f32(1) + f32(2));
    ASSERT_TRUE(s);
    EXPECT_EQ(static_cast<NyxShininess&>(*s).faces_, 2);
}

TEST(NyxMaterialAttribute, SetColorByFace) {
    NyxColor4f const c{0.5f, 0.25f, 0.125f, 1};
    struct Case {
        std::uint32_t face;
        std::uint16_t faces_before, faces_after;
        bool front, back;
    };
    // GL_FRONT adds bit 1 and GL_BACK bit 2 to what is there, so 2 becomes 3 and 1 becomes 3.
    // GL_FRONT_AND_BACK replaces the value, so 3 becomes 4 and not 7. A face that is none of these
    // changes nothing.
    std::vector<Case> const cases = {
        {GL_FRONT, 0, 1, true, false},         {GL_FRONT, 2, 3, true, false},         {GL_BACK, 1, 3, false, true},
        {GL_FRONT_AND_BACK, 3, 4, true, true}, {GL_FRONT_AND_BACK, 0, 4, true, true}, {GL_LEFT, 1, 1, false, false},
    };
    for (auto const& k : cases) {
        // A new object for each case: its default black differs from c, so comparing a side with c
        // tells whether that side was set.
        NyxSpecular m;
        m.faces_ = k.faces_before;
        m.setColor(k.face, c);
        EXPECT_EQ(m.faces_, k.faces_after) << k.face;
        EXPECT_EQ(m.front_ == c, k.front) << k.face;
        EXPECT_EQ(m.back_ == c, k.back) << k.face;
    }
}

TEST(NyxBlendFunc, SharedAlphaBlend) {
    // The pointer is static and shared by its users, so it is checked before it is dereferenced.
    ASSERT_TRUE(NyxBlendFunc::alpha_blend_);
    EXPECT_EQ(NyxBlendFunc::alpha_blend_->source_, unsigned(GL_SRC_ALPHA));
    EXPECT_EQ(NyxBlendFunc::alpha_blend_->destination_, unsigned(GL_ONE_MINUS_SRC_ALPHA));
}

class NyxStateAttributeGL : public vttest::GLContextTest {
protected:
    static std::vector<float> material(GLenum face, GLenum parameter) {
        // Four floats are room for a colour. A shininess query fills only the first and leaves the
        // others zero.
        std::vector<float> v(4);
        glGetMaterialfv(face, parameter, v.data());
        return v;
    }
};

TEST_F(NyxStateAttributeGL, MaterialRuleByFaces) {
    // A grey that is neither the front nor the back colour, so a face that apply() leaves alone
    // can be recognised.
    float const mark[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    std::vector<float> const m(mark, mark + 4), front{1, 0, 0, 1}, back{0, 0, 1, 1};
    struct Case {
        std::uint16_t faces;
        std::vector<float> front_after, back_after;
    };
    std::vector<Case> const cases = {
        {5, front, front},  // "both" wins, with the front colour
        {4, front, front}, {3, front, back}, {1, front, m}, {2, m, back}, {0, m, m},
    };
    for (auto const& c : cases) {
        // GL keeps material values between cases, so both faces are marked again each time;
        // otherwise the case with faces 0 would see the colours of an earlier one.
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, mark);
        NyxDiffuse d;
        d.faces_ = c.faces;
        d.front_ = {1, 0, 0, 1};
        d.back_ = {0, 0, 1, 1};
        d.apply();
        EXPECT_EQ(material(GL_FRONT, GL_DIFFUSE), c.front_after) << c.faces;
        EXPECT_EQ(material(GL_BACK, GL_DIFFUSE), c.back_after) << c.faces;
    }
    // Each kind sets its own parameter.
    NyxEmission e;
    e.front_ = {0.25f, 0.5f, 0.75f, 1};
    e.apply();
    // Only front_ was changed, but the default face value 4 sends the front colour to both sides,
    // so the back reads it too.
    EXPECT_EQ(material(GL_BACK, GL_EMISSION), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
    NyxAmbient().apply();
    EXPECT_FLOAT_EQ(material(GL_FRONT, GL_AMBIENT)[0], 0.2f);
    NyxSpecular().apply();
    EXPECT_EQ(material(GL_FRONT, GL_SPECULAR), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxStateAttributeGL, ShininessAndTheSimpleAttributes) {
    // GL starts with shininess 0, so another value is set first to make the default's 0 visible as
    // a change.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50);
    NyxShininess().apply();
    EXPECT_EQ(material(GL_FRONT, GL_SHININESS)[0], 0);
    EXPECT_EQ(material(GL_BACK, GL_SHININESS)[0], 0);
    NyxShininess back_only;
    back_only.faces_ = 2;
    back_only.front_ = 10;
    back_only.back_ = 20;
    back_only.apply();
    // The front keeps the 0 of the previous apply(): with faces_ 2 the front_ value 10 is not
    // sent.
    EXPECT_EQ(material(GL_FRONT, GL_SHININESS)[0], 0);
    EXPECT_EQ(material(GL_BACK, GL_SHININESS)[0], 20);

    NyxColorAttribute({0.25f, 0.5f, 0.75f, 1}).apply();
    float color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));

    NyxBlendFunc::alpha_blend_->apply();
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);

    NyxAlphaFunc(GL_GEQUAL, 0.5f).apply();
    GLint func = 0;
    float ref = 0;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_EQ(func, GL_GEQUAL);
    EXPECT_FLOAT_EQ(ref, 0.5f);

    GLboolean mask = GL_TRUE;
    NyxDepthMask(false).apply();
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    // The default mask allows depth writes, which also undoes the mask set above.
    NyxDepthMask().apply();
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxStateAttributeGL, LightTakesItsPositionInEyeCoordinates) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // GL transforms a light position by the model view current at the call. Under this translation
    // (1, 2, 3) would become (6, 8, 10), so the check below fails unless apply() sets the matrix
    // aside.
    glTranslatef(5, 6, 7);
    // Leaves another matrix mode current, so that the mode read at the end shows apply() selecting
    // the model view itself.
    glMatrixMode(GL_PROJECTION);

    KbxRef<NyxLight> light = new NyxLight;
    light->position_[0] = 1;
    light->position_[1] = 2;
    light->position_[2] = 3;
    light->position_[3] = 1;
    light->diffuse_ = {0.5f, 0.25f, 1, 1};
    ASSERT_TRUE(light->changed_);
    // Makes sure that the enabled light seen afterwards is the work of apply(), whose argument 2
    // picks GL_LIGHT2.
    ASSERT_FALSE(glIsEnabled(GL_LIGHT2));
    light->apply(2);

    EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
    EXPECT_FALSE(light->changed_);
    float v[4];
    glGetLightfv(GL_LIGHT2, GL_POSITION, v);
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{1, 2, 3, 1}));  // not moved by the translation
    glGetLightfv(GL_LIGHT2, GL_DIFFUSE, v);
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{0.5f, 0.25f, 1, 1}));
    // Ambient and specular were not set here, so they come from the light's own defaults. GL
    // starts with ambient 0 and, for lights other than the first, with a black specular.
    glGetLightfv(GL_LIGHT2, GL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[0], 0.2f);
    glGetLightfv(GL_LIGHT2, GL_SPECULAR, v);
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{1, 1, 1, 1}));

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    // GL matrices are stored by column, so elements 12 to 14 are the translation. Finding 5, 6, 7
    // means the caller's matrix was put back.
    EXPECT_EQ(mv[12], 5);
    EXPECT_EQ(mv[13], 6);
    EXPECT_EQ(mv[14], 7);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
