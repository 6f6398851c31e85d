// Frames of a scene and picks. A frame: 10 000 render nodes in 100 models
// with 200 textures, 5 % of the nodes blended, drawn by the scene's render
// traversal. The nodes draw nothing themselves, so the time is the walk,
// culling and state changes; counters: ns per node, GL state calls per
// frame against the naive count (every node's state sent in full) and
// their ratio; the same frame with stateless nodes gives the walk alone.
// A pick: the window centre over a 50 000-triangle mesh of
// 100 parts, in ms per pick.
//
// On the benchmarks' hidden GL window (BenchGL.h).

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGL.h"
#include "GLCallCount.h"
#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxIndexArray.h"
#include "NyxIndexRender.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "NyxVertexArrayGroup.h"

namespace {

constexpr int models = 100;
constexpr int nodes_per_model = 100;
constexpr int textures = 200;
constexpr int window = 256;

// A part of a model: a sphere, a state, nothing drawn.
class Part : public NyxRenderNode {
public:
    Part(NyxScene* scene, float x, float y) : NyxRenderNode(scene), x_(x), y_(y) {}
    void recalcBSphere() override {
        bs_center_ = AmxPoint3f(x_, y_, 0);
        bs_radius_ = 0.2f;
        bsphere_dirty_ = false;
    }
    void redraw(NyxCamera const&, AmxTransform3f const&) override {}

private:
    float x_, y_;
};

KbxRef<NyxCamera> benchCamera() {
    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, window, window};
    camera->setPerspective(60, 1, 1, 1000);
    camera->setLookAt(0, 0, 0, 0, 0, -1, 0, 1, 0);
    return camera;
}

// Models on a 10 x 10 grid in view, each with five states over two
// textures of its own; every twentieth node blended.
struct FrameScene {
    NyxScene scene;
    std::vector<KbxRef<NyxTexture2D>> maps;
    std::vector<KbxRef<NyxState>> order;  // the nodes' states as the walk meets them

    explicit FrameScene(bool with_states) {
        scene.context_.makeCurrent();
        NyxImage const image(std::vector<unsigned char>(4 * 4 * 4, 200), 4, 4, NyxImage::RGBA_32);
        for (int i = 0; i < textures; ++i) {
            maps.push_back(new NyxTexture2D(&scene.texture_manager_));
            maps.back()->setImage(image, 0);
        }
        KbxRef<NyxState> depth = new NyxState;
        depth->enable(GL_DEPTH_TEST);
        depth->enable(GL_LIGHTING);
        scene.root_->state_ = depth;
        std::mt19937 gen(24);
        for (int m = 0; m < models; ++m) {
            std::vector<KbxRef<NyxState>> states;
            for (int s = 0; s < 5; ++s) {
                KbxRef<NyxState> state = new NyxState;
                state->enableTexture(GL_TEXTURE_2D, 0);
                state->setTexture(maps[size_t(2 * m + s % 2)].get(), 0);
                if (s == 4) {
                    state->enable(GL_BLEND);
                    state->addAttribute(NyxBlendFunc::alpha_blend_.get());
                }
                states.push_back(state);
            }
            AmxTransform3f place;
            place.setTranslate(float(m % 10) * 8 - 36, float(m / 10) * 8 - 36, -80);
            KbxRef<NyxTransform> model = new NyxTransform(&scene, place);
            for (int n = 0; n < nodes_per_model; ++n) {
                KbxRef<Part> part = new Part(&scene, float(n % 10) * 0.6f - 3, float(n / 10) * 0.6f - 3);
                bool const blended = n % 20 == 0;
                NyxState* chosen = states[blended ? 4 : size_t(std::uniform_int_distribution<int>(0, 3)(gen))].get();
                order.push_back(chosen);
                if (with_states) part->state_ = chosen;
                part->render_last_ = blended;
                model->addChild(part.get());
            }
            scene.root_->addChild(model.get());
        }
    }
};

void BM_SceneFrame(benchmark::State& state) {
    vtbench::BenchGL gl(window);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    KbxRef<NyxCamera> camera = benchCamera();
    FrameScene frame(state.range(0) != 0);
    // The first frame fills the record; the second is counted.
    frame.scene.redraw(camera.get());
    vttest::GLCallCounter counted;
    frame.scene.redraw(camera.get());
    double const calls = static_cast<double>(counted.calls());
    vttest::GLCallCounter naive;
    NyxTextureUnit scratch;
    for (auto const& s : frame.order) vtbench::applyAll(*s, scratch);
    double const naive_calls = static_cast<double>(naive.calls());
    glFinish();
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) frame.scene.redraw(camera.get());
    glFinish();
    std::chrono::duration<double, std::nano> const took = std::chrono::steady_clock::now() - start;
    double const nodes = double(models) * nodes_per_model;
    state.counters["gl_calls"] = calls;
    state.counters["naive_calls"] = naive_calls;
    state.counters["call_ratio"] = calls / naive_calls;
    state.counters["ns_per_node"] = took.count() / (nodes * static_cast<double>(state.iterations()));
}
// Arg 1: the nodes carry their states; 0: none.
BENCHMARK(BM_SceneFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A rolling 159 x 159 grid (50 562 triangles) facing the camera, its rows
// split over 100 index renders, as a cockpit of many parts.
void BM_Pick(benchmark::State& state) {
    vtbench::BenchGL gl(window);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    constexpr int n = 159;
    NyxScene scene;
    scene.context_.makeCurrent();
    KbxRef<NyxVertexArray3f> vertices = new NyxVertexArray3f;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            vertices->addPoint3d(AmxPoint3d(x - n / 2.0, y - n / 2.0, std::sin(x * 0.3) * std::cos(y * 0.2)));
    KbxRef<NyxVertexArrayGroup> mesh = new NyxVertexArrayGroup(&scene);
    mesh->vertex_array_ = vertices;
    int triangles = 0;
    for (int part = 0; part < 100; ++part) {
        KbxRef<NyxIndexArray32> indices = new NyxIndexArray32(GL_TRIANGLES);
        for (int y = part * n / 100; y < (part + 1) * n / 100; ++y)
            for (int x = 0; x < n; ++x) {
                int const a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
                for (int i : {a, b, d, a, d, c}) indices->addIndex(i);
                triangles += 2;
            }
        KbxRef<NyxIndexRender> render = new NyxIndexRender(&scene);
        render->addIndexArray(indices.get());
        mesh->addChild(render.get());
    }
    AmxTransform3f place;
    place.setTranslate(0, 0, -150);
    KbxRef<NyxTransform> model = new NyxTransform(&scene, place);
    model->addChild(mesh.get());
    scene.root_->addChild(model.get());
    KbxRef<NyxCamera> camera = benchCamera();
    std::vector<KbxRef<NyxNode>> hits;
    int found = 0;
    for (auto _ : state) found = scene.pick(camera.get(), window / 2, window / 2, hits);
    state.counters["triangles"] = triangles;
    state.counters["hits"] = found;
}
BENCHMARK(BM_Pick)->Unit(benchmark::kMillisecond);

}  // namespace
