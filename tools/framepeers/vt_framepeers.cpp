// The peers of the simulator's whole-frame benchmark, measured at one window
// size on one renderer (Mesa's llvmpipe, LP_NUM_THREADS=2 unless set):
//
//  - terrain view: each demo view drawn as vt_terrainview draws it (sky dome,
//    terrain, a box for the aircraft), frame after frame;
//  - plain draw: the same triangles drawn plainly. Each view's frame is
//    recorded once through GL feedback (clip position, colour and texture
//    coordinates of every triangle, with the texture, alpha test and
//    blending it was drawn with) and then drawn from one vertex buffer, one
//    draw call per run of one such look, with the terrain's own texture
//    objects and the depth test on. The share of pixels that differ from
//    the view's own frame is printed beside it;
//  - glxgears at the same size, when there is an X display.
//
// With an X display (tools/with-xvfb.sh) the window is an X window as the
// simulator's is, so every peer pays the same buffer swap; without one it
// draws on SDL's offscreen driver and glxgears is not run.
//
//   vt_framepeers -scenery=DIR [-size=WxH] [-frames=N] [-gears=SECONDS] [-out=DIR]
//                 [-rounds=N] [-view=NAME] [-only=view|plain] [-no-trees] [-no-noise]
//                 [-no-merge] [-flush-pace=MS]
//
// Each view and its plain draw are timed in turn, rounds times (3 unless
// set), and each side keeps its least time: on a shared machine the other
// load only ever adds. -view measures one view (its name, e.g. 3-ridge);
// -only times just that side, to profile it alone; -no-trees leaves the
// forest out of both; -no-noise draws the near tiles without their noise,
// which the plain draw cannot carry (a second texture on coordinates of the
// noise program's own), so that both sides draw the same pixels;
// -no-merge draws every tile model by itself instead of merged by cell;
// -flush-pace sets how many milliseconds of issued drawing go by before it
// is handed to the renderer mid-frame (0: only at the swap).
// With -out each view's frame and its plain redraw are written there as PNG
// files, to compare by eye.
//
// Each rate comes with the processor time a frame takes in this process
// (llvmpipe's threads included, the X server's copy of the frame not),
// which stays steadier than the wall clock on a busy machine, and the
// drawing thread's part of it (llvmpipe transforms and bins the triangles
// there; its raster threads fill them). The last
// lines are the results as "key value" pairs for scripts: terrain_view_fps,
// plain_draw_fps, terrain_view_cpu_ms, plain_draw_cpu_ms,
// triangles_per_frame, triangles_sent_per_frame, glxgears_fps,
// glxgears_cpu_ms.
//
// Beside the triangles the plain draw keeps, each view prints how many its
// frame sends GL before clipping and culling: the terrain view sends every
// triangle of its tiles, back faces and those out of view too, while the
// plain draw gets only what survived them.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "DemoViews.h"
#include "KbxLogger.h"
#include "NyxFlushPace.h"
#include "NyxGL.h"
#include "NyxGLDrivers.h"
#include "NyxImage.h"
#include "NyxImagePngIO.h"
#include "VtArgs.h"
#include "forest/TzxForestGen.h"
#include "objects/TzxTileModelBatch.h"
#include "tiles/TzxTile.h"

extern char** environ;

// ---- texture tracing ------------------------------------------------------
//
// Feedback leaves out what the triangles are textured with. So the draw
// calls of the drawing code take their way through the definitions here,
// which in this program stand in front of the GL library's: while a frame is
// recorded, each first puts unit 0's texture state into the feedback stream
// as pass-through tokens (a mark, then the bound 2-D texture, whether 2-D
// texturing is on, the alpha test and blending): trees are cut out of their
// quads by the alpha test. The texture coordinates feedback gives are those
// the vertex stage wrote, the texture matrix already applied: applying it
// again drew tiles textured from a coarser tile's image magnified (a third
// of the pixels differed at the ridge and at 3000 m).

namespace {

bool tracing = false;

constexpr float pass_state = -10.0f;  // followed by state_values tokens
constexpr int state_values = 7;
constexpr float pass_depth_clear = -3.0f;

template <class F>
F next(char const* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        std::fprintf(stderr, "vt_framepeers: no %s in the GL library\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

void passTextureState() {
    if (!tracing) return;
    GLint unit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    if (unit != GL_TEXTURE0) glActiveTexture(GL_TEXTURE0);
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    glPassThrough(pass_state);
    glPassThrough(static_cast<float>(name));
    glPassThrough(glIsEnabled(GL_TEXTURE_2D) ? 1.0f : 0.0f);
    GLint alpha_func = GL_ALWAYS, blend_src = GL_ONE, blend_dst = GL_ZERO;
    GLfloat alpha_ref = 0.0f;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &alpha_func);
    glGetFloatv(GL_ALPHA_TEST_REF, &alpha_ref);
    glGetIntegerv(GL_BLEND_SRC, &blend_src);
    glGetIntegerv(GL_BLEND_DST, &blend_dst);
    glPassThrough(glIsEnabled(GL_ALPHA_TEST) ? static_cast<float>(alpha_func) : 0.0f);
    glPassThrough(alpha_ref);
    glPassThrough(glIsEnabled(GL_BLEND) ? 1.0f : 0.0f);
    glPassThrough(static_cast<float>(blend_src));
    glPassThrough(static_cast<float>(blend_dst));
    if (unit != GL_TEXTURE0) glActiveTexture(static_cast<GLenum>(unit));
}

}  // namespace

extern "C" void GLAPIENTRY glBegin(GLenum mode) {
    using Fn = void(GLAPIENTRY*)(GLenum);
    static Fn const real = next<Fn>("glBegin");
    passTextureState();
    real(mode);
}

extern "C" void GLAPIENTRY glCallList(GLuint list) {
    using Fn = void(GLAPIENTRY*)(GLuint);
    static Fn const real = next<Fn>("glCallList");
    passTextureState();
    real(list);
}

extern "C" void GLAPIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    using Fn = void(GLAPIENTRY*)(GLenum, GLint, GLsizei);
    static Fn const real = next<Fn>("glDrawArrays");
    passTextureState();
    real(mode, first, count);
}

extern "C" void GLAPIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, void const* indices) {
    using Fn = void(GLAPIENTRY*)(GLenum, GLsizei, GLenum, void const*);
    static Fn const real = next<Fn>("glDrawElements");
    passTextureState();
    real(mode, count, type, indices);
}

extern "C" void GLAPIENTRY glDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                               void const* indices) {
    using Fn = void(GLAPIENTRY*)(GLenum, GLuint, GLuint, GLsizei, GLenum, void const*);
    static Fn const real = next<Fn>("glDrawRangeElements");
    passTextureState();
    real(mode, start, end, count, type, indices);
}

namespace {

// ---- recorded frames --------------------------------------------------------

// One vertex as drawn: clip position, colour, texture coordinates.
struct Vertex {
    float pos[4];
    float colour[4];
    float tex[4];
};

// How a run of triangles is drawn: its texture (0: untextured), the alpha
// test (function, 0 when off, and reference) and blending (factors, both 0
// when off).
struct Look {
    GLuint texture = 0;
    GLenum alpha_func = 0;
    float alpha_ref = 0.0f;
    GLenum blend_src = 0;
    GLenum blend_dst = 0;
    bool operator==(Look const&) const = default;
};

// Consecutive triangles of one look; a depth clear before them when a new
// pass begins.
struct Run {
    Look look;
    bool clear_depth;
    GLint first;
    GLsizei count;
};

struct Recording {
    std::vector<Vertex> vertices;
    std::vector<Run> runs;
    std::set<GLuint> textures;
    long triangles = 0;
};

// Turns a feedback buffer of GL_4D_COLOR_TEXTURE vertices into triangles in
// clip coordinates (window position back through the viewport and depth
// range, times the clip w that feedback keeps), split into runs by the
// pass-through marks. Clipped polygons become fans.
Recording parseFeedback(std::vector<GLfloat> const& buf, int n, GLint const (&viewport)[4]) {
    Recording rec;
    Look look;
    bool clear_pending = false;
    float state[state_values] = {};
    int state_left = 0;
    auto vertexAt = [&](int i) {
        Vertex v;
        float const w = buf[i + 3];
        float const xn = 2.0f * (buf[i] - viewport[0]) / viewport[2] - 1.0f;
        float const yn = 2.0f * (buf[i + 1] - viewport[1]) / viewport[3] - 1.0f;
        float const zn = 2.0f * buf[i + 2] - 1.0f;
        float const pos[4] = {xn * w, yn * w, zn * w, w};
        for (int k = 0; k < 4; ++k) {
            v.pos[k] = pos[k];
            v.colour[k] = buf[i + 4 + k];
        }
        for (int r = 0; r < 4; ++r) v.tex[r] = buf[i + 8 + r];
        return v;
    };
    constexpr int vsize = 12;
    int i = 0;
    while (i < n) {
        int const token = static_cast<int>(buf[i++]);
        if (token == GL_PASS_THROUGH_TOKEN) {
            float const v = buf[i++];
            if (state_left > 0) {
                state[state_values - state_left] = v;
                if (--state_left == 0) {
                    look.texture = state[1] != 0.0f ? static_cast<GLuint>(state[0]) : 0;
                    look.alpha_func = static_cast<GLenum>(state[2]);
                    look.alpha_ref = state[3];
                    bool const blend = state[4] != 0.0f;
                    look.blend_src = blend ? static_cast<GLenum>(state[5]) : 0;
                    look.blend_dst = blend ? static_cast<GLenum>(state[6]) : 0;
                }
            } else if (v == pass_state) {
                state_left = state_values;
            } else if (v == pass_depth_clear) {
                clear_pending = true;
            }
        } else if (token == GL_POLYGON_TOKEN) {
            int const count = static_cast<int>(buf[i++]);
            if (count < 3 || i + count * vsize > n) break;
            if (rec.runs.empty() || !(rec.runs.back().look == look) || clear_pending) {
                rec.runs.push_back({look, clear_pending, static_cast<GLint>(rec.vertices.size()), 0});
                clear_pending = false;
            }
            if (look.texture) rec.textures.insert(look.texture);
            Vertex const first = vertexAt(i);
            for (int k = 1; k + 1 < count; ++k) {
                rec.vertices.push_back(first);
                rec.vertices.push_back(vertexAt(i + k * vsize));
                rec.vertices.push_back(vertexAt(i + (k + 1) * vsize));
                rec.runs.back().count += 3;
                ++rec.triangles;
            }
            i += count * vsize;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            i += vsize;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 2 * vsize;
        } else {
            std::fprintf(stderr, "vt_framepeers: unknown feedback token %d\n", token);
            break;
        }
    }
    return rec;
}

// Records one frame of draw (a callable that draws the passes and marks the
// depth clears) through feedback, growing the buffer until it fits.
template <class Draw>
Recording record(Draw const& draw, GLint const (&viewport)[4]) {
    std::vector<GLfloat> buf(1 << 22);
    for (int attempt = 0; attempt < 6; ++attempt) {
        glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_4D_COLOR_TEXTURE, buf.data());
        glRenderMode(GL_FEEDBACK);
        bool const lists = Tzx::use_display_lists, noise = Tzx::use_terrain_noise;
        Tzx::use_display_lists = false;
        // The noise program hands its texture coordinates on in varyings of
        // its own, which feedback does not see.
        Tzx::use_terrain_noise = false;
        tracing = true;
        draw();
        tracing = false;
        Tzx::use_display_lists = lists;
        Tzx::use_terrain_noise = noise;
        int const n = glRenderMode(GL_RENDER);
        if (n >= 0) return parseFeedback(buf, n, viewport);
        buf.resize(buf.size() * 2);
    }
    std::fputs("vt_framepeers: a frame does not fit the feedback buffer\n", stderr);
    return {};
}

// The recording in one vertex buffer, drawn run by run.
class PlainDraw {
public:
    explicit PlainDraw(Recording const& rec) : runs_(rec.runs) {
        glGenBuffers(1, &buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(rec.vertices.size() * sizeof(Vertex)),
                     rec.vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~PlainDraw() { glDeleteBuffers(1, &buffer_); }
    PlainDraw(PlainDraw const&) = delete;
    PlainDraw& operator=(PlainDraw const&) = delete;

    void draw() const {
        glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
            glMatrixMode(mode);
            glPushMatrix();
            glLoadIdentity();
        }
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(4, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void const*>(offsetof(Vertex, pos)));
        glColorPointer(4, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void const*>(offsetof(Vertex, colour)));
        glTexCoordPointer(4, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void const*>(offsetof(Vertex, tex)));
        // Nothing known at first: the first run sets every part.
        Look now{~0u, ~0u, -1.0f, ~0u, ~0u};
        for (Run const& r : runs_) {
            if (r.clear_depth) glClear(GL_DEPTH_BUFFER_BIT);
            Look const& l = r.look;
            if (l.texture != now.texture) {
                if (l.texture) {
                    glEnable(GL_TEXTURE_2D);
                    glBindTexture(GL_TEXTURE_2D, l.texture);
                } else {
                    glDisable(GL_TEXTURE_2D);
                }
            }
            if (l.alpha_func != now.alpha_func || l.alpha_ref != now.alpha_ref) {
                if (l.alpha_func) {
                    glEnable(GL_ALPHA_TEST);
                    glAlphaFunc(l.alpha_func, l.alpha_ref);
                } else {
                    glDisable(GL_ALPHA_TEST);
                }
            }
            if (l.blend_src != now.blend_src || l.blend_dst != now.blend_dst) {
                if (l.blend_src || l.blend_dst) {
                    glEnable(GL_BLEND);
                    glBlendFunc(l.blend_src, l.blend_dst);
                } else {
                    glDisable(GL_BLEND);
                }
            }
            now = l;
            glDrawArrays(GL_TRIANGLES, r.first, r.count);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        for (GLenum mode : {GL_TEXTURE, GL_MODELVIEW, GL_PROJECTION}) {
            glMatrixMode(mode);
            glPopMatrix();
        }
        glPopClientAttrib();
        glPopAttrib();
    }

private:
    std::vector<Run> runs_;
    GLuint buffer_ = 0;
};

// User and system time of a resource report, in seconds.
double cpuSeconds(rusage const& u) {
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Processor seconds of this process so far, llvmpipe's threads included.
double cpuSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

// Wall-clock and processor seconds of a run of frames. On a busy machine
// the processor time per frame is the steadier measure.
struct Timing {
    double wall = 0.0;
    double cpu = 0.0;
    double main = 0.0;  // the drawing thread's share of cpu
    void least(Timing const& t) {
        wall = std::min(wall, t.wall);
        cpu = std::min(cpu, t.cpu);
        main = std::min(main, t.main);
    }
    Timing& operator+=(Timing const& t) {
        wall += t.wall;
        cpu += t.cpu;
        main += t.main;
        return *this;
    }
};

// Processor seconds of the calling thread so far.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The time frames of draw take, each followed by the buffer swap, after one
// frame to warm up.
template <class Draw>
Timing timeFrames(SDL_Window* window, int frames, Draw const& draw) {
    draw();
    SDL_GL_SwapWindow(window);
    glFinish();
    auto const start = std::chrono::steady_clock::now();
    double const cpu = cpuSeconds(), main = threadSeconds();
    for (int i = 0; i < frames; ++i) {
        draw();
        SDL_GL_SwapWindow(window);
    }
    glFinish();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), cpuSeconds() - cpu,
            threadSeconds() - main};
}

// The frame drawn now, read back as RGBA.
std::vector<unsigned char> readFrame(int width, int height) {
    std::vector<unsigned char> px(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

bool writePng(std::string const& path, std::vector<unsigned char> px, int width, int height) {
    NyxImage image(std::move(px), width, height, NyxImage::RGBA_32);
    NyxImagePngIO io(path.c_str());
    return io.save(image);
}

// Share of pixels whose colours differ by more than 24 in some channel.
double differingPixels(std::vector<unsigned char> const& a, std::vector<unsigned char> const& b) {
    size_t differ = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(a[i + c]) - int(b[i + c])) > 24) {
                ++differ;
                break;
            }
        }
    }
    return a.empty() ? 0.0 : double(differ) / double(a.size() / 4);
}

// Primitives one frame of draw sends GL, before clipping and culling; -1
// when GL cannot count them. Set beside what the plain draw keeps of them.
template <class Draw>
long sentPrimitives(Draw const& draw) {
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    bool const counting = glGetError() == GL_NO_ERROR;
    draw();
    if (counting) glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint n = 0;
    if (counting) glGetQueryObjectuiv(query, GL_QUERY_RESULT, &n);
    glDeleteQueries(1, &query);
    return counting ? static_cast<long>(n) : -1;
}

// ---- glxgears ---------------------------------------------------------------

// Frames per second of glxgears at width x height over its reports after the
// first (which holds its start), running it for the given seconds, and its
// processor milliseconds a frame over the whole run; -1 when it cannot run,
// -2 when it ran but gave no report past its first in that time.
double glxgearsRate(int width, int height, int seconds, double& cpu_ms) {
    int out[2];
    if (pipe(out) != 0) return -1.0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string const geometry = std::to_string(width) + "x" + std::to_string(height);
    char const* const argv[] = {"glxgears", "-geometry", geometry.c_str(), nullptr};
    pid_t pid = 0;
    int const spawned = posix_spawnp(&pid, "glxgears", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1.0;
    }
    FILE* in = fdopen(out[0], "r");
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    double frames_sum = 0.0, seconds_sum = 0.0, frames_all = 0.0;
    int reports = 0;
    char line[256];
    // glxgears reports every 5 s; reading blocks until the next report.
    while (std::chrono::steady_clock::now() < end && in && std::fgets(line, sizeof line, in)) {
        double frames = 0.0, secs = 0.0;
        if (std::sscanf(line, "%lf frames in %lf seconds", &frames, &secs) == 2 && secs > 0.0) {
            frames_all += frames;
            if (++reports > 1) {
                frames_sum += frames;
                seconds_sum += secs;
            }
        }
    }
    kill(pid, SIGTERM);
    if (in) std::fclose(in);
    rusage u{};
    int status = 0;
    wait4(pid, &status, 0, &u);
    double const cpu = cpuSeconds(u);
    cpu_ms = frames_all > 0.0 ? cpu * 1000.0 / frames_all : 0.0;
    return seconds_sum > 0.0 ? frames_sum / seconds_sum : -2.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenery, out, only_view, only;
    int width = 1024, height = 768, frames = 60, gears_seconds = 16, rounds = 3;
    bool no_trees = false, no_noise = false, no_merge = false;
    VtArgs args("vt_framepeers");
    args.text("scenery", "DIR", scenery).required();
    args.option("size", "WxH", [&width, &height](std::string const& v) {
        int w = 0, h = 0;
        char end = 0;
        if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &end) != 2 || w <= 0 || h <= 0 || w > 4096 || h > 4096)
            return false;
        width = w;
        height = h;
        return true;
    });
    args.integer("frames", "N", frames, 1, 100000);
    args.integer("gears", "SECONDS", gears_seconds, 0, 3600);
    args.text("out", "DIR", out);
    args.text("view", "NAME", only_view);
    args.integer("rounds", "N", rounds, 1, 1000);
    args.choice("only", {"view", "plain"}, only);
    args.flag("no-trees", no_trees);
    args.flag("no-noise", no_noise);
    args.flag("no-merge", no_merge);
    args.number("flush-pace", "MS", NyxFlushPace::interval_ms, 0.0, 1000.0);
    if (!args.parse(argc, argv)) return args.exitStatus();
    std::error_code ec;
    if (!out.empty() && (std::filesystem::create_directories(out, ec), ec)) {
        std::fprintf(stderr, "vt_framepeers: cannot make %s\n", out.c_str());
        return 1;
    }
    Kbx::log.setLogLevel(Kbx::LOG_WARNING);
    std::filesystem::path const exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) Tzx::shader_dir = (exe.parent_path().parent_path() / "shaders").string();

    // The renderer of the benchmark; glxgears inherits the setting.
    setenv("LP_NUM_THREADS", "2", 0);
    char const* display = std::getenv("DISPLAY");
    bool const x11 = display && *display;
    setenv("SDL_VIDEODRIVER", x11 ? "x11" : "offscreen", 0);
    nyxKeepGLDriversLoadedForLeakCheck();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "vt_framepeers: SDL video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("vt_framepeers", 0, 0, width, height,
                                          SDL_WINDOW_OPENGL | (x11 ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN));
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context || SDL_GL_MakeCurrent(window, context) != 0) {
        std::fprintf(stderr, "vt_framepeers: GL context: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    NyxGL::initExtensions();
    std::printf("renderer %s, LP_NUM_THREADS=%s, SDL driver %s, %dx%d, %d frames a view\n",
                reinterpret_cast<char const*>(glGetString(GL_RENDERER)), std::getenv("LP_NUM_THREADS"),
                SDL_GetCurrentVideoDriver(), width, height, frames);

    if (no_trees) Tzx::draw_forest = false;
    if (no_noise) Tzx::use_terrain_noise = false;
    if (no_merge) Tzx::merge_tile_models = false;
    Timing view_time, plain_time;
    long triangles = 0, sent_triangles = 0;
    int views = 0;
    {
        NyxScene scene;
        scene.texture_manager_.setGLThread();
        vtview::useFlightTextureBudget(scene);
        KbxRef<TzxTerrainGroup> group(new TzxTerrainGroup(&scene));
        group->initialize();
        if (group->addScenery(scenery) < 1) {
            std::fprintf(stderr, "vt_framepeers: no terrain in %s\n", scenery.c_str());
            return 1;
        }
        double const lat_c = (group->lat_min_ + group->lat_max_) / 2, lon_c = (group->lon_min_ + group->lon_max_) / 2;
        TzxSky sky(&scene, 64, 32, 19000.0);
        sky.setTimePos(lat_c, lon_c, vtview::sun_day, vtview::sun_hour);
        KbxRef<NyxTransform> sky_frame(new NyxTransform(&scene, AmxTransform3f()));
        sky_frame->addChild(sky.getSkyGroup());
        vtview::addSunLight(scene, sky, lat_c, lon_c);
        scene.root_->addChild(group.get());
        KbxRef<NyxCamera> cam(new NyxCamera);
        NyxCamera& camera = *cam;
        camera.viewport_ = {0, 0, width, height};
        camera.setPerspective(55.0, double(width) / height, 2.0, 120000.0);
        GLint const viewport[4] = {0, 0, width, height};

        for (vtview::Shot const& s : vtview::shots) {
            if (!only_view.empty() && only_view != s.name) continue;
            vtview::View view;
            if (!vtview::placeShot(*group, s, camera, *sky_frame, view)) {
                std::fprintf(stderr, "vt_framepeers: %s lies outside the scenery\n", s.name);
                continue;
            }
            if (!vtview::streamIn(scene, *group, camera))
                std::fprintf(stderr, "vt_framepeers: %s drawn before all its tiles were in\n", s.name);
            auto const frame = [&] { vtview::drawFrame(scene, camera, sky_frame.get(), view); };
            Recording const rec = record(
                [&] {
                    vtview::drawSky(scene, camera, sky_frame.get());
                    glPassThrough(pass_depth_clear);
                    vtview::drawTerrain(scene, camera);
                    vtview::drawAircraft(camera, view);
                },
                viewport);
            PlainDraw const plain(rec);
            long const sent = sentPrimitives(frame);
            Timing tv{1e30, 1e30, 1e30}, tp{1e30, 1e30, 1e30};
            for (int round = 0; round < rounds; ++round) {
                if (only != "plain") tv.least(timeFrames(window, frames, frame));
                if (only != "view") tp.least(timeFrames(window, frames, [&] { plain.draw(); }));
            }
            // The plain draw shows the same picture; what feedback does not
            // carry (a second texture unit, fog) makes pixels differ.
            frame();
            std::vector<unsigned char> const seen = readFrame(width, height);
            plain.draw();
            std::vector<unsigned char> const redrawn = readFrame(width, height);
            double const differ = differingPixels(seen, redrawn);
            if (differ > 0.02)
                std::fprintf(stderr, "vt_framepeers: %s: the plain draw differs from the view in %.1f %% of pixels\n",
                             s.name, differ * 100.0);
            if (!out.empty()) {
                writePng(out + "/" + s.name + "-view.png", seen, width, height);
                writePng(out + "/" + s.name + "-plain.png", redrawn, width, height);
            }
            std::printf("%-11s %6ld triangles (of %ld sent), %3zu textures, %3zu runs, %4.1f %% of pixels differ:\n",
                        s.name, rec.triangles, sent, rec.textures.size(), rec.runs.size(), differ * 100.0);
            if (only.empty())
                std::printf(
                    "%-11s terrain view %6.1f fps (%5.1f ms CPU a frame, %4.1f drawing thread), plain draw %6.1f fps "
                    "(%5.1f ms, %4.1f), ratio %.2f (CPU %.2f)\n",
                    "", frames / tv.wall, tv.cpu * 1000.0 / frames, tv.main * 1000.0 / frames, frames / tp.wall,
                    tp.cpu * 1000.0 / frames, tp.main * 1000.0 / frames, tp.wall / tv.wall, tp.cpu / tv.cpu);
            else
                std::printf("%-11s %s %6.1f fps (%5.1f ms CPU a frame, %4.1f drawing thread)\n", "",
                            only == "view" ? "terrain view" : "plain draw", frames / std::min(tv.wall, tp.wall),
                            std::min(tv.cpu, tp.cpu) * 1000.0 / frames, std::min(tv.main, tp.main) * 1000.0 / frames);
            view_time += tv;
            plain_time += tp;
            triangles += rec.triangles;
            sent_triangles = sent < 0 || sent_triangles < 0 ? -1 : sent_triangles + sent;
            ++views;
        }
        scene.root_->deleteChild(group.get());
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (views == 0) return 1;
    if (!only.empty()) return 0;

    double const n = double(views) * frames;
    double const view_fps = n / view_time.wall, plain_fps = n / plain_time.wall;
    double const view_cpu = view_time.cpu * 1000.0 / n, plain_cpu = plain_time.cpu * 1000.0 / n;
    std::printf(
        "all views: %ld triangles a frame (of %ld sent); terrain view %.1f fps (%.1f ms CPU a frame), plain draw "
        "%.1f fps (%.1f ms), ratio %.2f (CPU %.2f)\n",
        triangles / views, sent_triangles < 0 ? -1 : sent_triangles / views, view_fps, view_cpu, plain_fps, plain_cpu,
        view_fps / plain_fps, plain_cpu / view_cpu);
    double gears = -1.0, gears_cpu = 0.0;
    if (!x11) {
        std::puts("glxgears: not run (no X display; run under tools/with-xvfb.sh)");
    } else if (gears_seconds > 0) {
        gears = glxgearsRate(width, height, gears_seconds, gears_cpu);
        if (gears == -2.0)
            std::printf("glxgears: no rate in %d s (it reports every 5 s, the first holding its start)\n",
                        gears_seconds);
        else if (gears < 0.0)
            std::puts("glxgears: did not run (mesa-utils)");
        else
            std::printf("glxgears %dx%d: %.1f fps (%.1f ms CPU a frame, X server aside)\n", width, height, gears,
                        gears_cpu);
    }
    std::printf(
        "terrain_view_fps %.2f\nplain_draw_fps %.2f\nterrain_view_cpu_ms %.2f\nplain_draw_cpu_ms %.2f\n"
        "triangles_per_frame %ld\n",
        view_fps, plain_fps, view_cpu, plain_cpu, triangles / views);
    if (sent_triangles >= 0) std::printf("triangles_sent_per_frame %ld\n", sent_triangles / views);
    if (gears >= 0.0) std::printf("glxgears_fps %.2f\nglxgears_cpu_ms %.2f\n", gears, gears_cpu);
    return 0;
}
