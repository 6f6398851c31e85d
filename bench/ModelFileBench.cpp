// Native model files: loading a 5 MB model (20 meshes of 3 600 vertices
// with normals, colours and texture coordinates, 7 200 triangles each,
// under transforms, with their own lit states) through NyxNativeIO, and
// writing it. Counter: bytes of the file per second.

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "NyxIndexRender.h"
#include "NyxMaterialAttribute.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "NyxVertexArrayGroup.h"

namespace {

constexpr int parts = 20;
// Counts cells per side, not vertices: vertex loops run up to and including it, cell loops stop
// before it, and a row of vertices is grid + 1 long.
constexpr int grid = 59;  // 60 x 60 vertices a part

KbxRef<NyxGroup> bigModel(NyxScene* scene) {
    KbxRef<NyxGroup> root = new NyxGroup(scene);
    root->name_ = "big model";
    for (int p = 0; p < parts; ++p) {
        KbxRef<NyxVertexArrayGroup> mesh = new NyxVertexArrayGroup(scene);
        KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f;
        KbxRef<NyxNormalArray3f> n = new NyxNormalArray3f;
        KbxRef<NyxColorArray4ub> c = new NyxColorArray4ub;
        KbxRef<NyxTexCoordArray2f> t = new NyxTexCoordArray2f;
        for (int y = 0; y <= grid; ++y)
            for (int x = 0; x <= grid; ++x) {
                // The part number shifts the wave's phase, so the parts hold different heights.
                double const h = std::sin(x * 0.3 + p) * std::cos(y * 0.2);
                v->addPoint3d(AmxPoint3d(x, y, h));
                n->addVector3d(AmxVector3d(0, 0, 1));
                c->addColor4f({float(x) / grid, float(y) / grid, 0.5f, 1});
                t->addPoint3d(AmxPoint3d(double(x) / grid, double(y) / grid, 0));
            }
        mesh->vertex_array_ = v.get();
        mesh->normal_array_ = n.get();
        mesh->color_array_ = c.get();
        mesh->texcoord_arrays_ = {t.get()};
        KbxRef<NyxIndexRender> part = new NyxIndexRender(scene);
        KbxRef<NyxIndexArray32> tris = new NyxIndexArray32(GL_TRIANGLES);
        for (int y = 0; y < grid; ++y)
            for (int x = 0; x < grid; ++x) {
                // Corners of one cell in the row-by-row vertex order. For x = 2, y = 1: a = 62, b
                // = 63, d = 122, e = 123, giving triangles 62 63 123 and 62 123 122, both
                // counter-clockwise seen from +z.
                int const a = y * (grid + 1) + x, b = a + 1, d = a + grid + 1, e = d + 1;
                for (int i : {a, b, e, a, e, d}) tris->addIndex(i);
            }
        part->addIndexArray(tris.get());
        part->state_ = new NyxState;
        part->state_->enable(GL_LIGHTING);
        KbxRef<NyxDiffuse> diffuse = new NyxDiffuse;
        diffuse->setColor(GL_FRONT_AND_BACK, {0.2f + 0.03f * p, 0.5f, 0.7f, 1});
        part->state_->addAttribute(diffuse.get());
        mesh->addChild(part.get());
        AmxTransform3f m;
        // Six parts to a row, the row number by integer division: part 8 goes to column 2, row 1,
        // at (120, 60). A part is 59 wide, so a step of 60 keeps neighbours from overlapping.
        m.setTranslate(float(p % 6) * 60, float(p / 6) * 60, 0);
        KbxRef<NyxTransform> placed = new NyxTransform(scene, m);
        placed->addChild(mesh.get());
        root->addChild(placed.get());
    }
    return root;
}

struct ModelFile {
    std::string path;
    long size = 0;
    ModelFile() {
        // mkstemp writes the chosen name over the X's, so this must be a writable array. The
        // descriptor is closed at once because the writer is given the path.
        char name[] = "/tmp/vtbench-model-XXXXXX";
        int const fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
        NyxScene scene;
        NyxNativeIO io;
        // A failed save leaves size at 0, which BM_ModelLoad takes as the sign that there is no
        // file to load.
        if (!io.save(bigModel(&scene).get(), path.c_str(), nullptr)) return;
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            size = std::ftell(f);
            std::fclose(f);
        }
    }
    ~ModelFile() { std::remove(path.c_str()); }
};

// The file is written on the first call, by whichever benchmark gets here first, and shared
// afterwards. The callers fetch it before their loops, so writing it is not timed; the static's
// destructor deletes it at exit.
ModelFile const& modelFile() {
    static ModelFile const file;
    return file;
}

void BM_ModelLoad(benchmark::State& state) {
    ModelFile const& file = modelFile();
    if (file.size == 0) {
        state.SkipWithError("model file not written");
        return;
    }
    NyxScene scene;
    for (auto _ : state) {
        NyxNativeIO io;
        // The reference ends with each pass, so letting go of the loaded model is part of the
        // measured time, as is setting up the reader.
        KbxRef<NyxGroup> root = io.load(&scene, file.path.c_str(), nullptr, nullptr);
        if (!root) {
            state.SkipWithError("model did not load");
            return;
        }
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(state.iterations() * file.size);
    state.SetLabel(std::to_string(file.size / 1000) + " kB");
}
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond);

// The model is built once before the loop, so only writing is timed. Each pass writes to the same
// second path, leaving the shared file intact for loading; the byte rate takes its size from that
// shared file, made from the same bigModel.
void BM_ModelSave(benchmark::State& state) {
    ModelFile const& file = modelFile();
    NyxScene scene;
    KbxRef<NyxGroup> const model = bigModel(&scene);
    std::string const out = file.path + ".out";
    for (auto _ : state) {
        NyxNativeIO io;
        if (!io.save(model.get(), out.c_str(), nullptr)) {
            state.SkipWithError("model not written");
            return;
        }
    }
    std::remove(out.c_str());
    state.SetBytesProcessed(state.iterations() * file.size);
}
BENCHMARK(BM_ModelSave)->Unit(benchmark::kMillisecond);

}  // namespace
