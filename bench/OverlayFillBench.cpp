// What the software renderer draws cheaply in the overlay pass: one 700 x
// 450 rectangle (the results window's size) on a 1024 x 768 frame, drawn
// in different ways, each beside the empty pass (argument 0) of the same
// run; the difference is the way's cost. Real time per frame.
//
// BM_OverlayFill, by argument:
//   1 flat, blending off          2 flat, translucent and blended
//   3 glClear inside a scissor    4 textured NEAREST, blending off
//   5 textured LINEAR, blending off
//   6 textured NEAREST, blended   7 flat blended with the depth test on
//   8 flat blended through the render context's state calls, as a window
//     sets up its background (push, capabilities, colour, pop)
//   9 flat blended, cut into 16 x 16 cells of one draw (many small quads)
//  10 flat blended, as a window's rounded box of the same outer size
// BM_OverlayFillTarget: the same translucent quad into a frame-buffer
// object with and without a depth attachment (argument: depth, quad).
// BM_OverlayDraws: n one-pixel quads each in a draw of its own, in one
// draw, or each in its own draw with blending switched between them; the
// difference over n gives one more draw call's (and state change's) cost.
// BM_OverlayText: 40 lines of 40 glyphs, a draw per line or one run.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchOverlay.h"
#include "NyxContext.h"
#include "NyxDraw.h"
#include "NyxFont.h"
#include "NyxOverlay2D.h"
#include "NyxTextRun.h"
#include "VskDataDir.h"

namespace {

constexpr int width = vtbench::OverlayBench::width, height = vtbench::OverlayBench::height;
constexpr float rect_w = 700, rect_h = 450;
constexpr float x0 = (width - rect_w) / 2, y0 = (height - rect_h) / 2;

// The window background's colour: blue at 0.6.
void translucent() { glColor4f(0, 0, 1, 0.6f); }

GLuint checkerTexture(GLint filter) {
    std::vector<unsigned char> texels(64 * 64 * 4);
    for (int i = 0; i < 64 * 64; ++i) {
        bool const on = ((i % 64) / 8 + (i / 64) / 8) % 2;
        texels[4 * i + 0] = on ? 200 : 20;
        texels[4 * i + 1] = 40;
        texels[4 * i + 2] = on ? 20 : 200;
        texels[4 * i + 3] = 160;
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

// The four corners of a w x h box at (x, y), the 64-texel texture
// repeating across it, inside begin and end of quads.
void texturedQuad(float x, float y, float w, float h) {
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(w / 64, 0);
    glVertex2f(x + w, y);
    glTexCoord2f(w / 64, h / 64);
    glVertex2f(x + w, y + h);
    glTexCoord2f(0, h / 64);
    glVertex2f(x, y + h);
}

void texturedRect(GLuint tex, bool blend) {
    if (!blend) glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    texturedQuad(x0, y0, rect_w, rect_h);
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    if (!blend) glEnable(GL_BLEND);
}

void BM_OverlayFill(benchmark::State& state) {
    int const way = static_cast<int>(state.range(0));
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::NO_STYLE);
    if (!bench.ready()) return;
    NyxContext& ctx = bench.context();
    GLuint const nearest = checkerTexture(GL_NEAREST), linear = checkerTexture(GL_LINEAR);
    auto draw = [&] {
        switch (way) {
        case 1:
            glDisable(GL_BLEND);
            glColor4f(0, 0, 1, 1);
            glRectf(x0, y0, x0 + rect_w, y0 + rect_h);
            glEnable(GL_BLEND);
            break;
        case 2:
            translucent();
            glRectf(x0, y0, x0 + rect_w, y0 + rect_h);
            break;
        case 3:
            glEnable(GL_SCISSOR_TEST);
            glScissor(int(x0), int(y0), int(rect_w), int(rect_h));
            glClearColor(0, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
            break;
        case 4:
            texturedRect(nearest, false);
            break;
        case 5:
            texturedRect(linear, false);
            break;
        case 6:
            texturedRect(nearest, true);
            break;
        case 7:
            glEnable(GL_DEPTH_TEST);
            translucent();
            glRectf(x0, y0, x0 + rect_w, y0 + rect_h);
            glDisable(GL_DEPTH_TEST);
            break;
        case 8:
            ctx.pushState();
            ctx.disable(GL_DEPTH_TEST);
            ctx.enable(GL_LINE_SMOOTH);
            ctx.setColor(NyxColor4f(0, 0, 1, 0.6f));
            ctx.disableTexture(GL_TEXTURE_2D, 0);
            glRectf(x0, y0, x0 + rect_w, y0 + rect_h);
            ctx.enableTexture(GL_TEXTURE_2D, 0);
            ctx.popState();
            break;
        case 9:
            translucent();
            glBegin(GL_QUADS);
            for (float y = y0; y < y0 + rect_h; y += 16)
                for (float x = x0; x < x0 + rect_w; x += 16) {
                    float const r = std::min(x + 16, x0 + rect_w), t = std::min(y + 16, y0 + rect_h);
                    glVertex2f(x, y);
                    glVertex2f(r, y);
                    glVertex2f(r, t);
                    glVertex2f(x, t);
                }
            glEnd();
            break;
        case 10:
            translucent();
            Nyx::drawRoundedBox(x0 + rect_w / 2, y0 + rect_h / 2, rect_w - 20, rect_h - 20, 10, 255);
            break;
        default:
            break;
        }
    };
    bench.run(state, [&] { bench.pixelFrame(draw); });
    glDeleteTextures(1, &nearest);
    glDeleteTextures(1, &linear);
}

void BM_OverlayFillTarget(benchmark::State& state) {
    bool const depth = state.range(0) != 0, quad = state.range(1) != 0;
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::NO_STYLE);
    if (!bench.ready()) return;
    GLuint fbo = 0, buffers[2] = {0, 0};
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(2, buffers);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    if (depth) {
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        state.SkipWithError("incomplete frame-buffer object");
    } else {
        bench.run(state, [&] {
            bench.pixelFrame([&] {
                if (!quad) return;
                translucent();
                glRectf(x0, y0, x0 + rect_w, y0 + rect_h);
            });
        });
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(2, buffers);
    glDeleteFramebuffers(1, &fbo);
}

// Argument 0: n draws of a quad each; 1: one draw of n quads; then a draw
// each with, around every other one, 2 blending switched off and on, 3 2-D
// texturing switched on and off, 4 the line width changed, 5 line
// smoothing switched, 6 the colour changed, 7 the texture rebound (two
// textures, texturing on throughout); 8 as 2 with the quads drawn from a
// client vertex array instead of between begin and end; 9 blending
// switched off and straight on again before every other draw (no net
// change); 10 every other draw a one-pixel line instead of a quad, line
// smoothing on throughout; 11 the same with smoothing off.
void BM_OverlayDraws(benchmark::State& state) {
    int const way = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::NO_STYLE);
    if (!bench.ready()) return;
    auto quad = [](int i) {
        float const x = float(10 + (i * 7) % 1000), y = float(10 + (i * 13) % 740);
        glVertex2f(x, y);
        glVertex2f(x + 1, y);
        glVertex2f(x + 1, y + 1);
        glVertex2f(x, y + 1);
    };
    GLuint const textures[2] = {checkerTexture(GL_NEAREST), checkerTexture(GL_NEAREST)};
    auto change = [&](bool on) {
        switch (way) {
        case 2:
            on ? glDisable(GL_BLEND) : glEnable(GL_BLEND);
            break;
        case 3:
            on ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
            break;
        case 4:
            glLineWidth(on ? 2.0f : 1.0f);
            break;
        case 5:
            on ? glEnable(GL_LINE_SMOOTH) : glDisable(GL_LINE_SMOOTH);
            break;
        case 6:
            on ? glColor4f(1, 1, 1, 0.6f) : translucent();
            break;
        case 7:
            glBindTexture(GL_TEXTURE_2D, textures[on ? 1 : 0]);
            break;
        case 9:
            if (on) {
                glDisable(GL_BLEND);
                glEnable(GL_BLEND);
            }
            break;
        default:
            break;
        }
    };
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    std::vector<float> corners;
    for (int i = 0; i < n; ++i) {
        float const x = float(10 + (i * 7) % 1000), y = float(10 + (i * 13) % 740);
        float const q[8] = {x, y, x + 1, y, x + 1, y + 1, x, y + 1};
        corners.insert(corners.end(), q, q + 8);
    }
    if (way == 8) {
        bench.run(state, [&] {
            bench.pixelFrame([&] {
                translucent();
                glEnableClientState(GL_VERTEX_ARRAY);
                glVertexPointer(2, GL_FLOAT, 0, corners.data());
                for (int i = 0; i < n; ++i) {
                    if (i % 2) glDisable(GL_BLEND);
                    glDrawArrays(GL_QUADS, 4 * i, 4);
                    if (i % 2) glEnable(GL_BLEND);
                }
                glDisableClientState(GL_VERTEX_ARRAY);
            });
        });
        glDeleteTextures(2, textures);
        return;
    }
    if (way == 10 || way == 11) {
        bench.run(state, [&] {
            bench.pixelFrame([&] {
                translucent();
                if (way == 10) glEnable(GL_LINE_SMOOTH);
                for (int i = 0; i < n; ++i) {
                    float const x = corners[size_t(8 * i)], y = corners[size_t(8 * i + 1)];
                    glBegin(i % 2 ? GL_LINES : GL_QUADS);
                    if (i % 2) {
                        glVertex2f(x, y + 0.5f);
                        glVertex2f(x + 1, y + 0.5f);
                    } else {
                        quad(i);
                    }
                    glEnd();
                }
                glDisable(GL_LINE_SMOOTH);
            });
        });
        glDeleteTextures(2, textures);
        return;
    }
    bench.run(state, [&] {
        bench.pixelFrame([&] {
            translucent();
            if (way == 7) glEnable(GL_TEXTURE_2D);
            if (way == 1) glBegin(GL_QUADS);
            for (int i = 0; i < n; ++i) {
                if (i % 2) change(true);
                if (way != 1) glBegin(GL_QUADS);
                quad(i);
                if (way != 1) glEnd();
                if (i % 2) change(false);
            }
            if (way == 1) glEnd();
            glDisable(GL_TEXTURE_2D);
        });
    });
    glDeleteTextures(2, textures);
}

// Argument 0: nothing; 1: a draw a line; 2: the lines in one run; 3 each
// line's box as one textured quad (nearest texel, blended), as a picture
// of the line would be drawn: the glyphs' own cost over their pixels.
void BM_OverlayText(benchmark::State& state) {
    int const way = static_cast<int>(state.range(0));
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::NO_STYLE);
    if (!bench.ready()) return;
    GLuint const picture = checkerTexture(GL_NEAREST);
    NyxOverlay2D overlay(0, 0, width, height, (Vsk::data_dir + "/fonts/arial.ttf").c_str(), 12);
    if (!overlay.hasFont()) return state.SkipWithError("no font");
    NyxFont* font = overlay.getFont();
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back("Pilot " + std::to_string(i) + " climbs at 2.5 m/s near the ridge");
    bench.run(state, [&] {
        bench.pixelFrame([&] {
            if (way == 0) return;
            glColor4f(1, 1, 1, 1);
            if (way == 3) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, picture);
                glBegin(GL_QUADS);
                for (int i = 0; i < 40; ++i) {
                    float box[6];
                    font->getBBox(lines[size_t(i)], box);
                    texturedQuad(40 + box[0], float(740 - 18 * i) + box[1], box[3] - box[0], box[4] - box[1]);
                }
                glEnd();
                glDisable(GL_TEXTURE_2D);
                return;
            }
            auto print = [&] {
                for (int i = 0; i < 40; ++i) font->output(40, float(740 - 18 * i), lines[size_t(i)]);
            };
            if (way == 1) return print();
            NyxTextRun run(overlay);
            print();
        });
    });
    glDeleteTextures(1, &picture);
}

}  // namespace

BENCHMARK(BM_OverlayFill)->ArgName("way")->DenseRange(0, 10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverlayFillTarget)
    ->ArgNames({"depth", "quad"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OverlayDraws)
    ->ArgNames({"way", "n"})
    ->Args({0, 0})
    ->Args({0, 200})
    ->Args({1, 200})
    ->Args({2, 200})
    ->Args({3, 200})
    ->Args({4, 200})
    ->Args({5, 200})
    ->Args({6, 200})
    ->Args({7, 200})
    ->Args({8, 200})
    ->Args({9, 200})
    ->Args({10, 200})
    ->Args({11, 200})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OverlayText)->ArgName("way")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
