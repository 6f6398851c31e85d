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
#include "NyxState.h"
#include "TestSupport.h"

namespace {

// Reflection amount -1 on unit 0.
std::string const no_reflection("\xff\xff\0\0", 4);

std::string u32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

TEST(NyxState, CapabilitiesAndAttributes) {
    NyxState s;
    EXPECT_EQ(s.getType(), 0x9u);
    s.enable(GL_BLEND);
    s.disable(GL_BLEND);
    EXPECT_FALSE(s.isEnabled(GL_BLEND));
    EXPECT_TRUE(s.isDisabled(GL_BLEND));
    s.enable(GL_BLEND);
    EXPECT_TRUE(s.isEnabled(GL_BLEND));
    EXPECT_FALSE(s.isDisabled(GL_BLEND));

    KbxRef<NyxDiffuse> first = new NyxDiffuse;
    KbxRef<NyxDiffuse> second = new NyxDiffuse;
    s.addAttribute(first.get());
    s.addAttribute(new NyxAmbient);
    s.addAttribute(second.get());
    EXPECT_EQ(s.getAttributes().size(), 2u);
    EXPECT_EQ(s.getAttribute(NyxDiffuse::Type()), second.get());
    EXPECT_EQ(first->numRef(), 1);                                     // released by the state
    EXPECT_EQ(s.getAttribute(NyxMaterialAttribute::Type()), nullptr);  // full codes only
}

class NyxStateStream : public ::testing::Test {
protected:
    // Writes the states as object records after a header of the version.
    std::string write(std::vector<NyxState const*> const& states, int minor = 6) {
        std::string const path = tmp_.file("out" + std::to_string(files_++));
        NyxObjectIO out;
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
        if (ok) *ok = true;
        for (size_t i = 0; i < n; ++i) {
            std::uint32_t code;
            std::int32_t id;
            EXPECT_TRUE(in.readRecord(code, id));
            EXPECT_EQ(code, NyxState::Type());
            KbxRef<NyxState> s = new NyxState;
            states.push_back(s);
            if (!s->load(in, nullptr, nullptr)) {
                if (ok) *ok = false;
                break;
            }
            in.addObject(id, s.get());
        }
        return states;
    }
    vttest::TempDir tmp_;
    int files_ = 0;
};

TEST_F(NyxStateStream, RecordLayoutAndSharedAttributes) {
    KbxRef<NyxBlendFunc> blend = new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE);
    NyxState a, b;
    a.enable(GL_LIGHTING);
    a.enable(GL_BLEND);
    a.disable(GL_CULL_FACE);
    a.addAttribute(new NyxDepthMask(false));
    a.addAttribute(blend.get());
    b.addAttribute(blend.get());
    std::string const bytes = write({&a, &b});

    // Ascending capabilities, attributes in ascending code, no texture units,
    // reflection -1 on unit 0; b refers back to a's blend function.
    std::string const expected_a = u32(9) + u32(1) + u32(2) + u32(GL_LIGHTING) + u32(GL_BLEND) + u32(1) +
                                   u32(GL_CULL_FACE) + u32(2) + u32(0x80011) + u32(2) + u32(GL_SRC_ALPHA) +
                                   u32(GL_ONE) + u32(0x800011) + u32(3) + std::string(1, '\0') + u32(0) + no_reflection;
    std::string const expected_b =
        u32(9) + u32(4) + u32(0) + u32(0) + u32(1) + u32(0x10000000) + u32(2) + u32(0) + no_reflection;
    EXPECT_EQ(bytes.substr(42), expected_a + expected_b);

    std::vector<KbxRef<NyxState>> const back = read(bytes, 2);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back[0]->isEnabled(GL_BLEND));
    EXPECT_TRUE(back[0]->isEnabled(GL_LIGHTING));
    EXPECT_TRUE(back[0]->isDisabled(GL_CULL_FACE));
    NyxStateAttribute* shared = back[0]->getAttribute(NyxBlendFunc::Type());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(back[1]->getAttribute(NyxBlendFunc::Type()), shared);
    EXPECT_EQ(static_cast<NyxBlendFunc*>(shared)->destination_, unsigned(GL_ONE));
    EXPECT_EQ(write({back[0].get(), back[1].get()}), bytes);
}

TEST_F(NyxStateStream, ReflectionFieldsFromVersionTwoFive) {
    NyxState s;
    s.addAttribute(new NyxColorAttribute);
    std::string const v26 = write({&s}, 6);
    std::string const v24 = write({&s}, 4);
    EXPECT_EQ(v26.size(), v24.size() + 4);
    bool ok = false;
    std::vector<KbxRef<NyxState>> const back = read(v24, 1, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back[0]->getReflectionAmount(), -1);
    EXPECT_TRUE(back[0]->getAttribute(NyxColorAttribute::Type()));
}

TEST_F(NyxStateStream, UnknownAttributesAreReportedAndSkipped) {
    std::string const header = write({});
    // A null record, then a colour: the null one is named and passed over.
    std::string const record = u32(9) + u32(1) + u32(0) + u32(0) + u32(2) + u32(0) + u32(0) + u32(0x2011) + u32(2) +
                               std::string(16, '\0') + u32(0) + no_reflection;
    vttest::StderrCapture err;
    bool ok = false;
    std::vector<KbxRef<NyxState>> const back = read(header + record, 1, &ok);
    EXPECT_EQ(err.text(), "Unknown attribute type: 0 (ignored)\n");
    ASSERT_TRUE(ok);
    EXPECT_EQ(back[0]->getAttributes().size(), 1u);
}

TEST_F(NyxStateStream, CutOrDamagedRecordsFail) {
    NyxState s;
    s.enable(GL_FOG);
    s.addAttribute(new NyxAmbient);
    std::string const bytes = write({&s});
    vttest::StderrCapture quiet;  // each refusal logs its reason
    for (size_t n = 42 + 8; n < bytes.size(); ++n) {
        bool ok = true;
        read(bytes.substr(0, n), 1, &ok);
        EXPECT_FALSE(ok) << n;
    }
    // A failed body keeps what was read, the attribute included.
    bool ok = true;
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
    EXPECT_FALSE(ok);
}

}  // namespace
