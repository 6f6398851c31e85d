// Trees drawn per second on the software renderer through the forest
// generator's pass: sixteen tree tiles of 400 m of full forest (about 7000
// trees of three crossed two-faced quads) seen from above, with the
// instancing program (three texture coordinates a tree) and with the
// model-view stack (a matrix push, multiply and pop a tree). The matrices
// are computed once; a frame is the draw calls and the rendering.

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Amx.h"
#include "BenchGL.h"
#include "KbxLogger.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "TzxGeo.h"
#include "TzxTerrain.h"
#include "TzxTools.h"
#include "forest/ARBProgram.h"
#include "forest/TzxForestGen.h"
#include "forest/TzxTreeTile.h"

namespace {

constexpr double lat_c = 44.2, lon_c = 5.9;
constexpr int tiles_a_side = 4;
constexpr double tile_m = 400.0;

// The program file of the source tree this benchmark was built from.
std::string programPath() {
    return VT_SOURCE_DIR "/shaders/vertexProgramInstancing.vp";
}

struct TreeScene {
    TreeScene() : gl(256) {
        Kbx::log.setLogLevel(Kbx::LOG_WARNING);
        if (!gl.ok()) return;
        NyxGL::initExtensions();
        if (!NyxGL::hasARBVertexProgram()) return;
        context = std::make_unique<NyxContext>();
        // Three vertical quads 8 m high turned 60° apart, both faces.
        for (int q = 0; q < 3; ++q) {
            double const a = q * Amx::pi / 3;
            double const c = 2.0 * std::cos(a), s = 2.0 * std::sin(a);
            int const base = gen.vertices_->getSize();
            for (auto const& v : {AmxPoint3d(-c, -s, 0), AmxPoint3d(c, s, 0), AmxPoint3d(c, s, -8), AmxPoint3d(-c, -s, -8)}) {
                gen.vertices_->addPoint3d(v);
                gen.tex_coords_->addPoint3d(AmxPoint3d(0.5, 0.5, 0));
            }
            if (q == 0) gen.models_.emplace_back(new NyxIndexArray16(GL_TRIANGLES));
            for (int i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}) gen.models_[0]->addIndex(base + i);
        }
        gen.bb_models_.push_back(gen.models_[0]);
        gen.classes_.push_back({-1, {0}, {1.0}});
        gen.num_levels_ = 5;
        gen.near_distance_ = 5000.0;
        gen.far_distance_ = 6000.0;
        gen.impostor_distance_ = 5000.0;
        gen.program_ = new ARBProgram(GL_VERTEX_PROGRAM_ARB, programPath().c_str());
        double const dlat = tile_m * Tzx::meters_to_deg, dlon = dlat / std::cos(lat_c * Amx::deg_to_rad);
        srandom(1);
        srand(1);
        for (int r = 0; r < tiles_a_side; ++r)
            for (int c = 0; c < tiles_a_side; ++c) {
                double const la = lat_c + (r - tiles_a_side / 2) * dlat, lo = lon_c + (c - tiles_a_side / 2) * dlon;
                KbxRef<TzxTreeTile> t(new TzxTreeTile(&gen, nullptr, la, lo, la + dlat, lo + dlon));
                t->map_.reset(new std::uint8_t[1]{1});
                t->map_rows_ = t->map_cols_ = 1;
                t->buildTrees(nullptr);
                for (TzxTreeLevel const& l : t->levels_) trees += static_cast<int>(l.trees.size());
                tiles.push_back(t);
            }
        // 700 m above the middle, looking straight down.
        AmxPoint3d const eye = TzxTools::geoToXYZ(lat_c, lon_c, 700.0);
        TzxTerrain::curr_origin_ = eye;
        TzxTerrain::cam_pos_ = eye;
        camera.viewport_ = {0, 0, 256, 256};
        camera.setPerspective(90.0, 1.0, 1.0, 5000.0);
        AmxVector3d const down = AmxPoint3d(0, 0, 0) - eye;
        AmxPoint3d const north = TzxTools::geoToXYZ(lat_c + 0.01, lon_c, 700.0);
        AmxVector3d const up = north - eye;
        camera.setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(float(down.x), float(down.y), float(down.z)),
                         AmxVector3f(float(up.x), float(up.y), float(up.z)));
        glViewport(0, 0, 256, 256);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(camera.getProjectionMatrix().m_);
        glMatrixMode(GL_MODELVIEW);
        ok = trees > 0;
    }
    ~TreeScene() {
        tiles.clear();
        delete gen.program_;
        gen.program_ = nullptr;
        TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
        TzxTerrain::cam_pos_ = AmxPoint3d(0, 0, 0);
    }

    // One frame; the matrices are laid out for the path on the first.
    int frame(bool instanced) {
        if (gen.has_vertex_program_ != instanced) {
            gen.has_vertex_program_ = instanced;
            for (auto& t : tiles)
                for (TzxTreeLevel& l : t->levels_) l.last_lat = -999.0;
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gen.tiles_ = tiles;
        gen.redraw(camera, camera.view_matrix_);
        glFinish();
        return Tzx::num_trees_l0 + Tzx::num_trees_l1;
    }

    vtbench::BenchGL gl;
    std::unique_ptr<NyxContext> context;
    TzxForestGen gen{nullptr};
    std::vector<KbxRef<TzxTreeTile>> tiles;
    NyxCamera camera;
    int trees = 0;
    bool ok = false;
};

void drawTrees(benchmark::State& state, bool instanced) {
    static TreeScene scene;
    if (!scene.ok) {
        state.SkipWithError("no GL context with ARB vertex programs");
        return;
    }
    scene.frame(instanced);
    long drawn = 0;
    for (auto _ : state) {
        Tzx::num_trees_l0 = Tzx::num_trees_l1 = 0;
        drawn += scene.frame(instanced);
    }
    state.counters["trees/s"] = benchmark::Counter(double(drawn), benchmark::Counter::kIsRate);
    state.counters["trees"] = double(scene.trees);
}

void BM_TreesInstanced(benchmark::State& state) { drawTrees(state, true); }
void BM_TreesModelViewStack(benchmark::State& state) { drawTrees(state, false); }

}  // namespace

BENCHMARK(BM_TreesInstanced)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreesModelViewStack)->Unit(benchmark::kMillisecond)->UseRealTime();
