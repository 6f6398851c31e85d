/*
 * Checks how version strings are packed, how extension names are matched, and how a pending GL
 * error is reported. The first two need only strings; the report tests draw in a real context from
 * the shared fixture.
 */
#include "NyxGLVersion.h"

#include <GL/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "TestSupport.h"

TEST(NyxGLVersion, PacksTheFirstThreeDigits) {
    struct Case {
        char const* version;
        int packed;
    };
    // Digits are gathered across the dots and missing ones count as 0: "1.10" gives 1, 1, 0 and
    // "3" gives 0x300. Reading stops at the space in "4.5 (", or the Mesa number would supply a
    // third digit.
    Case const cases[] = {
        {"1.5.3", 0x153},     {"2.0", 0x200},  {"1.10", 0x110}, {"4.5 (Compatibility Profile) Mesa 22.3.6", 0x450},
        {"1.2.9.7", 0x129},   {"3", 0x300},    {"", 0},         {"Mesa 1.3", 0},
    };
    for (Case const& c : cases) EXPECT_EQ(Nyx::packGLVersion(c.version), c.packed) << c.version;
    EXPECT_EQ(Nyx::packGLVersion(nullptr), 0);
}

TEST(NyxGLVersion, ExtensionsAreWholeWordsAndMultisamplingNeedsOneOrVersion13) {
    // The first and last words both begin with the wanted name, so a plain substring search would
    // wrongly find it.
    char const* ext = "GL_ARB_multisample_x GL_EXT_abgr GL_ARB_multisample2";
    EXPECT_FALSE(Nyx::hasExtension(ext, "GL_ARB_multisample"));
    EXPECT_TRUE(Nyx::hasExtension(ext, "GL_EXT_abgr"));
    EXPECT_TRUE(Nyx::hasExtension("GL_ARB_multisample", "GL_ARB_multisample"));
    EXPECT_TRUE(Nyx::hasExtension("A GL_ARB_multisample", "GL_ARB_multisample"));
    EXPECT_FALSE(Nyx::hasExtension(nullptr, "GL_EXT_abgr"));
    EXPECT_FALSE(Nyx::hasExtension(ext, ""));

    // 0x130 is enough without the extension, while 0x129 depends on it.
    EXPECT_TRUE(Nyx::multisampleSupported(0x130, ext));
    EXPECT_FALSE(Nyx::multisampleSupported(0x129, ext));
    EXPECT_TRUE(Nyx::multisampleSupported(0x129, "GL_EXT_abgr GL_ARB_multisample"));
}

// The shared GL fixture gives each test a fresh current context.
class NyxGLReportTest : public vttest::GLContextTest {};

TEST_F(NyxGLReportTest, ReportsAndClearsThePendingError) {
    EXPECT_EQ(Nyx::glReportError(), 0);
    glEnable(0x7FFF);  // no such capability
    {
        vttest::StderrCapture err;
        EXPECT_EQ(Nyx::glReportError(), GL_INVALID_ENUM);
        EXPECT_THAT(err.text(), ::testing::HasSubstr("GL: invalid enumerant"));
    }
    EXPECT_EQ(Nyx::glReportError(), 0);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    auto const px = readPixel(width / 2, height / 2);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[0], 0);
}

TEST_F(NyxGLReportTest, StateDoesNotLeakFromTheTestBefore) {
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    // Left enabled on purpose: the next test expects it off again.
    glEnable(GL_LIGHTING);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxGLReportTest, StateDoesNotLeakIntoTheTestAfter) { EXPECT_FALSE(glIsEnabled(GL_LIGHTING)); }
