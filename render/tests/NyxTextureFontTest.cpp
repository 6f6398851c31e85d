// Texture-mode text drawn through the font's own glyph pages against FTGL's
// texture font drawing the same text: the same pixels, and the caller's GL
// state as FTGL leaves it.

#define GL_GLEXT_PROTOTYPES
#include <FTGL/ftgl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "../src/overlay/NyxTextureFont.h"
#include "GLTestSupport.h"
#include "NyxFont.h"
#include "NyxFontManager.h"
#include "NyxGLContextSerial.h"
#include "NyxOverlay2D.h"
#include "NyxTextRun.h"

namespace {

std::string const arial = std::string(VT_TEST_DATA_DIR) + "/fonts/arial.ttf";
std::string const title = std::string(VT_TEST_DATA_DIR) + "/fonts/mapb.ttf";

std::vector<std::uint8_t> frame() {
    int const w = vttest::GLContextTest::width, h = vttest::GLContextTest::height;
    std::vector<std::uint8_t> rgba(size_t(4) * w * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

struct Difference {
    int largest = 0;  // of one channel
    int largest_rgb = 0, pixels_rgb = 0;  // in colour alone
    int pixels = 0;   // that differ at all
    long inked = 0;   // pixels off the background in the reference
};

Difference compare(std::vector<std::uint8_t> const& got, std::vector<std::uint8_t> const& want,
                   std::vector<std::uint8_t> const& background) {
    Difference d;
    for (size_t i = 0; i < want.size(); i += 4) {
        bool differs = false, differs_rgb = false, ink = false;
        for (size_t c = 0; c < 4; ++c) {
            int const delta = std::abs(int(got[i + c]) - int(want[i + c]));
            d.largest = std::max(d.largest, delta);
            if (c < 3) d.largest_rgb = std::max(d.largest_rgb, delta);
            if (c < 3) differs_rgb = differs_rgb || delta != 0;
            differs = differs || delta != 0;
            ink = ink || want[i + c] != background[i + c];
        }
        d.pixels += differs ? 1 : 0;
        d.pixels_rgb += differs_rgb ? 1 : 0;
        d.inked += ink ? 1 : 0;
    }
    return d;
}

class NyxTextureFontTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, 0, height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override {
        NyxFontManager::cleanup();
        vttest::GLContextTest::TearDown();
    }
    void clear() {
        glClearColor(0.2f, 0.3f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // A frame of text printed over the cleared background with blending,
    // in a run of run_font's pages when it is given.
    template <class Print>
    std::vector<std::uint8_t> textScene(NyxFont const* run_font, Print&& print) {
        clear();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        {
            std::optional<NyxTextRun> r;
            if (run_font) r.emplace(run_font);
            print();
        }
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        return frame();
    }
    std::vector<std::uint8_t> background_;
};

// Strings, sizes and places of the overlays: pixel projection, positions
// with fractions, kerning pairs, accents, a translated and a scaled model
// view as the scrolled text widget and the world labels have.
TEST_F(NyxTextureFontTest, DrawsTheSamePixelsAsFTGLsTextureFont) {
    struct Case {
        std::string file;
        int size;
        std::string text;
        float x, y;
        float shift, scale;  // model view: translate y, scale both
        float r, g, b, a;
        // Largest channel difference allowed: 0 where texels meet pixel
        // centres; off the pixel grid the filter's rounding depends on
        // where the glyph sits in its texture, which is not FTGL's place.
        int tolerance;
    };
    Case const cases[] = {
        {arial, 12, "Glider 17", 10, 200, 0, 1, 1, 1, 1, 1, 0},
        {arial, 12, "AVAWTo Ty,.;", 10.5f, 180.25f, 0, 1, 1, 1, 1, 1, 0},
        {arial, 10, "13:05:09 <Heidi> thermal 4 at the quarry", 3, 160, 0, 1, 1, 1, 0, 0.6f, 0},
        {title, 12, "Radio", 40.75f, 140.5f, 0, 1, 1, 1, 1, 1, 0},
        {arial, 18, "Avg: 92.5 km/h", 5, 110, 0, 1, 1, 0.5f, 0.2f, 0.8f, 0},
        {arial, 14, "\xC3\x89t\xC3\xA9 \xC3\xBC\xC3\x9F", 20, 90, 0, 1, 0, 1, 0, 1, 0},
        {arial, 12, "scrolled row", 10, 70, -3.37f, 1, 1, 1, 1, 1, 2},
        {arial, 12, "scaled label", 10, 20, 0.5f, 1.5f, 1, 1, 1, 1, 2},
        {arial, 40, "Wg", 150, 30, 0, 1, 1, 1, 1, 1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        auto draw = [&](auto&& print) {
            clear();
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glPushMatrix();
            glTranslatef(0, c.shift, 0);
            glScalef(c.scale, c.scale, 1);
            glColor4f(c.r, c.g, c.b, c.a);
            print();
            glPopMatrix();
            glDisable(GL_BLEND);
            glDisable(GL_TEXTURE_2D);
            return frame();
        };
        clear();
        auto const background = frame();
        FTTextureFont ftgl(c.file.c_str());
        ASSERT_EQ(ftgl.Error(), 0);
        ftgl.FaceSize(static_cast<unsigned>(c.size), 72);
        auto const want = draw([&] { ftgl.Render(c.text.c_str(), -1, FTPoint(c.x, c.y)); });
        NyxFont font(c.file, c.size, NyxFont::TEXTURE);
        ASSERT_TRUE(font.isLoaded());
        auto const got = draw([&] { font.output(c.x, c.y, c.text); });
        Difference const d = compare(got, want, background);
        EXPECT_GT(d.inked, 20);  // the text was drawn at all
        EXPECT_LE(d.largest, c.tolerance) << d.pixels << " pixels differ";
        // Twice more: the glyphs are now in the pages.
        auto const again = draw([&] {
            font.output(c.x, c.y, c.text);
            font.output(c.x, c.y, c.text);
        });
        auto const want_twice = draw([&] {
            ftgl.Render(c.text.c_str(), -1, FTPoint(c.x, c.y));
            ftgl.Render(c.text.c_str(), -1, FTPoint(c.x, c.y));
        });
        EXPECT_LE(compare(again, want_twice, background).largest, c.tolerance * 2);
    }
    EXPECT_EQ(glErrors(), 0u);
}

// The widget and HUD fonts (10 to 18 px, two faces) fill one page between
// them, so text in all of them draws from one texture; each still draws as
// FTGL draws it, also after the others added their glyphs. When the last
// of them goes the page goes with it, and a font made after draws from a
// page of its own, not from a deleted texture.
TEST_F(NyxTextureFontTest, FontsOfTheOverlaysShareOnePage) {
    struct Face {
        std::string file;
        int size;
        std::string text;
        float y;
    };
    std::vector<Face> const faces = {{arial, 12, "Glider 17 AVAWTo", 200},
                                     {title, 12, "Radio Playback", 170},
                                     {arial, 10, "13:05:09 <Heidi> thermal", 140},
                                     {arial, 18, "Avg: 92.5 km/h", 100}};
    auto draw = [&](auto&& print) {
        clear();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 0.5f, 1);
        print();
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        return frame();
    };
    clear();
    auto const background = frame();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<NyxFont>> fonts;
        std::vector<std::unique_ptr<FTTextureFont>> references;
        for (Face const& f : faces) {
            fonts.push_back(std::make_unique<NyxFont>(f.file, f.size, NyxFont::TEXTURE));
            ASSERT_TRUE(fonts.back()->isLoaded());
            references.push_back(std::make_unique<FTTextureFont>(f.file.c_str()));
            references.back()->FaceSize(static_cast<unsigned>(f.size), 72);
        }
        // Each face alone, after the ones before it filled the page.
        for (size_t i = 0; i < faces.size(); ++i) {
            SCOPED_TRACE(faces[i].text);
            auto const got = draw([&] { fonts[i]->output(10, faces[i].y, faces[i].text); });
            auto const want = draw([&] { references[i]->Render(faces[i].text.c_str(), -1, FTPoint(10, faces[i].y)); });
            Difference const d = compare(got, want, background);
            EXPECT_GT(d.inked, 20);
            EXPECT_EQ(d.largest, 0) << d.pixels << " pixels differ";
        }
        // One page: each font leaves its page bound, and it is the same.
        std::set<GLint> bound;
        for (size_t i = 0; i < faces.size(); ++i) {
            fonts[i]->output(10, faces[i].y, faces[i].text);
            GLint name = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
            bound.insert(name);
            EXPECT_EQ(dynamic_cast<NyxTextureFont const&>(*fonts[i]->getFTFont()).pageCount(), 1u);
        }
        EXPECT_EQ(bound.size(), 1u);
        EXPECT_NE(*bound.begin(), 0);
        // All of them interleaved in one picture.
        auto const got = draw([&] {
            for (size_t i = 0; i < faces.size(); ++i) fonts[i]->output(10, faces[i].y, faces[i].text);
        });
        auto const want = draw([&] {
            for (size_t i = 0; i < faces.size(); ++i)
                references[i]->Render(faces[i].text.c_str(), -1, FTPoint(10, faces[i].y));
        });
        EXPECT_EQ(compare(got, want, background).largest, 0);
    }
    EXPECT_EQ(glErrors(), 0u);
}

// FTGL's texture font blends with source alpha in 2-D texturing whatever
// the caller set, and puts the caller's switches and blend function back;
// render() draws at the model-view origin.
TEST_F(NyxTextureFontTest, CallerStateIsUsedAsFTGLUsesItAndKept) {
    struct Case {
        bool blend, texture;
        GLenum src, dst;
    };
    Case const cases[] = {{false, false, GL_ONE, GL_ZERO},
                          {true, false, GL_ONE, GL_ONE},
                          {true, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                          {false, true, GL_DST_COLOR, GL_ZERO}};
    FTTextureFont ftgl(arial.c_str());
    ftgl.FaceSize(16, 72);
    NyxFont font(arial, 16, NyxFont::TEXTURE);
    ASSERT_TRUE(font.isLoaded());
    clear();
    auto const background = frame();
    for (Case const& c : cases) {
        auto draw = [&](auto&& print) {
            clear();
            c.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            c.texture ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
            glBlendFunc(c.src, c.dst);
            glColor4f(1, 0.8f, 0.2f, 0.7f);
            print();
            EXPECT_EQ(glIsEnabled(GL_BLEND), c.blend ? GL_TRUE : GL_FALSE);
            EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), c.texture ? GL_TRUE : GL_FALSE);
            GLint src = 0, dst = 0;
            glGetIntegerv(GL_BLEND_SRC_RGB, &src);
            glGetIntegerv(GL_BLEND_DST_ALPHA, &dst);
            EXPECT_EQ(GLenum(src), c.src);
            EXPECT_EQ(GLenum(dst), c.dst);
            glDisable(GL_BLEND);
            glDisable(GL_TEXTURE_2D);
            return frame();
        };
        auto const want = draw([&] {
            glPushMatrix();
            glTranslatef(30, 120, 0);
            ftgl.Render("Magnetos: Both");
            glPopMatrix();
        });
        auto const got = draw([&] {
            glPushMatrix();
            glTranslatef(30, 120, 0);
            font.render("Magnetos: Both");
            glPopMatrix();
        });
        Difference const d = compare(got, want, background);
        EXPECT_GT(d.inked, 20);
        EXPECT_EQ(d.largest, 0) << c.blend << c.texture;
    }
    EXPECT_EQ(glErrors(), 0u);
}

// Drawn into a transparent target under the premultiplying function, white
// text leaves its coverage in alpha as in colour, and the colour as under
// source-alpha blending; the function stays.
TEST_F(NyxTextureFontTest, CoverageSummedInAlphaIsKept) {
    NyxFont font(arial, 16, NyxFont::TEXTURE);
    ASSERT_TRUE(font.isLoaded());
    auto draw = [&](GLenum src_alpha) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, src_alpha, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        font.output(30.4f, 120.6f, "Magnetos: Both");
        GLint func = 0;
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &func);
        EXPECT_EQ(GLenum(func), src_alpha);
        glDisable(GL_BLEND);
        return frame();
    };
    auto const plain = draw(GL_SRC_ALPHA);
    auto const summed = draw(GL_ONE);
    int inked = 0, partly = 0;
    for (size_t i = 0; i < summed.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) EXPECT_EQ(summed[i + c], plain[i + c]) << i;
        EXPECT_NEAR(summed[i + 3], summed[i], 1) << i;
        inked += summed[i] > 0;
        partly += summed[i] > 20 && summed[i] < 235;
    }
    EXPECT_GT(inked, 20);
    EXPECT_GT(partly, 5);  // edges, where squared coverage would show
    EXPECT_EQ(glErrors(), 0u);
}

// Glyphs met first while measuring, with no drawing yet, and more glyphs
// than one page holds: each string still draws as FTGL draws it.
TEST_F(NyxTextureFontTest, GlyphsMeasuredFirstAndSpreadOverPagesDrawRight) {
    std::string many;
    for (unsigned cp = 0x21; cp < 0x17F; ++cp) {
        if (cp >= 0x7F && cp < 0xA1) continue;
        if (cp < 0x80) {
            many += char(cp);
        } else {
            many += char(0xC0 | (cp >> 6));
            many += char(0x80 | (cp & 0x3F));
        }
    }
    int const size = 300;  // a page holds about a hundred of these
    NyxFont font(arial, size, NyxFont::TEXTURE);
    ASSERT_TRUE(font.isLoaded());
    float box[6];
    font.getBBox(many, box);  // every glyph made before any GL work
    EXPECT_GT(box[3] - box[0], 1000);
    auto const* pages = dynamic_cast<NyxTextureFont const*>(font.getFTFont());
    ASSERT_NE(pages, nullptr);
    EXPECT_GE(pages->pageCount(), 2u);
    FTTextureFont ftgl(arial.c_str());
    ftgl.FaceSize(size, 72);
    clear();
    auto const background = frame();
    // Windows of the long string, late ones on a later page.
    for (size_t from : {size_t(0), many.size() / 2, many.size() - 8}) {
        std::string part = many.substr(from, 8);
        while (!part.empty() && (static_cast<unsigned char>(part[0]) & 0xC0) == 0x80) part.erase(0, 1);
        while (!part.empty() && (static_cast<unsigned char>(part.back()) & 0xC0) == 0xC0) part.pop_back();
        SCOPED_TRACE(from);
        auto draw = [&](auto&& print) {
            clear();
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(1, 1, 1, 1);
            glPushMatrix();
            glScalef(0.2f, 0.2f, 1);  // five texels to a pixel: filtering counts
            print();
            glPopMatrix();
            glDisable(GL_BLEND);
            glDisable(GL_TEXTURE_2D);
            return frame();
        };
        auto const want = draw([&] { ftgl.Render(part.c_str(), -1, FTPoint(20, 400)); });
        auto const got = draw([&] { font.output(20, 400, part); });
        Difference const d = compare(got, want, background);
        EXPECT_GT(d.inked, 50);
        EXPECT_EQ(d.largest, 0) << d.pixels << " pixels differ";
    }
    EXPECT_EQ(glErrors(), 0u);
}

// The overlay prints its lines without moving the model view: the same
// pixels as the line drawn at the origin of a model view moved there.
TEST_F(NyxTextureFontTest, OverlayLinesLandAsIfTranslated) {
    NyxOverlay2D overlay(0, 0, width, height, arial.c_str(), 12);
    NyxFont const& font = *NyxFontManager::getFont(arial, 12, NyxFont::TEXTURE);
    clear();
    auto const background = frame();
    for (auto [x, y] : {std::pair{10, 10}, std::pair{-7, 200}, std::pair{131, 77}}) {
        clear();
        overlay.enable();
        overlay.print(x, y, "Frame rate: 29.97 fps");
        overlay.disable();
        auto const got = frame();
        clear();
        overlay.enable();
        glPushMatrix();
        glTranslatef(float(x), float(y), 0);
        font.render("Frame rate: 29.97 fps");
        glPopMatrix();
        overlay.disable();
        Difference const d = compare(got, frame(), background);
        EXPECT_GT(d.inked, 20);
        EXPECT_EQ(d.largest, 0) << x << ", " << y;
    }
}

}  // namespace

// A page of lines in one run: nothing reaches the frame before the run
// ends, then the same pixels as the lines printed one by one; a run nested
// in it does not end it early.
TEST_F(NyxTextureFontTest, LinesOfARunGoOutTogetherAsPrintedOneByOne) {
    NyxOverlay2D overlay(0, 0, width, height, arial.c_str(), 12);
    clear();
    auto const background = frame();
    struct Line {
        int x, y;
        char const* text;
    } const lines[] = {{10, 100, "Alt: 1234.50 m (Gnd: 700.25)"}, {10, 88, "Lat: 44.2450"},
                       {131, 76, "rpm: 3000 T: 1200N n: 50.00 P: 42.0 kW"}, {-3, 64, "Ünïcode ÀÉ"}};
    clear();
    overlay.enable();
    for (Line const& l : lines) overlay.print(l.x, l.y, l.text);
    overlay.disable();
    auto const one_by_one = frame();

    clear();
    overlay.enable();
    {
        NyxTextRun run(overlay);
        for (Line const& l : lines) {
            NyxTextRun inner(overlay);
            overlay.print(l.x, l.y, l.text);
        }
        glFinish();
        EXPECT_EQ(compare(frame(), background, background).pixels, 0);
    }
    overlay.disable();
    Difference const d = compare(frame(), one_by_one, background);
    EXPECT_GT(d.inked, 100);
    EXPECT_EQ(d.pixels, 0);
}

// A run begun on one font carries the strings of every font drawing from
// the same pages, in the order drawn: overlapping strings of three fonts
// in their own colours come out at the run's end as printed one by one.
TEST_F(NyxTextureFontTest, ARunTakesTheStringsOfEveryFontOnItsPages) {
    NyxFont text(arial, 12, NyxFont::TEXTURE), heading(title, 12, NyxFont::TEXTURE), small(arial, 10, NyxFont::TEXTURE);
    ASSERT_TRUE(text.isLoaded() && heading.isLoaded() && small.isLoaded());
    struct Line {
        NyxFont* font;
        float r, g, b;
        float x, y;
        char const* text;
    } const lines[] = {{&heading, 1, 0.2f, 0.2f, 10, 100, "Radio Playback"},
                       {&text, 0.2f, 1, 0.2f, 14, 97, "Glider 17 AVAWTo"},
                       {&small, 0.2f, 0.2f, 1, 12, 99, "13:05:09 <Heidi>"},
                       {&heading, 1, 1, 0.2f, 30, 95, "Standings"}};
    auto scene = [&](bool run) {
        return textScene(run ? &text : nullptr, [&] {
            for (Line const& l : lines) {
                glColor4f(l.r, l.g, l.b, 1);
                l.font->output(l.x, l.y, l.text);
            }
            if (run) {
                glFinish();
                EXPECT_EQ(compare(frame(), background_, background_).pixels, 0) << "drawn before the run's end";
            }
        });
    };
    clear();
    background_ = frame();
    auto const one_by_one = scene(false);
    Difference const d = compare(scene(true), one_by_one, background_);
    EXPECT_GT(d.inked, 200);
    EXPECT_EQ(d.pixels, 0);
    EXPECT_EQ(glErrors(), 0u);
}

// A string drawn in a run at the same place as before comes from a
// picture of the whole string: made on its second frame, reused after,
// made again on its second frame where it moves. Each frame looks as the
// strings printed one by one; only pixels where two glyphs' boxes overlap
// may differ by rounding (and in the frame's alpha, which blending sums
// another way).
TEST_F(NyxTextureFontTest, StringsDrawnAgainComeFromTheirPicture) {
    NyxFont text(arial, 12, NyxFont::TEXTURE), heading(title, 12, NyxFont::TEXTURE);
    ASSERT_TRUE(text.isLoaded() && heading.isLoaded());
    auto const& cache = dynamic_cast<NyxTextureFont const&>(*text.getFTFont());
    struct Line {
        NyxFont* font;
        float alpha;
        char const* text;
        float x, y;
    };
    std::vector<Line> lines = {{&text, 1, "Glider 17 AVAWTo", 10, 200},
                               {&heading, 1, "Radio Playback", 10, 180},
                               {&text, 0.7f, "13:05:09 <Heidi> thermal at the quarry", 4, 160},
                               {&text, 1, "Ünïcode ÀÉ, fi", 20, 140}};
    auto scene = [&](bool run) {
        return textScene(run ? &text : nullptr, [&] {
            for (Line const& l : lines) {
                glColor4f(1, 1, 0.8f, l.alpha);
                l.font->output(l.x, l.y, l.text);
            }
        });
    };
    clear();
    auto const background = frame();
    auto one_by_one = scene(false);
    size_t const made_before = cache.picturesMade();
    size_t const n = lines.size();
    size_t const expected_made[] = {0, n, n, n, n + 1};
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        if (round == 3) {
            lines[0].x += 7;  // moved: its old picture is not used
            one_by_one = scene(false);
        }
        Difference const d = compare(scene(true), one_by_one, background);
        EXPECT_GT(d.inked, 300);
        EXPECT_LE(d.largest_rgb, 2) << d.largest;
        EXPECT_LE(d.pixels_rgb, 12);
        EXPECT_EQ(cache.picturesMade() - made_before, expected_made[round]);
    }
    EXPECT_EQ(glErrors(), 0u);
}

// The picture page starts again when it is full, never while pictures of
// it wait in the run, and what follows is still drawn right.
TEST_F(NyxTextureFontTest, PicturePageStartsAgainWhenFull) {
    NyxFont font(arial, 12, NyxFont::TEXTURE);
    ASSERT_TRUE(font.isLoaded());
    auto const& cache = dynamic_cast<NyxTextureFont const&>(*font.getFTFont());
    auto run = [&](int from, int to) {
        NyxTextRun r(&font);
        for (int i = from; i < to; ++i)
            font.output(-2000, 100, "Pilot " + std::to_string(i) + " climbs at 2.5 m/s near the ridge");
    };
    // Each string twice, in runs of 100: far more than one page holds.
    size_t const restarts = cache.pictureRestarts();
    for (int i = 0; i < 6000; i += 100) {
        run(i, i + 100);
        run(i, i + 100);
    }
    EXPECT_GT(cache.pictureRestarts(), restarts);
    // Strings still drawn as printed, pictures of the page just started.
    auto scene = [&](bool in_run) {
        return textScene(in_run ? &font : nullptr, [&] {
            glColor4f(1, 1, 1, 1);
            font.output(10, 120, "Pilot 5999 climbs at 2.5 m/s near the ridge");
            font.output(10, 100, "Standings after the last turn");
        });
    };
    clear();
    auto const background = frame();
    auto const one_by_one = scene(false);
    for (int round = 0; round < 3; ++round) {
        Difference const d = compare(scene(true), one_by_one, background);
        EXPECT_GT(d.inked, 200);
        EXPECT_LE(d.largest_rgb, 2);
        EXPECT_LE(d.pixels_rgb, 12);
    }
    EXPECT_EQ(glErrors(), 0u);
}

// A run over a window's worth of drawing: lines in their own colours, one
// under a moved model view, one clipped by a scissor box, flat quads drawn
// between them. The lines look as printed one by one, only over the quads
// drawn after them; the caller's colour, matrices and scissor come back.
TEST_F(NyxTextureFontTest, RunLinesKeepTheirColourPlaceAndClip) {
    NyxFont font(arial, 12, NyxFont::TEXTURE);
    ASSERT_TRUE(font.isLoaded());
    auto scene = [&](bool run, bool cover) {
        clear();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        {
            std::optional<NyxTextRun> r;
            if (run) r.emplace(&font);
            glColor4f(1, 0.2f, 0.2f, 1);
            font.output(10, 200, "Red line of the run");
            glColor4f(0.2f, 1, 0.2f, 0.8f);
            glPushMatrix();
            glTranslatef(20, -30, 0);
            font.output(10, 200, "Green line moved");
            glPopMatrix();
            glDisable(GL_TEXTURE_2D);
            glColor4f(0.9f, 0.9f, 0.1f, 1);
            glRectf(200, 20, 250, 60);  // beside the text
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 60, height);
            glColor4f(0.3f, 0.3f, 1, 1);
            font.output(10, 120, "Blue line clipped at 60");
            glDisable(GL_SCISSOR_TEST);
            if (cover) {
                glColor4f(0, 0, 0, 1);
                glRectf(5, 190, 150, 215);  // over the red line
            }
            glColor4f(0.5f, 0.25f, 0.75f, 1);
        }
        GLfloat colour[4], mv[16];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        glGetFloatv(GL_MODELVIEW_MATRIX, mv);
        EXPECT_FLOAT_EQ(colour[1], 0.25f);
        EXPECT_FLOAT_EQ(mv[13], 0);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        return frame();
    };
    clear();
    auto const background = frame();
    auto const one_by_one = scene(false, false);
    Difference const d = compare(scene(true, false), one_by_one, background);
    EXPECT_GT(d.inked, 200);
    EXPECT_EQ(d.pixels, 0);
    // Nothing of the blue line right of the scissor box.
    for (int y = 110; y < 135; ++y)
        for (int x = 62; x < 200; ++x)
            EXPECT_EQ(one_by_one[size_t(4 * (y * width + x) + 2)], background[size_t(4 * (y * width + x) + 2)]);
    // Drawn last: the red line shows over the black quad, which hid it.
    auto const covered = scene(false, true), run_covered = scene(true, true);
    auto red_pixels = [&](std::vector<std::uint8_t> const& f) {
        int n = 0;
        for (int y = 190; y < 215; ++y)
            for (int x = 5; x < 150; ++x) n += f[size_t(4 * (y * width + x))] > 128 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(red_pixels(covered), 0);
    EXPECT_GT(red_pixels(run_covered), 50);
    EXPECT_EQ(glErrors(), 0u);
}

// A font kept from one GL context into the next (the program's font cache
// across a reopened window, or across tests): it draws in the new one as a
// new font does, without GL errors, and deleting it there leaves that
// context's textures alone.
TEST_F(NyxTextureFontTest, AFontKeptIntoANewContextDrawsThere) {
    SDL_GLContext const first = SDL_GL_GetCurrentContext();
    auto kept = std::make_unique<NyxFont>(arial, 18, NyxFont::TEXTURE);
    // Larger: pages of its own, which go with it.
    auto unused = std::make_unique<NyxFont>(arial, 40, NyxFont::TEXTURE);
    ASSERT_TRUE(kept->isLoaded() && unused->isLoaded());
    clear();
    unused->output(10, 140, "Ab");  // its page takes the first texture name
    kept->output(10, 100, "Ab");
    ASSERT_EQ(glErrors(), 0u);

    SDL_GLContext const second = SDL_GL_CreateContext(window());
    ASSERT_NE(second, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_GL_MakeCurrent(window(), second), 0);
    Nyx::glContextMade();
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    // This context's first texture: the name the unused font's page had
    // in the other.
    GLuint own = 0;
    glGenTextures(1, &own);
    glBindTexture(GL_TEXTURE_2D, own);
    std::uint8_t const grey[4] = {90, 90, 90, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);
    glBindTexture(GL_TEXTURE_2D, 0);
    unused.reset();
    EXPECT_TRUE(glIsTexture(own)) << "deleted by a font of the other context";

    // New glyphs ("Zq") and old ones, drawn by the kept font and a new one.
    auto fresh = std::make_unique<NyxFont>(arial, 18, NyxFont::TEXTURE);
    auto draw = [&](NyxFont& font) {
        clear();
        glColor4f(1, 1, 1, 1);
        font.output(10, 100, "AbZq");
        glDisable(GL_TEXTURE_2D);
        return frame();
    };
    clear();
    auto const background = frame();
    auto const got = draw(*kept);
    auto const want = draw(*fresh);
    Difference const d = compare(got, want, background);
    EXPECT_GT(d.inked, 50);
    EXPECT_EQ(d.largest, 0) << d.pixels << " pixels differ";
    EXPECT_EQ(glErrors(), 0u);

    kept.reset();
    fresh.reset();
    glDeleteTextures(1, &own);
    SDL_GL_MakeCurrent(window(), first);
    SDL_GL_DeleteContext(second);
}
