// The pass before a frame is drawn, over a synthetic scene of 10 000 nodes
// (100 transforms of 10 groups of 9 leaves, spread over a square kilometre,
// half of it in view), against a naive pass that tests every node's sphere
// against the frustum. Counters: spheres tested per pass.
//
// On the benchmarks' hidden GL window (BenchGL.h).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchGL.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxGroup.h"
#include "NyxRenderNode.h"
#include "NyxRenderVisitor.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "VskPreRenderVisitor.h"

namespace {

// A leaf with a fixed sphere of 2 m round its origin.
class Leaf : public NyxRenderNode {
public:
    explicit Leaf(NyxScene* scene) : NyxRenderNode(scene) {}
    void recalcBSphere() override {
        bs_radius_ = 2;
        bsphere_dirty_ = false;
    }
    void redraw(NyxCamera const&, AmxTransform3f const&) override {}
};

// 100 transforms x (1 + 10 groups x (1 + 9 leaves)) = 10 100 nodes below
// the root.
int buildScene(NyxScene& scene) {
    int nodes = 0;
    for (int i = 0; i < 100; ++i) {
        AmxTransform3f m;
        m.setTranslate(float(i % 10) * 100 - 450, float(i / 10) * 100 - 450, 0);
        KbxRef<NyxTransform> t = new NyxTransform(&scene, m);
        ++nodes;
        for (int g = 0; g < 10; ++g) {
            KbxRef<NyxGroup> group = new NyxGroup(&scene);
            ++nodes;
            for (int k = 0; k < 9; ++k) {
                KbxRef<Leaf> leaf = new Leaf(&scene);
                leaf->bs_center_ = AmxPoint3f(float(g) * 9 - 40, float(k) * 9 - 40, 0);
                group->addChild(leaf.get());
                ++nodes;
            }
            t->addChild(group.get());
        }
        scene.root_->addChild(t.get());
    }
    scene.root_->recalcBSphere();
    return nodes;
}

// Every node's sphere under its accumulated matrix, no early acceptance.
long naivePass(NyxNode& node, AmxTransform3f const& m, NyxCamera const& camera, int& inside) {
    long tested = 1;
    if (NyxRenderVisitor::sphereVisibility(node, m, camera) != NyxCamera::OUTSIDE) ++inside;
    auto* group = dynamic_cast<NyxGroup*>(&node);
    if (!group) return tested;
    AmxTransform3f child = m;
    if (auto* t = dynamic_cast<NyxTransform*>(group)) child = m * t->getTransMatrix();
    for (auto const& c : group->getChildren()) tested += naivePass(*c, child, camera, inside);
    return tested;
}

void setupCamera(NyxCamera& camera) {
    camera.viewport_ = {0, 0, 256, 256};
    camera.setPerspective(60, 1, 1, 5000);
    // Above the scene's south edge, looking north and down: about half of
    // it in view, most groups wholly inside or outside.
    camera.setLookAt(AmxPoint3f(0, -600, 300), AmxPoint3f(0, 0, 0), AmxVector3f(0, 0, 1));
}

void BM_PreRenderPass(benchmark::State& state) {
    vtbench::BenchGL gl(256);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    NyxGL::initExtensions();
    NyxScene scene;
    scene.context_.makeCurrent();
    int const nodes = buildScene(scene);
    KbxRef<NyxCamera> camera = new NyxCamera;
    setupCamera(*camera);
    camera->apply();
    long tested = 0;
    for (auto _ : state) {
        // Each pass a frame of its own: a second pass of one frame would
        // find every answer cached.
        scene.beginFrame();
        VskPreRenderVisitor pass(camera.get(), 10);
        scene.root_->accept(pass);
        tested = pass.spheres_tested_;
        benchmark::DoNotOptimize(tested);
    }
    state.counters["nodes"] = nodes;
    state.counters["spheres_tested"] = double(tested);
}

void BM_PreRenderNaive(benchmark::State& state) {
    NyxScene scene;
    int const nodes = buildScene(scene);
    KbxRef<NyxCamera> camera = new NyxCamera;
    setupCamera(*camera);
    long tested = 0;
    int inside = 0;
    for (auto _ : state) {
        inside = 0;
        tested = naivePass(*scene.root_, camera->view_matrix_, *camera, inside);
        benchmark::DoNotOptimize(inside);
    }
    state.counters["nodes"] = nodes;
    state.counters["spheres_tested"] = double(tested);
    state.counters["in_view"] = inside;
}

}  // namespace

BENCHMARK(BM_PreRenderPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreRenderNaive)->Unit(benchmark::kMicrosecond);
