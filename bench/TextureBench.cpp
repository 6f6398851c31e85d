// Textures: the manager's once-per-frame cleanup over 10 000 registered
// textures while four loader threads share, make and drop textures through
// the same manager (its mutex contended as in a frame during model loading),
// and uploads with GL-made mipmaps against the bare GL calls for the same
// image. Counters: textures evicted per cleanup; upload bytes per second.
//
// On the benchmarks' hidden GL window (BenchGL.h).

#include <GL/gl.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGL.h"
#include "NyxGL.h"
#include "NyxTexture2D.h"
#include "NyxTextureManager.h"

namespace {

// A texture that holds bytes without a GL object: cleanup's walk, locking
// and bookkeeping are what is measured.
class HeldTexture : public NyxTexture {
public:
    HeldTexture(NyxTextureManager* manager, int bytes) : NyxTexture(manager), size_(bytes) { refill(); }
    void apply(NyxTextureUnit&) override {}
    void refill() {
        if (bytes_ == 0) countBytes(size_, true);
    }

private:
    int size_;
};

// Loader threads asking for textures by path, making and dropping textures
// of their own, until stopped.
class Loaders {
public:
    Loaders(NyxTextureManager& manager, int threads) {
        for (int t = 0; t < threads; ++t) {
            threads_.emplace_back([this, &manager, t] {
                std::mt19937 rng(77 + t);
                std::vector<KbxRef<NyxTexture2D>> held;
                while (!stop_) {
                    std::string const path = "/nonexistent/tex" + std::to_string(rng() % 2000) + ".tga";
                    held.push_back(NyxTexture2D::forFile(path, NyxImage::RGBA_32, &manager));
                    KbxRef<NyxTexture2D> own = new NyxTexture2D(&manager, NyxImage::RGBA_32);
                    own->updateCachePtr();
                    if (held.size() > 64) held.erase(held.begin());
                }
            });
        }
    }
    ~Loaders() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

void BM_TextureManagerCleanup(benchmark::State& state) {
    constexpr int count = 10000;
    constexpr int bytes = 4096;
    int const loaders = int(state.range(0));
    NyxTextureManager manager;
    // Each frame's cleanup evicts down to half the textures.
    manager.setMaxMemUsage(count / 2 * bytes, 1.0f);
    std::vector<KbxRef<HeldTexture>> textures;
    for (int i = 0; i < count; ++i) textures.push_back(new HeldTexture(&manager, bytes));
    std::mt19937 rng(5);
    std::int64_t evicted = 0;
    {
        Loaders threads(manager, loaders);
        for (auto _ : state) {
            state.PauseTiming();
            // A frame drew some of the textures: they are back on the card
            // and most recently used.
            for (int i = 0; i < count / 2; ++i) {
                HeldTexture* t = textures[rng() % count].get();
                t->refill();
                t->updateCachePtr();
            }
            for (auto& t : textures) t->refill();
            state.ResumeTiming();
            int const freed = manager.cleanup();
            evicted += freed / bytes;
            benchmark::DoNotOptimize(freed);
        }
    }
    state.counters["evicted_per_cleanup"] =
        benchmark::Counter(double(evicted) / double(state.iterations()), benchmark::Counter::kDefaults);
}
BENCHMARK(BM_TextureManagerCleanup)->Arg(0)->Arg(4)->ArgName("loaders")->Unit(benchmark::kMicrosecond)->UseRealTime();

NyxImage pattern(int side) {
    NyxImage img;
    img.setFormat(NyxImage::RGBA_32);
    img.setSize(side, side);
    img.allocData();
    std::mt19937 rng(side);
    for (std::int64_t i = 0; i < img.memSize(); ++i) img.getData(0)[i] = static_cast<unsigned char>(rng());
    return img;
}

// Ours: setImage with a mipmapping filter, uploaded with GL-made levels.
void BM_TextureUploadMipmaps(benchmark::State& state) {
    vtbench::BenchGL gl;
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    NyxGL::initExtensions();
    NyxImage const img = pattern(int(state.range(0)));
    NyxTextureManager manager;
    KbxRef<NyxTexture2D> texture = new NyxTexture2D(&manager, NyxImage::RGBA_32);
    texture->min_filter_ = GL_LINEAR_MIPMAP_LINEAR;
    for (auto _ : state) {
        texture->setImage(img, 0);
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * img.memSize());
}
// Sides of the uploaded squares; at least a second each, past the first
// upload's warm-up.
void uploadSizes(benchmark::internal::Benchmark* b) {
    b->Arg(256)->Arg(1024)->ArgName("side")->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_TextureUploadMipmaps)->Apply(uploadSizes);

// The bare GL calls for the same upload: a new texture object, parameters,
// automatic mipmaps and glTexImage2D of the pixels as they are.
void BM_TextureUploadMipmapsBareGL(benchmark::State& state) {
    vtbench::BenchGL gl;
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    NyxImage const img = pattern(int(state.range(0)));
    int const side = img.width();
    GLuint name = 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state) {
        if (name) glDeleteTextures(1, &name);
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.getData(0));
        glFinish();
    }
    glDeleteTextures(1, &name);
    state.SetBytesProcessed(state.iterations() * img.memSize());
}
BENCHMARK(BM_TextureUploadMipmapsBareGL)->Apply(uploadSizes);

}  // namespace
