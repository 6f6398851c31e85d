// Meshes of the scene graph. Normal generation on a 200 000-triangle height
// grid, ours against assimp's smooth normals (the same unit face normals
// summed per vertex; assimp starts from unshared corners and finds the
// shared positions itself). Drawing a 100 000-triangle mesh, from memory and
// from buffer objects, on Mesa's software renderer through SDL's offscreen
// driver (EGL, no display). Counter: triangles per second.

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include "GLTestSupport.h"
#include "NyxArrayData.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "NyxIndexRender.h"
#include "NyxNormalGen.h"
#include "NyxScene.h"
#include "NyxVertexArrayGroup.h"

namespace {

// A rolling height grid of n x n quads, two triangles each.
struct Grid {
    KbxRef<NyxVertexArray3f> vertices;
    KbxRef<NyxIndexArray32> triangles;
};

Grid makeGrid(int n) {
    Grid g{new NyxVertexArray3f, new NyxIndexArray32(GL_TRIANGLES)};
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            g.vertices->addPoint3d(AmxPoint3d(x, y, 3 * std::sin(x * 0.3) * std::cos(y * 0.2)));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int const a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            for (int i : {a, b, d, a, d, c}) g.triangles->addIndex(i);
        }
    return g;
}

constexpr int grid200k = 316;  // 199 712 triangles

void BM_NormalGen(benchmark::State& state) {
    Grid const grid = makeGrid(grid200k);
    long triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NyxNormalGen gen;
        gen.vertex_array_ = new NyxVertexArray3f(*grid.vertices);
        state.ResumeTiming();
        gen.addTriangles(*grid.triangles, 0);
        gen.calcNormals(Nyx::crease_angle);
        triangles += grid.triangles->getSize() / 3;
        benchmark::DoNotOptimize(gen.normal_array_.get());
    }
    state.counters["triangles/s"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NormalGen)->Unit(benchmark::kMillisecond);

void BM_NormalGenAssimp(benchmark::State& state) {
    Grid const grid = makeGrid(grid200k);
    char path[] = "/tmp/vtbench-gridXXXXXX.obj";
    int const fd = mkstemps(path, 4);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    FILE* obj = fdopen(fd, "w");
    for (auto const& p : grid.vertices->points()) std::fprintf(obj, "v %g %g %g\n", p.x, p.y, p.z);
    auto const& idx = grid.triangles->indices();
    for (size_t i = 0; i < idx.size(); i += 3) std::fprintf(obj, "f %u %u %u\n", idx[i] + 1, idx[i + 1] + 1, idx[i + 2] + 1);
    std::fclose(obj);
    Assimp::Importer importer;
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, float(Nyx::crease_angle));
    aiScene const* scene = importer.ReadFile(path, 0);
    std::remove(path);
    if (!scene || scene->mNumMeshes != 1) {
        state.SkipWithError("assimp could not read the grid");
        return;
    }
    aiMesh* mesh = scene->mMeshes[0];
    long triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        delete[] mesh->mNormals;  // so that the step computes them again
        mesh->mNormals = nullptr;
        state.ResumeTiming();
        importer.ApplyPostProcessing(aiProcess_GenSmoothNormals);
        triangles += mesh->mNumFaces;
        benchmark::DoNotOptimize(mesh->mNormals);
    }
    state.counters["triangles/s"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NormalGenAssimp)->Unit(benchmark::kMillisecond);

// A hidden compatibility context on the test video driver, current while
// it lives.
class MeshGL {
public:
    MeshGL() {
        if (!vttest::startTestVideo()) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        window_ = SDL_CreateWindow("mesh", 0, 0, 256, 256, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_) context_ = SDL_GL_CreateContext(window_);
    }
    ~MeshGL() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        vttest::stopTestVideo();
    }
    bool ok() const { return context_ != nullptr; }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// Arg 0: from memory; 1: from buffer objects.
void BM_DrawMesh(benchmark::State& state) {
    MeshGL gl;
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    if (!NyxGL::isInitialized()) NyxGL::initExtensions();
    bool const saved = Nyx::use_vbo;
    Nyx::use_vbo = state.range(0) != 0;
    NyxContext context;  // the arrays' record, forgotten with this GL context
    context.makeCurrent();
    NyxScene scene;
    Grid const grid = makeGrid(224);  // 100 352 triangles
    KbxRef<NyxVertexArrayGroup> mesh = new NyxVertexArrayGroup(&scene);
    mesh->vertex_array_ = grid.vertices;
    mesh->normal_array_ = new NyxNormalArray3f(grid.vertices->getSize());
    KbxRef<NyxIndexRender> part = new NyxIndexRender(&scene);
    part->addIndexArray(grid.triangles.get());
    mesh->addChild(part.get());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 224, 0, 224, -10, 10);
    NyxCamera camera;
    long triangles = 0;
    std::uint64_t const uploads = Nyx::vbo_uploads;
    for (auto _ : state) {
        mesh->applyArrays();
        part->redraw(camera, AmxTransform3f());
        glFinish();
        triangles += grid.triangles->getSize() / 3;
    }
    Nyx::use_vbo = saved;
    state.counters["triangles/s"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
    // One per array (vertices, normals, indices) however many draws.
    state.counters["uploads"] = double(Nyx::vbo_uploads - uploads);
}
BENCHMARK(BM_DrawMesh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
