// The file buffer, assembly programs loaded from files with GL's error
// position reported, and the trees' instancing vertex program placing
// instances on llvmpipe.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "forest/ARBProgram.h"
#include "forest/File.h"

namespace {

bool said(std::vector<std::string> const& lines, std::string const& text)
{
    for (auto const& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(FileTest, LoadsWholeFilesWithATrailingZero)
{
    vttest::TempDir dir;
    struct Case {
        char const* name;
        std::string content;
    };
    // Empty, text, and bytes with zeros inside: the length counts them all.
    Case const cases[] = {{"empty", ""}, {"ten", "0123456789"}, {"binary", std::string("a\0b\0c", 5)}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        File f;
        ASSERT_TRUE(f.load(dir.write(c.name, c.content).c_str()));
        ASSERT_EQ(f.length(), c.content.size());
        char const* bytes = f;
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(bytes, f.length()), c.content);
        EXPECT_EQ(bytes[f.length()], '\0');
    }
}

TEST(FileTest, ASecondLoadReplacesAndAMissingFileKeepsTheBuffer)
{
    vttest::TempDir dir;
    File f(dir.write("long", "a long first file").c_str());
    ASSERT_EQ(f.length(), 17u);
    ASSERT_TRUE(f.load(dir.write("short", "abc").c_str()));
    EXPECT_EQ(f.length(), 3u);
    EXPECT_STREQ(static_cast<char const*>(f), "abc");

    LogCapture log;
    EXPECT_FALSE(f.load(dir.file("missing").c_str()));
    EXPECT_TRUE(said(log.texts(), "File: couldn't not open \"" + dir.file("missing") + "\""));
    EXPECT_STREQ(static_cast<char const*>(f), "abc");

    File none;
    EXPECT_EQ(static_cast<char const*>(none), nullptr);
    EXPECT_EQ(none.length(), 0u);
}

class ARBProgramTest : public vttest::GLContextTest {
protected:
    vttest::TempDir dir_;
};

TEST_F(ARBProgramTest, CompilesAValidProgram)
{
    std::string const text = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    ARBProgram p(GL_VERTEX_PROGRAM_ARB, dir_.write("ok.vp", text).c_str());
    EXPECT_NE(p.name(), 0u);
    EXPECT_NE(static_cast<void*>(p), nullptr);
    EXPECT_EQ(p.errorPosition(), -1);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(ARBProgramTest, ReportsWhereTheTextIsWrong)
{
    // GL's position comes with its message, which names the line and column
    // of the fault (Mesa's wording).
    struct Case {
        char const* name;
        std::uint32_t target;
        std::string text;
        char const* where;
    };
    std::string const vp_head = "!!ARBvp1.0\n";
    std::string const fp_head = "!!ARBfp1.0\n";
    Case const cases[] = {
        {"unknown instruction", GL_VERTEX_PROGRAM_ARB, vp_head + "FOO result.position, vertex.position;\nEND\n",
         "line 2, char 1"},
        {"undeclared temporary", GL_FRAGMENT_PROGRAM_ARB, fp_head + "MOV result.color, t;\nEND\n", "line 2, char 19"},
        {"missing END", GL_VERTEX_PROGRAM_ARB, vp_head + "MOV result.position, vertex.position;\n", "end of file"},
        // An empty text is refused by GL like any other bad text.
        {"empty", GL_VERTEX_PROGRAM_ARB, "", "end of file"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::string const path = dir_.write(std::string(c.name) + ".txt", c.text);
        ARBProgram p(c.target, path.c_str());
        EXPECT_NE(p.name(), 0u);  // still a program name, without code
        EXPECT_GE(p.errorPosition(), 0);
        auto const lines = log.texts();
        EXPECT_TRUE(said(lines, "ARBProgram: Load program " + path));
        std::string const error = "ARBProgram: error at " + std::to_string(p.errorPosition()) + ": ";
        bool found = false;
        for (auto const& line : lines)
            found |= line.rfind(error, 0) == 0 && line.find(c.where) != std::string::npos;
        EXPECT_TRUE(found) << "no line \"" << error << "...\" naming " << c.where;
    }
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(ARBProgramTest, AMissingFileIsLoggedAndTheNameStays)
{
    LogCapture log;
    std::string const path = dir_.file("none.vp");
    ARBProgram p(GL_VERTEX_PROGRAM_ARB, path.c_str());
    EXPECT_NE(p.name(), 0u);
    EXPECT_EQ(p.errorPosition(), -1);
    auto const lines = log.texts();
    EXPECT_TRUE(said(lines, "ARBProgram: failed to load program: " + path));
    // A later good text loads into the same name.
    EXPECT_TRUE(p.load(dir_.write("ok.vp", "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n").c_str()));
}

// A unit square in x, y (texture u along x), drawn once per instance. The
// texture is two texels wide: red on the left, green on the right, so that
// read-back shows position, size and turn of each instance.
class InstancingTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        std::uint8_t const texels[] = {255, 0, 0, 255, 0, 255, 0, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, vertices_);
        glClientActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, coords_);
        glColor4f(1, 1, 1, 1);
    }
    void TearDown() override {
        glDeleteTextures(1, &texture_);
        GLContextTest::TearDown();
    }

    // Row-major 4x4: scale s, turned by a about z, moved to (x, y).
    static std::array<float, 16> place(float x, float y, float s, float a) {
        float const c = std::cos(a) * s, n = std::sin(a) * s;
        return {c, -n, 0, x, n, c, 0, y, 0, 0, s, 0, 0, 0, 0, 1};
    }
    void drawInstanced(std::array<float, 16> const& m) {
        for (int r = 0; r < 3; ++r) glMultiTexCoord4fv(GL_TEXTURE1 + r, &m[4 * r]);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices_);
    }
    void drawPlain(std::array<float, 16> const& m) {
        float column[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) column[c * 4 + r] = m[r * 4 + c];
        glPushMatrix();
        glMultMatrixf(column);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices_);
        glPopMatrix();
    }
    // Pixel of a point in normalised device coordinates.
    static std::array<uint8_t, 4> at(float x, float y) {
        return readPixel(static_cast<int>((x + 1) * 0.5f * width), static_cast<int>((y + 1) * 0.5f * height));
    }

    GLuint texture_ = 0;
    float const vertices_[12] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    float const coords_[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    std::uint16_t const indices_[6] = {0, 1, 2, 0, 2, 3};
};

TEST_F(InstancingTest, TheShippedProgramPlacesEachInstanceLikeTheMatrixStack)
{
    ARBProgram program(GL_VERTEX_PROGRAM_ARB, VT_SHADER_DIR "/vertexProgramInstancing.vp");
    ASSERT_EQ(program.errorPosition(), -1);
    ASSERT_EQ(glErrors(), 0u);

    // Three instances: small and upright on the left, turned half round at
    // the top right, doubled in the lower right.
    std::array<std::array<float, 16>, 3> const instances = {
        place(-0.6f, 0.0f, 0.4f, 0.0f), place(0.5f, 0.5f, 0.4f, float(M_PI)), place(0.5f, -0.5f, 0.8f, 0.0f)};
    glEnable(GL_VERTEX_PROGRAM_ARB);
    for (auto const& m : instances) drawInstanced(m);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    ASSERT_EQ(glErrors(), 0u);

    std::array<uint8_t, 4> const red{255, 0, 0, 255}, green{0, 255, 0, 255}, black{0, 0, 0, 255};
    // Left instance spans x -0.8 .. -0.4: red left half, green right half.
    EXPECT_EQ(at(-0.75f, 0.0f), red);
    EXPECT_EQ(at(-0.45f, 0.0f), green);
    EXPECT_EQ(at(-0.9f, 0.0f), black);
    EXPECT_EQ(at(-0.6f, 0.3f), black);
    // The turned one: green on the left now.
    EXPECT_EQ(at(0.35f, 0.5f), green);
    EXPECT_EQ(at(0.65f, 0.5f), red);
    // The doubled one spans x 0.1 .. 0.9.
    EXPECT_EQ(at(0.15f, -0.5f), red);
    EXPECT_EQ(at(0.85f, -0.5f), green);
    EXPECT_EQ(at(0.5f, -0.95f), black);
    EXPECT_EQ(at(0.0f, 0.0f), black);

    // The same instances through the model-view stack give the same picture.
    std::vector<std::array<uint8_t, 4>> instanced;
    for (int y = 0; y < height; y += 8)
        for (int x = 0; x < width; x += 8) instanced.push_back(readPixel(x, y));
    glClear(GL_COLOR_BUFFER_BIT);
    for (auto const& m : instances) drawPlain(m);
    size_t i = 0, differ = 0;
    for (int y = 0; y < height; y += 8)
        for (int x = 0; x < width; x += 8) differ += readPixel(x, y) != instanced[i++];
    EXPECT_EQ(differ, 0u);
}

TEST_F(InstancingTest, TheCurrentColourReachesTheFragments)
{
    // Fading trees set their alpha through the current colour.
    ARBProgram program(GL_VERTEX_PROGRAM_ARB, VT_SHADER_DIR "/vertexProgramInstancing.vp");
    glEnable(GL_VERTEX_PROGRAM_ARB);
    glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
    drawInstanced(place(0, 0, 1, 0));
    glDisable(GL_VERTEX_PROGRAM_ARB);
    auto const left = at(-0.25f, 0.0f);
    EXPECT_NEAR(left[0], 128, 2);
    EXPECT_EQ(left[1], 0);
}

}  // namespace
