/*
 * Checks how OpenGL capabilities are found and remembered. The plain tests work on strings or a
 * stored setting and need no context: matching a name in an extension list, sorting vendor and
 * renderer strings, and keeping the anisotropy level. The context test walks the one record kept
 * for the process through its states: empty, refused without a context, filled, then unchanged
 * under other contexts. Its steps depend on that order, because a filled record cannot be emptied
 * again here.
 */
#include "NyxGL.h"

#include <sstream>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "KbxLogger.h"
#include "LogCapture.h"
#include "TestSupport.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A name counts only where it is bounded by blanks or the ends of the list. A search that stops at
// the first partial hit would fail the case where two longer names come before the real one.
TEST(NyxGLExtensionTest, NamesMatchOnlyAsWholeWords) {
    struct Case {
        char const* name;
        char const* list;
        bool found;
    };
    Case const cases[] = {
        {"GL_EXT_abgr", "GL_EXT_abgr GL_ARB_multitexture", true},          // first
        {"GL_ARB_multitexture", "GL_EXT_abgr GL_ARB_multitexture", true},  // last
        {"GL_EXT_abgr", "GL_ARB_a   GL_EXT_abgr GL_ARB_b", true},          // after several blanks
        {"GL_EXT_abgr", "GL_EXT_abgr", true},
        {"GL_EXT_abgr", "GL_EXT_abgr_x GL_ARB_b", false},  // beginning of a longer name
        {"GL_EXT_abgr", "GL_ARB_b X_GL_EXT_abgr", false},  // end of a longer name
        {"GL_EXT_abgr", "GL_EXT_abgr_x X_GL_EXT_abgr GL_EXT_abgr", true},
        // Right behind a failed occurrence is still inside the longer name.
        {"GL_EXT_abgr", "GL_EXT_abgrGL_EXT_abgr", false},
        {"GL_EXT_abgr", "", false},
        {"", "GL_EXT_abgr", false},
        {"", "", false},
        {"GL_EXT_abgr GL_ARB_b", "GL_EXT_abgr GL_ARB_b", false},  // a blank in the name
        {" ", "GL_EXT_abgr GL_ARB_b", false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(NyxGL::isExtensionSupported(c.name, c.list), c.found) << "'" << c.name << "' in '" << c.list << "'";
    // Null stands outside the table because the table's failure message streams both strings, and
    // streaming a null char pointer is undefined.
    EXPECT_FALSE(NyxGL::isExtensionSupported(nullptr, "GL_EXT_abgr"));
    EXPECT_FALSE(NyxGL::isExtensionSupported("GL_EXT_abgr", nullptr));
}

TEST(NyxGLExtensionTest, VendorCodes) {
    EXPECT_EQ(NyxGL::vendorOf("NVIDIA Corporation"), NyxGL::VENDOR_NVIDIA);
    EXPECT_EQ(NyxGL::vendorOf("ATI Technologies Inc."), NyxGL::VENDOR_ATI);
    // When both names occur, NVIDIA wins, so the order of the two checks matters.
    EXPECT_EQ(NyxGL::vendorOf("ATI Technologies and NVIDIA"), NyxGL::VENDOR_NVIDIA);
    EXPECT_EQ(NyxGL::vendorOf("Mesa"), NyxGL::VENDOR_OTHER);
    // The three letters alone are not enough; the longer ATI Technologies strings above are
    // recognised.
    EXPECT_EQ(NyxGL::vendorOf("ATI"), NyxGL::VENDOR_OTHER);
    EXPECT_EQ(NyxGL::vendorOf(nullptr), NyxGL::VENDOR_OTHER);
}

// The setter stores the level without clamping it to what the driver offers, so a caller must
// limit the value before handing it to OpenGL.
TEST(NyxGLExtensionTest, AnisotropicLevelIsKeptAsSet) {
    float const before = NyxGL::getAnisotropicFilter();
    NyxGL::setAnisotropicFilter(1e6f);  // far above any implementation's maximum
    EXPECT_EQ(NyxGL::getAnisotropicFilter(), 1e6f);
    NyxGL::setAnisotropicFilter(4.0f);
    EXPECT_EQ(NyxGL::getAnisotropicFilter(), 4.0f);
    // The level is shared by the whole process, so it is put back for tests that run later in the
    // same program.
    NyxGL::setAnisotropicFilter(before);
}

// On llvmpipe every requested level comes back as 1, which in OpenGL means no anisotropic
// filtering. Other renderers, and a null renderer string, get the level they asked for.
TEST(NyxGLExtensionTest, LlvmpipeGetsNoAnisotropicFilter) {
    struct Case {
        float level;
        char const* renderer;
        float usable;
    } const cases[] = {
        {2.0f, "llvmpipe (LLVM 15.0.6, 256 bits)", 1.0f},
        {16.0f, "llvmpipe (LLVM 15.0.6, 256 bits)", 1.0f},
        {1.0f, "llvmpipe (LLVM 15.0.6, 256 bits)", 1.0f},
        {2.0f, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 2.0f},
        {8.0f, "NVIDIA GeForce GTX 1060/PCIe/SSE2", 8.0f},
        {2.0f, nullptr, 2.0f},
    };
    for (Case const& c : cases)
        EXPECT_EQ(NyxGL::usableAnisotropy(c.level, c.renderer), c.usable) << (c.renderer ? c.renderer : "(none)");
}

class NyxGLContextTest : public vttest::GLContextTest {};

// The record is filled once per process, so its whole life is one test.
TEST_F(NyxGLContextTest, ReadsTheContextOnceAndLogsIt) {
    // CTest runs every case in a process of its own; a run of the whole
    // program may have filled the record in an earlier case.
    if (NyxGL::isInitialized()) GTEST_SKIP() << "an earlier test of this run called initExtensions";
    // Before the record is filled the getters answer with harmless defaults: size 0, no feature,
    // and an anisotropy of 1 rather than 0, since 1 is the smallest value OpenGL accepts.
    EXPECT_EQ(NyxGL::getMaxTextureSize(), 0);
    EXPECT_FALSE(NyxGL::hasFBO());
    EXPECT_EQ(NyxGL::getMaxAnisotropicFilter(), 1.0f);

    // Without a current context nothing is recorded, and a later call may still fill it.
    SDL_GLContext const context = SDL_GL_GetCurrentContext();
    // Passing a null context detaches the current one from this thread. It was saved above, so it
    // can be made current again for the successful call.
    ASSERT_EQ(SDL_GL_MakeCurrent(window(), nullptr), 0);
    {
        LogCapture log;
        EXPECT_FALSE(NyxGL::initExtensions());
        // The form without a list also answers false when no context is current.
        EXPECT_FALSE(NyxGL::isExtensionSupported("GL_ARB_multitexture"));
        EXPECT_THAT(log.texts(),
                    ElementsAre("NyxGL::initExtensions()", "NyxGL::initExtensions(): no current OpenGL context"));
    }
    EXPECT_FALSE(NyxGL::isInitialized());
    ASSERT_EQ(SDL_GL_MakeCurrent(window(), context), 0);

    std::vector<std::string> lines;
    {
        // The lines are copied out of the capture because the expected text needs driver limits
        // that are only queried further down.
        LogCapture log;
        EXPECT_TRUE(NyxGL::initExtensions());
        lines = log.texts();
    }
    ASSERT_TRUE(NyxGL::isInitialized());

    // llvmpipe: everything but the Apple pixel buffers and the flag without a test.
    struct Flag {
        bool value;
        char const* extension;
    };
    // The getters run while this array is built, so it has to come after initExtensions(). Each
    // stored flag is then set beside a lookup of its extension by name.
    Flag const present[] = {
        {NyxGL::hasTextureFilterAnisotropic(), "GL_EXT_texture_filter_anisotropic"},
        {NyxGL::hasPackedPixels(), "GL_EXT_packed_pixels"},
        {NyxGL::hasGenerateMipmaps(), "GL_SGIS_generate_mipmap"},
        {NyxGL::hasMultiTexture(), "GL_ARB_multitexture"},
        {NyxGL::hasNPOTTexture(), "GL_ARB_texture_non_power_of_two"},
        {NyxGL::hasVBO(), "GL_ARB_vertex_buffer_object"},
        {NyxGL::hasFBO(), "GL_EXT_framebuffer_object"},
        {NyxGL::hasCubeMap(), "GL_ARB_texture_cube_map"},
        {NyxGL::hasTextureCompression(), "GL_ARB_texture_compression"},
        {NyxGL::hasTextureCompressionS3TC(), "GL_EXT_texture_compression_s3tc"},
        {NyxGL::hasShaderObjects(), "GL_ARB_shader_objects"},
        {NyxGL::hasARBVertexProgram(), "GL_ARB_vertex_program"},
    };
    for (Flag const& f : present) {
        EXPECT_TRUE(f.value) << f.extension;
        EXPECT_TRUE(NyxGL::isExtensionSupported(f.extension)) << f.extension;
    }
    // The driver lists this extension and the flag still reads false, so the log below is expected
    // to say false as well.
    EXPECT_TRUE(NyxGL::isExtensionSupported("GL_EXT_framebuffer_multisample"));
    EXPECT_FALSE(NyxGL::hasMultisampleFBO());
    // Pixel buffers are frame buffers here: there whenever those are.
    EXPECT_TRUE(NyxGL::hasPBuffer());
    // The driver does not list this name, yet the log line that carries it reads true, in step
    // with hasPBuffer().
    EXPECT_FALSE(NyxGL::isExtensionSupported("GL_APPLE_pixel_buffer"));

    // The zeros make a failed query visible: OpenGL leaves the variable alone on error, and the
    // greater-than checks below then fail.
    GLint tex = 0, tex3d = 0, units = 0;
    GLfloat aniso = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tex);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &tex3d);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &aniso);
    EXPECT_GT(tex, 0);
    EXPECT_GT(units, 1);
    EXPECT_GT(aniso, 1.0f);
    EXPECT_EQ(NyxGL::getMaxTextureSize(), tex);
    EXPECT_EQ(NyxGL::getMaxTexture3DSize(), tex3d);
    EXPECT_EQ(NyxGL::getNumTextureUnits(), units);
    EXPECT_EQ(NyxGL::getMaxAnisotropicFilter(), aniso);
    EXPECT_EQ(NyxGL::getVendor(), NyxGL::vendorOf(reinterpret_cast<char const*>(glGetString(GL_VENDOR))));
    EXPECT_EQ(glErrors(), 0u);

    // Formats numbers as a default stream does, so a float of 16 becomes "16" and matches the log
    // without a decimal point.
    auto const num = [](auto v) {
        std::ostringstream s;
        s << v;
        return s.str();
    };
    std::string const expected[] = {
        "NyxGL::initExtensions()",
        "Max texture size: " + num(tex) + ", 3D textures: " + num(tex3d),
        "# texture units: " + num(units),
        "Extensions:",
        "GL_EXT_texture_filter_anisotropic..: true",
        "Max anisotropic filter.............: " + num(aniso),
        "GL_EXT_packed_pixels...............: true",
        "GL_SGIS_generate_mipmap............: true",
        "GL_ARB_multitexture................: true",
        "GL_ARB_texture_non_power_of_two....: true",
        "GL_ARB_vertex_buffer_object........: true",
        "GL_EXT_framebuffer_object..........: true",
        "GL_EXT_framebuffer_multisample.....: false",
        "Cube maps..........................: true",
        "Texture Compression................: true",
        "Texture Compression S3TC...........: true",
        "Shader objects.....................: true",
        "ARB_vertex_program.................: true",
        "GL_APPLE_pixel_buffer.................: true",
        "NyxGL init done",
    };
    // Text, order and number of lines must all match, dots included, so any change to the log
    // needs the same change here.
    EXPECT_THAT(lines, ElementsAreArray(expected));

    // Once filled, the record stays, whatever context is current.
    SDL_GLContext const other = SDL_GL_CreateContext(window());
    // SDL makes a new context current as it creates it, so the next call runs under a context that
    // did not fill the record.
    ASSERT_NE(other, nullptr) << SDL_GetError();
    {
        LogCapture log;
        EXPECT_TRUE(NyxGL::initExtensions());
        EXPECT_THAT(log.texts(), ElementsAre("NyxGL::initExtensions()"));
    }
    SDL_GL_MakeCurrent(window(), nullptr);
    {
        LogCapture log;
        // Having no context made the first call fail, but a filled record answers true without
        // one.
        EXPECT_TRUE(NyxGL::initExtensions());
    }
    EXPECT_EQ(NyxGL::getMaxTextureSize(), tex);
    EXPECT_TRUE(NyxGL::hasFBO());
    SDL_GL_DeleteContext(other);
    // The first context is made current again so that the fixture ends as it began.
    SDL_GL_MakeCurrent(window(), context);
}
