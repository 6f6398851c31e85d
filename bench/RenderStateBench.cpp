// Render states applied through the render context: 10 000 states in the
// order a scene traversal meets them (runs of one model's states, shared
// attributes and textures), applied one after another, or each bracketed by
// push and pop as the traversal does for a flat list of nodes, against
// applying every state in full. Counters: GL state calls per pass, the
// full-apply count and their ratio, and the time per state.
//
// On the benchmarks' hidden GL window (BenchGL.h).

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGL.h"
#include "GLCallCount.h"
#include "NyxBlendFunc.h"
#include "NyxContext.h"
#include "NyxDepthMask.h"
#include "NyxMaterialAttribute.h"
#include "NyxTexture2D.h"
#include "NyxTextureEnv.h"
#include "NyxTextureGen.h"

namespace {

constexpr int states_per_pass = 10000;

// Models of a few states each over shared materials and textures, as model
// files give them; the pass visits models in runs of their own states.
struct Scene {
    std::vector<KbxRef<NyxTexture2D>> textures;
    std::vector<KbxRef<NyxState>> states;
    std::vector<NyxState*> order;

    Scene() {
        std::mt19937 gen(2019);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); };
        for (int i = 0; i < 24; ++i) {
            KbxRef<NyxTexture2D> t = new NyxTexture2D;
            glGenTextures(1, &t->gl_name_);
            t->reload_pending_ = false;  // the name is the texture: nothing to read
            textures.push_back(t);
        }
        KbxRef<NyxDepthMask> no_depth = new NyxDepthMask(false);
        KbxRef<NyxTextureEnv> modulate = new NyxTextureEnv(GL_MODULATE);
        std::vector<KbxRef<NyxDiffuse>> paints;
        for (int i = 0; i < 8; ++i) {
            paints.push_back(new NyxDiffuse);
            paints.back()->front_ = paints.back()->back_ = NyxColor4f(0.1f * float(i), 0.5f, 0.5f, 1);
        }
        for (int i = 0; i < 160; ++i) {
            KbxRef<NyxState> s = new NyxState;
            s->enable(GL_LIGHTING);
            s->enable(GL_DEPTH_TEST);
            pick(3) ? s->enable(GL_CULL_FACE) : s->disable(GL_CULL_FACE);
            s->addAttribute(paints[static_cast<size_t>(pick(8))].get());
            if (pick(5) == 0) {  // glass, canopies, shadows
                s->enable(GL_BLEND);
                s->addAttribute(NyxBlendFunc::alpha_blend_.get());
                s->addAttribute(no_depth.get());
            } else {
                s->disable(GL_BLEND);
            }
            if (pick(4) != 0) {
                s->enableTexture(GL_TEXTURE_2D, 0);
                s->setTexture(textures[static_cast<size_t>(pick(24))].get(), 0);
                s->getTextureUnit(0)->environment_ = modulate;
            } else {
                s->disableTexture(GL_TEXTURE_2D, 0);
            }
            states.push_back(s);
        }
        // Models of 8 states; a model's nodes come one after another.
        while (order.size() < states_per_pass) {
            size_t const model = static_cast<size_t>(pick(20)) * 8;
            for (int n = 0; n < 8 && order.size() < states_per_pass; ++n)
                order.push_back(states[model + static_cast<size_t>(pick(8))].get());
        }
    }
};

enum class Pass { context, push_pop, everything };

void contextPass(NyxContext& context, Scene const& scene) {
    for (NyxState* s : scene.order) context.apply(*s);
}

void pushPopPass(NyxContext& context, Scene const& scene) {
    for (NyxState* s : scene.order) {
        context.pushState();
        context.apply(*s);
        context.popState();
    }
}

void naivePass(Scene const& scene) {
    NyxTextureUnit scratch;
    for (NyxState* s : scene.order) vtbench::applyAll(*s, scratch);
}

void run(Pass pass, NyxContext& context, Scene const& scene) {
    if (pass == Pass::context) contextPass(context, scene);
    if (pass == Pass::push_pop) pushPopPass(context, scene);
    if (pass == Pass::everything) naivePass(scene);
}

void BM_RenderStates(benchmark::State& state, Pass pass) {
    vtbench::BenchGL gl;
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    Scene const scene;
    NyxContext context;
    context.makeCurrent();
    // The first pass fills the record; the second is counted.
    run(pass, context, scene);
    vttest::GLCallCounter counted;
    run(pass, context, scene);
    double const calls = static_cast<double>(counted.calls());
    vttest::GLCallCounter naive;
    naivePass(scene);
    double const naive_calls = static_cast<double>(naive.calls());
    glFinish();
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) run(pass, context, scene);
    glFinish();
    std::chrono::duration<double, std::nano> const took = std::chrono::steady_clock::now() - start;
    state.counters["gl_calls"] = calls;
    state.counters["full_calls"] = naive_calls;
    state.counters["call_ratio"] = calls / naive_calls;
    state.counters["ns_per_state"] =
        took.count() / (static_cast<double>(states_per_pass) * static_cast<double>(state.iterations()));
}

BENCHMARK_CAPTURE(BM_RenderStates, Context, Pass::context)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderStates, ContextPushPop, Pass::push_pop)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderStates, ApplyEverything, Pass::everything)->Unit(benchmark::kMicrosecond);

}  // namespace
