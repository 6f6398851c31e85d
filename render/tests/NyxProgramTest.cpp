// GLSL programs as render-state attributes on a real GL context: they
// compile, link and draw with their uniforms; broken shaders fail with GL's
// info log in the program log; a relinked program gets its uniforms again;
// shader files are read with their size checked, and model files name them
// only inside the shader directory.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "LogCapture.h"
#include "NyxContext.h"
#include "NyxObjectIO.h"
#include "NyxProgram.h"
#include "NyxState.h"
#include "TestSupport.h"

using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// ftransform() takes the fixed-function matrices, so the corners of drawQuad at -1 and 1 reach the
// window's edges when those matrices are the identity. The same quad then covers the same pixels
// with a program or without one.
char const* const vertex_source =
    "#version 120\n"
    "void main() { gl_Position = ftransform(); }\n";

// A fragment shader whose colour is the expression over the declarations.
std::string fragmentSource(std::string const& declarations, std::string const& colour) {
    // GLSL wants #version ahead of other code, so the declarations go after it, at global scope.
    // Both strings are pasted in unchecked, which lets the tests build broken shaders: the colour
    // "vec4(1.0) +" ends up as "vec4(1.0) +;" and fails to compile.
    return "#version 120\n" + declarations + "\nvoid main() { gl_FragColor = " + colour + "; }\n";
}

// Gives back a program that still waits for its link, with needs_link_ set and handle 0. The first
// apply links it, so uniforms can be added in between.
KbxRef<NyxProgram> makeProgram(std::string const& fragment) {
    KbxRef<NyxProgram> program = new NyxProgram;
    program->addShader(new NyxShader(vertex_source, GL_VERTEX_SHADER_ARB));
    program->addShader(new NyxShader(fragment, GL_FRAGMENT_SHADER_ARB));
    return program;
}

// The name is not checked against the shaders here; one they lack shows up at apply, where the
// uniform stays changed. Finish with the returned reference before adding another uniform, as
// growing the container may move its elements.
NyxUniform& addUniform(NyxProgram& program, char const* name) {
    program.uniforms_.emplace_back(&program, name);
    return program.uniforms_.back();
}

// The number of values picks the uniform's dimension: one to four can be sent, five are reported
// at apply. Writing to fvalues_ goes unnoticed by the program, so changed_ has to be set by hand
// or the values stay here.
void setFloats(NyxUniform& u, std::vector<float> const& values) {
    u.initf(static_cast<unsigned>(values.size()));
    std::copy(values.begin(), values.end(), u.fvalues_.begin());
    u.changed_ = true;
}

// The integer counterpart of setFloats. GL takes int, ivec and sampler uniforms through its
// integer calls, so such values must go into ivalues_ and not into fvalues_.
void setInts(NyxUniform& u, std::vector<std::int32_t> const& values) {
    u.initi(static_cast<unsigned>(values.size()));
    std::copy(values.begin(), values.end(), u.ivalues_.begin());
    u.changed_ = true;
}

// Starts at -1 so that a query which writes nothing is not mistaken for program 0, the fixed
// function.
GLint currentProgram() {
    GLint p = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &p);
    return p;
}

// Looks for a part of a line, for messages that carry a path of the temporary directory. Where the
// whole line is known, the tests use Contains instead.
bool contains(std::vector<std::string> const& lines, std::string const& part) {
    return std::any_of(lines.begin(), lines.end(), [&](std::string const& l) { return l.find(part) != l.npos; });
}

// The context's record and the state live as long as one test. Within a test they carry over from
// one apply to the next, so a program applied later takes the place of the earlier one in both.
class NyxProgramTest : public vttest::GLContextTest {
protected:
    // A quad over the whole window, in the current program or fixed function.
    std::array<uint8_t, 4> drawQuad() {
        // Black first, so that a quad which leaves no fragments reads back as 0, 0, 0 and not as
        // the colour of the draw before.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_QUADS);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
        // The middle of the window lies well inside the quad, away from rounding at its edges.
        return readPixel(width / 2, height / 2);
    }
    // Applies a state that holds only the program, through the context.
    void apply(NyxProgram* program) {
        // The program stays in state_ after the call, so a test can hand the same state to the
        // context again and see whether the program is reapplied.
        state_.addAttribute(program);
        context_.apply(state_);
    }

    NyxContext context_;
    NyxState state_;
};

// Compares red, green and blue and leaves alpha out. A difference of 1 is allowed because a colour
// may fall between two byte values: 0.5 * 255 is 127.5, which may be stored as 127 or 128.
MATCHER_P(NearColour, rgb, "") {
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(arg[size_t(i)]) - rgb[size_t(i)]) > 1) return false;
    return true;
}

TEST_F(NyxProgramTest, UniformsOfOneToFourComponentsColourTheQuad) {
    // A case fills either floats or ints, and an empty ints selects setFloats below.
    struct Case {
        char const* declaration;
        char const* colour;
        std::vector<float> floats;
        std::vector<std::int32_t> ints;
        std::array<int, 3> expected;
    };
    // The expected bytes are the shader's result times 255. For vec4, 1.0, 0.5 and 0.25 times w =
    // 0.5 give 0.5, 0.25 and 0.125, so 128, 64 and 32. For ivec4, 101, 102 and 103 less w = 1 give
    // 100, 101 and 102. Each component takes part in the colour, so a lost one would show.
    Case const cases[] = {
        {"uniform float u;", "vec4(u, 0.0, 0.0, 1.0)", {0.5f}, {}, {128, 0, 0}},
        {"uniform vec2 u;", "vec4(u, 0.0, 1.0)", {0.25f, 0.75f}, {}, {64, 191, 0}},
        {"uniform vec3 u;", "vec4(u, 1.0)", {1.0f, 0.5f, 0.0f}, {}, {255, 128, 0}},
        {"uniform vec4 u;", "vec4(u.xyz * u.w, 1.0)", {1.0f, 0.5f, 0.25f, 0.5f}, {}, {128, 64, 32}},
        {"uniform int u;", "vec4(float(u) / 255.0, 0.0, 0.0, 1.0)", {}, {200}, {200, 0, 0}},
        {"uniform ivec2 u;", "vec4(vec2(u) / 255.0, 0.0, 1.0)", {}, {10, 240}, {10, 240, 0}},
        {"uniform ivec3 u;", "vec4(vec3(u) / 255.0, 1.0)", {}, {30, 60, 90}, {30, 60, 90}},
        {"uniform ivec4 u;", "vec4(vec3(u.xyz - u.w) / 255.0, 1.0)", {}, {101, 102, 103, 1}, {100, 101, 102}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.declaration);
        KbxRef<NyxProgram> program = makeProgram(fragmentSource(c.declaration, c.colour));
        NyxUniform& u = addUniform(*program, "u");
        if (c.ints.empty())
            setFloats(u, c.floats);
        else
            setInts(u, c.ints);
        // The first apply does everything at once: it links the program, makes it current and
        // sends the uniform.
        apply(program.get());
        EXPECT_NE(program->getHandle(), 0u);
        EXPECT_EQ(currentProgram(), GLint(program->getHandle()));
        // Sending the value clears changed_, and with nothing left to send the program is no
        // longer dirty. The context relies on that to skip a program it has already applied.
        EXPECT_FALSE(program->uniforms_[0].changed_);
        EXPECT_FALSE(program->isDirty());
        EXPECT_THAT(drawQuad(), NearColour(c.expected));
        EXPECT_EQ(glErrors(), 0u);
    }
}

TEST_F(NyxProgramTest, OnlyChangedValuesAreSentAndTheContextReappliesOnlyWhenDirty) {
    KbxRef<NyxProgram> program = makeProgram(fragmentSource("uniform vec3 u;", "vec4(u, 1.0)"));
    NyxUniform& u = addUniform(*program, "u");
    setFloats(u, {0, 0, 1});
    apply(program.get());
    EXPECT_THAT(drawQuad(), NearColour(std::array<int, 3>{0, 0, 255}));

    // A value written without changed_ is not sent; with it, at the next apply.
    NyxUniform& same = program->uniforms_[0];
    // The new vector again has three entries, so just the missing flag can hold it back. The
    // program is applied directly, not through the context, which shows what its own apply sends
    // rather than what the context skips.
    same.fvalues_ = {1, 0, 0};
    program->apply();
    EXPECT_THAT(drawQuad(), NearColour(std::array<int, 3>{0, 0, 255}));
    same.changed_ = true;
    program->apply();
    EXPECT_THAT(drawQuad(), NearColour(std::array<int, 3>{255, 0, 0}));

    // The context's record holds the program; a pop brings fixed function back.
    context_.pushState();
    // A state apart from state_, so that the first program stays in the pushed record for popState
    // to bring back.
    NyxState other;
    KbxRef<NyxProgram> second = makeProgram(fragmentSource("", "vec4(0.0, 1.0, 0.0, 1.0)"));
    other.addAttribute(second.get());
    context_.apply(other);
    EXPECT_THAT(drawQuad(), NearColour(std::array<int, 3>{0, 255, 0}));
    context_.popState();
    EXPECT_EQ(currentProgram(), GLint(program->getHandle()));
    context_.pushState();
    context_.apply(other);
    NyxState empty;
    // A state without a program attribute means fixed function, so the context has to reset GL to
    // program 0 and not leave the last program current.
    context_.restore(empty);
    EXPECT_EQ(currentProgram(), 0);
}

// GL keeps uniform values in the program object, and a relink here makes a new object whose
// uniforms start at zero. So the values must be sent again although nobody wrote to them; two
// uniforms show that resending just the first would not do.
TEST_F(NyxProgramTest, ARelinkedProgramGetsEveryUniformAgain) {
    KbxRef<NyxProgram> program = makeProgram(fragmentSource("uniform vec2 rg; uniform float b;", "vec4(rg, b, 1.0)"));
    setFloats(addUniform(*program, "rg"), {1.0f, 0.5f});
    setFloats(addUniform(*program, "b"), {0.25f});
    apply(program.get());
    std::array<int, 3> const colour = {255, 128, 64};
    ASSERT_THAT(drawQuad(), NearColour(colour));
    unsigned const first = program->getHandle();

    // Relinked by hand: a new program object, and the context sees it dirty.
    EXPECT_TRUE(program->linkProgram());
    EXPECT_NE(program->getHandle(), first);
    EXPECT_TRUE(program->isDirty());
    // The state is the one applied before. The context acts on it because the program reports
    // itself dirty; if it compared just the attribute pointers, the old program object would stay
    // in use.
    context_.apply(state_);
    EXPECT_FALSE(program->isDirty());
    EXPECT_THAT(drawQuad(), NearColour(colour));

    // Relinked at its next apply after its shaders changed.
    program->needs_link_ = true;
    // Goes in as a single attribute and not as part of a state, so both ways into the context are
    // seen to relink and resend.
    context_.applyAttribute(program.get());
    EXPECT_FALSE(program->needs_link_);
    EXPECT_THAT(drawQuad(), NearColour(colour));
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxProgramTest, ApplyRules) {
    // No shaders: program 0, and the uniforms wait for a program.
    KbxRef<NyxProgram> empty = new NyxProgram;
    setFloats(addUniform(*empty, "u"), {1});
    // Set by hand so that apply has a link to deal with although there is no shader to link.
    empty->needs_link_ = true;
    empty->apply();
    EXPECT_EQ(currentProgram(), 0);
    EXPECT_TRUE(empty->uniforms_[0].changed_);

    // A name the program does not have stays changed; five values are
    // reported once per change.
    KbxRef<NyxProgram> program = makeProgram(fragmentSource("uniform float u;", "vec4(u)"));
    // The absent uniform is put in first, which shows that a failed lookup does not stop the ones
    // after it. Below, uniforms_[0] is "absent" and uniforms_[1] is "u".
    setFloats(addUniform(*program, "absent"), {1});
    setFloats(addUniform(*program, "u"), {1, 2, 3, 4, 5});
    std::vector<std::string> lines;
    {
        // Two applies in one capture: the first reports the five values and clears changed_
        // although nothing could be sent, so the second has no reason to report them again. That
        // keeps a wrong dimension from filling the log at each frame.
        LogCapture log;
        program->apply();
        program->apply();
        lines = log.texts();
    }
    EXPECT_TRUE(program->uniforms_[0].changed_);
    EXPECT_FALSE(program->uniforms_[1].changed_);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "NyxUniform: Unsupported Uniform variable: type = FLOAT, dim = 5, name = u"),
              1);

    // Switched off, apply does nothing at all.
    KbxRef<NyxProgram> off = makeProgram(fragmentSource("", "vec4(1.0)"));
    // The program applied above is still current. Back at 0, the check at the end can tell an
    // apply that did nothing from one that installed a program.
    glUseProgram(0);
    // The switch is global, so it is put back right after the one apply; left off, the programs of
    // later tests would not be applied.
    Nyx::use_shaders = false;
    off->apply();
    Nyx::use_shaders = true;
    EXPECT_TRUE(off->needs_link_);
    EXPECT_EQ(off->getHandle(), 0u);
    EXPECT_EQ(currentProgram(), 0);

    // initf never shortens.
    NyxUniform four(nullptr, "v");
    four.initf(4);
    four.initf(3);
    EXPECT_EQ(four.fvalues_.size(), 4u);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxProgramTest, BrokenShadersFailWithTheInfoLog) {
    struct Case {
        char const* what;
        std::string fragment;
        char const* failure;  // the heading of the failure in the log
    };
    Case const cases[] = {
        {"syntax error", fragmentSource("", "vec4(1.0) +"), "NyxShader(GL_FRAGMENT_SHADER_ARB): compile failed"},
        {"undeclared name", fragmentSource("", "colour"), "NyxShader(GL_FRAGMENT_SHADER_ARB): compile failed"},
        // Compiles; the function has no body anywhere, so the link fails.
        {"missing function", fragmentSource("vec4 shade();", "shade()"), "NyxProgram: link failed"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        KbxRef<NyxShader> fragment = new NyxShader;
        // setSource compiles at once and returns the outcome, so a compile error is known before
        // the shader joins a program. The missing function passes here and fails at the link.
        bool const compiled = fragment->setSource(c.fragment, GL_FRAGMENT_SHADER_ARB);
        KbxRef<NyxProgram> program = new NyxProgram;
        program->addShader(new NyxShader(vertex_source, GL_VERTEX_SHADER_ARB));
        program->addShader(fragment.get());
        setFloats(addUniform(*program, "u"), {1});
        EXPECT_FALSE(program->linkProgram());
        EXPECT_EQ(program->getHandle(), 0u);
        // A failed link clears the flag as a good one does. If it stayed set, each apply would
        // compile, fail and log again.
        EXPECT_FALSE(program->needs_link_);  // not tried again every frame

        // Applied, it draws nothing of its own: fixed function does.
        glUseProgram(0);
        apply(program.get());
        EXPECT_EQ(currentProgram(), 0);
        // Fixed function takes its colour from glColor, so a green quad proves that no part of the
        // broken program is at work.
        glColor3f(0, 1, 0);
        EXPECT_THAT(drawQuad(), NearColour(std::array<int, 3>{0, 255, 0}));
        EXPECT_TRUE(program->uniforms_[0].changed_);
        EXPECT_EQ(glErrors(), 0u);

        std::vector<std::string> const lines = log.texts();
        // The expected compile result is read from the heading: "link failed" means that the
        // shader itself compiled, "compile failed" that it did not.
        EXPECT_EQ(compiled, std::string(c.failure).find("link") != std::string::npos);
        EXPECT_THAT(lines, Contains(c.failure));
        // The heading is followed by GL's own text, which names the fault.
        auto const at = std::find(lines.begin(), lines.end(), c.failure);
        // An assertion that ends the test, because at[1] below would read past the end if the
        // heading were the last line or absent.
        ASSERT_NE(at + 1, lines.end());
        // Leaves out the first letter to match both "Error" and "error", since the wording of the
        // info log is up to the GL implementation.
        EXPECT_THAT(at[1], HasSubstr("rror"));
    }
}

TEST_F(NyxProgramTest, ShaderFilesAreReadWhole) {
    vttest::TempDir tmp;
    std::string const good = fragmentSource("", "vec4(1.0, 0.0, 1.0, 1.0)");
    struct Case {
        char const* what;
        std::string path;
        bool ok;
        char const* message;
    };
    // The good source has 71 characters, so the cut file keeps 35 and stops inside "gl_FragColor":
    // it is read without trouble and fails to compile. The large file is the good source followed
    // by spaces, which GLSL would accept, so its size alone is the reason to refuse it.
    Case const cases[] = {
        {"whole file", tmp.write("good.glsl", good), true, "Loading shader source file \""},
        {"cut file", tmp.write("cut.glsl", good.substr(0, good.size() / 2)), false, "compile failed"},
        {"empty file", tmp.write("empty.glsl", ""), false, "NyxShader::setSource failed: empty shader source!"},
        {"over-large file", tmp.write("big.glsl", good + std::string(size_t(NyxShader::max_file_size), ' ')), false,
         "is no file of at most 1048576 bytes"},
        {"directory", tmp.path(), false, "is no file of at most"},
        {"missing file", tmp.file("none.glsl"), false, "Couldn't open file \""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        KbxRef<NyxShader> shader = new NyxShader;
        // True needs both the reading and the compiling to succeed; the cut file is read and still
        // gives false.
        EXPECT_EQ(shader->setSourceFromFile(c.path, GL_FRAGMENT_SHADER_ARB), c.ok);
        EXPECT_TRUE(contains(log.texts(), c.message));
        if (c.ok) {
            EXPECT_EQ(shader->source_, good);
            EXPECT_EQ(shader->filename_, c.path);
        }
    }
    EXPECT_EQ(glErrors(), 0u);
}

// Program records as model files hold them.
std::string u16(std::uint16_t v) { return std::string{char(v), char(v >> 8)}; }
// The low half comes first, and u16 puts the low byte first, so 0x3F000000 becomes the bytes 00 00
// 00 3F.
std::string u32(std::uint32_t v) { return u16(std::uint16_t(v)) + u16(std::uint16_t(v >> 16)); }
// Ends the string with a zero byte and adds a second one when that is needed for an even length:
// "none" takes 4 + 2 bytes, "v" takes 1 + 1, and an empty string takes 2.
std::string str(std::string const& s) { return s + std::string(s.size() % 2 == 0 ? 2 : 1, '\0'); }

class NyxProgramStream : public NyxProgramTest {
protected:
    // Writes a file that holds nothing but the header and returns its bytes, so the tests need not
    // spell the header out. It has a file name of its own because save and load call it while they
    // work with theirs.
    std::string header() {
        NyxObjectIO out;
        std::string const path = tmp_.file("header");
        EXPECT_TRUE(out.open(path, NyxObjectIO::WRITE));
        out.writeFileHeader();
        EXPECT_TRUE(out.close());
        return vttest::readFile(path);
    }
    // The record of the program as save writes it.
    std::string save(NyxProgram const& program) {
        NyxObjectIO out;
        std::string const path = tmp_.file("saved");
        EXPECT_TRUE(out.open(path, NyxObjectIO::WRITE));
        out.writeFileHeader();
        EXPECT_TRUE(program.save(out));
        EXPECT_TRUE(out.close());
        // Cuts the header off by its length, which works because both files begin with the same
        // one.
        return vttest::readFile(path).substr(header().size());
    }
    // Puts a handmade record behind a real header and reads past that header first, since the
    // program's load expects the stream to stand at the record. The result is returned unchecked,
    // as many callers expect a failure.
    bool load(NyxProgram& program, std::string const& record) {
        std::string const path = tmp_.write("record", header() + record);
        NyxObjectIO in;
        EXPECT_TRUE(in.open(path, NyxObjectIO::READ));
        EXPECT_TRUE(in.readFileHeader());
        return program.load(in);
    }

    vttest::TempDir tmp_;
};

TEST_F(NyxProgramStream, RecordLayout) {
    NyxProgram program;
    KbxRef<NyxShader> shader = new NyxShader;
    // The fields are filled directly, without setSource, so nothing is compiled. The record should
    // depend on the fields alone.
    shader->type_ = GL_VERTEX_SHADER_ARB;
    shader->filename_ = "/usr/share/ventara/shaders/shadowmap_vtx.glsl";
    shader->source_ = "void main() {}";
    program.addShader(shader.get());
    addUniform(program, "none");
    setInts(addUniform(program, "ShadowMap"), {2});
    setFloats(addUniform(program, "v"), {0.5f, -1});
    // The count of uniforms, then for each its kind and name: kind 0 has no values and no count,
    // kind 1 holds integers and kind 2 floats, both behind a 16-bit count. 0x3F000000 is 0.5 and
    // 0xBF800000 is -1 as IEEE floats.
    std::string const uniforms = u16(3) + u32(0) + str("none") + u32(1) + str("ShadowMap") + u16(1) + u32(2) + u32(2) +
                                 str("v") + u16(2) + u32(0x3F000000) + u32(0xBF800000);
    // The first byte tells whether sources follow the file names. The shader's directory is
    // dropped, so a model does not depend on where the shaders were installed when it was saved.
    std::string const file_only =
        std::string(1, '\0') + u16(1) + u32(GL_VERTEX_SHADER_ARB) + str("shadowmap_vtx.glsl") + uniforms;
    EXPECT_EQ(save(program), file_only);
    program.inline_sources_ = true;
    std::string const with_source = std::string(1, '\1') + u16(1) + u32(GL_VERTEX_SHADER_ARB) +
                                    str("shadowmap_vtx.glsl") + str("void main() {}") + uniforms;
    EXPECT_EQ(save(program), with_source);

    // Read back: every shader and uniform waits for the link, and writes
    // the same record again.
    for (std::string const& record : {file_only, with_source}) {
        KbxRef<NyxProgram> back = new NyxProgram;
        ASSERT_TRUE(load(*back, record));
        EXPECT_TRUE(back->needs_link_);
        ASSERT_EQ(back->shaders_.size(), 1u);
        EXPECT_TRUE(back->shaders_[0]->dirty_);
        ASSERT_EQ(back->uniforms_.size(), 3u);
        for (NyxUniform const& u : back->uniforms_) {
            EXPECT_EQ(u.program_, back.get());
            EXPECT_TRUE(u.changed_);
        }
        EXPECT_EQ(back->uniforms_[1].ivalues_, std::vector<std::int32_t>{2});
        EXPECT_EQ(back->uniforms_[2].fvalues_, (std::vector<float>{0.5f, -1}));
        // Loading puts the shader directory in front of the file name and saving takes it off
        // again, so the bytes come out the same.
        EXPECT_EQ(save(*back), record);
    }

    // Cut anywhere, the record fails to load; an unknown uniform kind too.
    LogCapture quiet;
    // Stops one byte short of the whole record, so each length tried is a real cut, from the empty
    // record to one that lacks the last byte of -1.
    for (size_t n = 0; n < with_source.size(); ++n) {
        NyxProgram cut;
        EXPECT_FALSE(load(cut, with_source.substr(0, n))) << n;
    }
    NyxProgram odd;
    // No shaders and one uniform named "x" of kind 3, the first number after the known kinds 0 to
    // 2.
    EXPECT_FALSE(load(odd, std::string(1, '\0') + u16(0) + u16(1) + u32(3) + str("x") + u16(0)));
    // Counts beyond the file are refused before anything is made.
    NyxProgram huge;
    // Announces 65535 shaders where the file has bytes for less than one.
    EXPECT_FALSE(load(huge, std::string(1, '\0') + u16(0xFFFF) + u32(GL_VERTEX_SHADER_ARB) + str("a")));
}

TEST_F(NyxProgramStream, StatesCarryProgramsThatDrawAfterLoading) {
    KbxRef<NyxProgram> program = makeProgram(fragmentSource("uniform vec3 c;", "vec4(c, 1.0)"));
    // The shaders were made from strings and have no file, so without their sources in the record
    // the loaded program would have nothing to compile.
    program->inline_sources_ = true;
    setFloats(addUniform(*program, "c"), {0, 1, 1});
    NyxState a, b;
    a.addAttribute(program.get());
    b.addAttribute(program.get());
    std::string const path = tmp_.file("states");
    {
        NyxObjectIO out;
        ASSERT_TRUE(out.open(path, NyxObjectIO::WRITE));
        out.writeFileHeader();
        out.writeObject(&a);
        out.writeObject(&b);
        ASSERT_TRUE(out.close());
    }
    NyxObjectIO in;
    ASSERT_TRUE(in.open(path, NyxObjectIO::READ));
    ASSERT_TRUE(in.readFileHeader());
    KbxRef<NyxState> back[2];
    for (KbxRef<NyxState>& s : back) {
        // The code and id stand in front of an object's own data and must be read first; load then
        // takes up the stream right behind them. The states come back in the order they were
        // written.
        std::uint32_t code;
        std::int32_t id;
        ASSERT_TRUE(in.readRecord(code, id));
        s = new NyxState;
        ASSERT_TRUE(s->load(in, nullptr, nullptr));
    }
    auto* loaded = dynamic_cast<NyxProgram*>(back[0]->getAttribute(NyxProgram::Type()));
    ASSERT_NE(loaded, nullptr);
    // Both states held one program when saved and must share one again. Two copies would each be
    // linked, and a uniform changed in one would not reach the other.
    EXPECT_EQ(back[1]->getAttribute(NyxProgram::Type()), loaded);
    EXPECT_EQ(loaded->getHandle(), 0u);  // reading makes no GL object
    // Uses the second state, which met the program as one already read, so this also shows that
    // the shared program is complete there.
    context_.apply(*back[1]);
    EXPECT_THAT(drawQuad(), NearColour(std::array<int, 3>{0, 255, 255}));
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxProgramStream, ModelsNameShaderFilesInTheShaderDirectoryOnly) {
    vttest::TempDir home;
    std::string const dir = home.path() + "/shaders";
    // A valid shader that would draw red, placed outside the shader directory. If a model's path
    // were followed, the result would be visible and not just a failed load.
    tmp_.write("outside.glsl", fragmentSource("", "vec4(1.0, 0.0, 0.0, 1.0)"));
    home.write("shaders/colour.glsl", fragmentSource("", "vec4(0.0, 0.0, 1.0, 1.0)"));
    home.write("shaders/vertex.glsl", vertex_source);
    std::string const saved_dir = Nyx::shader_dir;
    Nyx::shader_dir = dir;

    struct Case {
        std::string stored;
        std::string resolved;
    };
    // Just the part behind the last separator counts, with the backslash taken as one too, and the
    // shader directory goes in front whether or not the file exists. "." and ".." name
    // directories, so like an empty name they give no path at all.
    Case const cases[] = {
        {"colour.glsl", dir + "/colour.glsl"},
        {"../../outside.glsl", dir + "/outside.glsl"},
        {tmp_.file("outside.glsl"), dir + "/outside.glsl"},
        {"sub\\colour.glsl", dir + "/colour.glsl"},
        {"..", ""},
        {"shaders/.", ""},
        {"", ""},
    };
    {
        LogCapture log;
        for (Case const& c : cases) {
            SCOPED_TRACE(c.stored);
            NyxProgram program;
            ASSERT_TRUE(
                load(program, std::string(1, '\0') + u16(1) + u32(GL_FRAGMENT_SHADER_ARB) + str(c.stored) + u16(0)));
            EXPECT_EQ(program.shaders_[0]->filename_, c.resolved);
        }
        EXPECT_THAT(log.texts(), Contains("NyxShader: file name \"../../outside.glsl\" read as \"outside.glsl\""));
    }

    // Without a directory set, $NYX2_HOME's "shaders" is the place.
    Nyx::shader_dir.clear();
    char const* saved_home = std::getenv("NYX2_HOME");
    // Copied because the pointer from getenv may no longer hold the old value once setenv has
    // changed the variable.
    std::string const old_home = saved_home ? saved_home : "";
    setenv("NYX2_HOME", home.path().c_str(), 1);
    EXPECT_EQ(NyxShader::modelFilePath("a/b.glsl"), dir + "/b.glsl");
    unsetenv("NYX2_HOME");
    // With neither the directory nor the variable set, the bare file name is left; the "a/" is
    // dropped all the same.
    EXPECT_EQ(NyxShader::modelFilePath("a/b.glsl"), "b.glsl");
    // A variable that was not set before stays unset, as unsetenv has just left it.
    if (saved_home) setenv("NYX2_HOME", old_home.c_str(), 1);
    Nyx::shader_dir = dir;

    // A model's program draws with the files of the shader directory; a name
    // that points outside finds nothing there and is no shader.
    std::string const two =
        std::string(1, '\0') + u16(2) + u32(GL_VERTEX_SHADER_ARB) + str("../vertex.glsl") + u32(GL_FRAGMENT_SHADER_ARB);
    // The record begun in "two" stops after the type of the second shader, so each use below adds
    // that shader's file name and a count of zero uniforms.
    LogCapture log;
    KbxRef<NyxProgram> inside = new NyxProgram;
    ASSERT_TRUE(load(*inside, two + str("colour.glsl") + u16(0)));
    apply(inside.get());
    EXPECT_NE(currentProgram(), 0);
    EXPECT_THAT(drawQuad(), NearColour(std::array<int, 3>{0, 0, 255}));

    KbxRef<NyxProgram> outside = new NyxProgram;
    // Loading succeeds although the file is not in the shader directory; the missing file shows in
    // the log and in the program that cannot be applied.
    ASSERT_TRUE(load(*outside, two + str("../outside.glsl") + u16(0)));
    apply(outside.get());
    // The inside program was current until this apply, so 0 means that it was taken out and not
    // merely that nothing was installed.
    EXPECT_EQ(currentProgram(), 0);
    EXPECT_THAT(log.texts(), Contains("Couldn't open file \"" + dir + "/outside.glsl\""));
    Nyx::shader_dir = saved_dir;
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
