// Foreign model files: one rolling height grid of about 40 000 triangles,
// written once as 3DS (by assimp's exporter) and as LWO2 (by ours), then
// loaded again and again by our importers and by assimp, each with smooth
// normals split at 79 degrees. Counter: triangles per second.

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "Nyx3dsIO.h"
#include "NyxIndexRender.h"
#include "NyxLightWaveIO.h"
#include "NyxNormalGen.h"
#include "NyxScene.h"
#include "NyxVertexArrayGroup.h"

namespace {

// Gives 19 881 points and 39 200 triangles, both below 65 536.
constexpr int quads = 140;  // 141 x 141 points: within 3DS's 16-bit counts
constexpr long grid_triangles = 2L * quads * quads;

// ok turns true only after both model files are written; each early return leaves it false, and
// the benchmarks then skip.
struct Files {
    std::string dir, tds, lwo;
    bool ok = false;
};

// The grid as an OBJ for assimp to turn into 3DS, and as our own mesh for
// the LWO2 writer.
void removeFiles();

// The lambda runs once, on the first call, and later calls return the same object, so the paths
// handed to the benchmarks by reference stay valid.
Files const& files() {
    static Files f = [] {
        Files out;
        char tmpl[] = "/tmp/vt_model_bench_XXXXXX";
        if (!mkdtemp(tmpl)) return out;
        out.dir = tmpl;
        out.tds = out.dir + "/grid.3ds";
        out.lwo = out.dir + "/grid.lwo";
        std::string const obj_path = out.dir + "/grid.obj";
        std::FILE* obj = std::fopen(obj_path.c_str(), "w");
        if (!obj) return out;
        NyxScene scene;
        KbxRef<NyxGroup> root = new NyxGroup(&scene);
        KbxRef<NyxVertexArrayGroup> mesh = new NyxVertexArrayGroup(&scene);
        KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f;
        for (int y = 0; y <= quads; ++y)
            for (int x = 0; x <= quads; ++x) {
                double const z = 3 * std::sin(x * 0.3) * std::cos(y * 0.2);
                v->addPoint3d(AmxPoint3d(x, y, z));
                // Points go to the OBJ and to our mesh in the same order, so one set of corner
                // numbers serves both.
                std::fprintf(obj, "v %d %d %.6f\n", x, y, z);
            }
        KbxRef<NyxIndexArray32> tri = new NyxIndexArray32(GL_TRIANGLES);
        for (int y = 0; y < quads; ++y)
            for (int x = 0; x < quads; ++x) {
                // The first cell has a = 0, b = 1, c = 141, d = 142, so our mesh gets 0 1 142 and
                // 0 142 141. OBJ counts vertices from 1, hence the + 1 below: 1 2 143 and 1 143
                // 142.
                int const a = y * (quads + 1) + x, b = a + 1, c = a + quads + 1, d = c + 1;
                for (int i : {a, b, d, a, d, c}) tri->addIndex(i);
                std::fprintf(obj, "f %d %d %d\nf %d %d %d\n", a + 1, b + 1, d + 1, a + 1, d + 1, c + 1);
            }
        // Closing flushes the buffered text, which has to be on disk before assimp reads it.
        std::fclose(obj);
        mesh->vertex_array_ = v.get();
        KbxRef<NyxIndexRender> part = new NyxIndexRender(&scene);
        part->addIndexArray(tri.get());
        part->state_ = new NyxState;
        part->state_->enable(GL_LIGHTING);
        part->state_->setNewDiffuse(GL_FRONT_AND_BACK, {0.7f, 0.6f, 0.5f, 1});
        mesh->addChild(part.get());
        root->addChild(mesh.get());
        NyxLightWaveIO writer;
        Assimp::Importer importer;
        // Joining matters for 3DS: with three separate vertices per triangle the grid would need
        // 117 600, beyond a 16-bit count. The importer owns the scene it returns and so has to
        // outlive the export.
        aiScene const* s = importer.ReadFile(obj_path, aiProcess_JoinIdenticalVertices);
        Assimp::Exporter exporter;
        out.ok = writer.save(root.get(), out.lwo.c_str(), nullptr) && s &&
                 exporter.Export(s, "3ds", out.tds) == aiReturn_SUCCESS;
        std::remove(obj_path.c_str());
        return out;
    }();
    // Registered after f is built, so at exit removeFiles runs before f is destroyed and can still
    // read its paths.
    static bool const cleanup = std::atexit(removeFiles) == 0;
    (void)cleanup;
    return f;
}

// rmdir takes only an empty directory, so the files go first. dir is empty when mkdtemp failed,
// and then there is no directory to remove.
void removeFiles() {
    Files const& f = files();
    std::remove(f.tds.c_str());
    std::remove(f.lwo.c_str());
    if (!f.dir.empty()) rmdir(f.dir.c_str());
}

// Each pass makes a new importer and drops the loaded model before the next, so both costs are in
// the measured time.
template <class IO>
void ours(benchmark::State& state, std::string const& path) {
    if (!files().ok) {
        state.SkipWithError("model files not written");
        return;
    }
    NyxScene scene;
    for (auto _ : state) {
        IO io;
        KbxRef<NyxGroup> model = io.load(&scene, path.c_str(), nullptr, nullptr);
        if (!model) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(model.get());
    }
    // kIsRate divides the total by the elapsed time: 100 loads in 2 s would show 1.96 million
    // triangles per second.
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(grid_triangles * state.iterations()), benchmark::Counter::kIsRate);
}

// The importer lives for one pass and frees its scene with it, so releasing the model is timed
// here as in ours.
void theirs(benchmark::State& state, std::string const& path) {
    if (!files().ok) {
        state.SkipWithError("model files not written");
        return;
    }
    for (auto _ : state) {
        Assimp::Importer importer;
        // Has to be set before ReadFile, since the normals are generated inside that call.
        importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, static_cast<float>(Nyx::crease_angle));
        aiScene const* s = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_GenSmoothNormals);
        if (!s) state.SkipWithError("assimp load failed");
        benchmark::DoNotOptimize(s);
    }
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(grid_triangles * state.iterations()), benchmark::Counter::kIsRate);
}

// The files() call in the argument writes the files before the timed loop starts, whichever of the
// four benchmarks runs first.
void BM_Load3ds_Ours(benchmark::State& state) { ours<Nyx3dsIO>(state, files().tds); }
void BM_Load3ds_Assimp(benchmark::State& state) { theirs(state, files().tds); }
void BM_LoadLwo_Ours(benchmark::State& state) { ours<NyxLightWaveIO>(state, files().lwo); }
void BM_LoadLwo_Assimp(benchmark::State& state) { theirs(state, files().lwo); }

BENCHMARK(BM_Load3ds_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load3ds_Assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLwo_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLwo_Assimp)->Unit(benchmark::kMillisecond);

}  // namespace
