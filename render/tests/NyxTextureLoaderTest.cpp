// Loader threads against the drawing thread: four threads ask the manager
// for textures by path, set their parameters as a model record does (and
// make and drop textures of their own) while the GL thread applies, uploads
// and evicts. Every path ends with one texture, and the manager's byte count
// is the sum of its textures'. Run under ThreadSanitizer in a VT_TSAN build.

#include <GL/gl.h>

#include <array>
#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxGL.h"
#include "NyxObjectIO.h"
#include "NyxTexture2D.h"
#include "NyxTextureManager.h"
#include "NyxTextureUnit.h"
#include "TestSupport.h"

namespace {

class NyxTextureLoaderTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        NyxGL::initExtensions();
    }
};

TEST_F(NyxTextureLoaderTest, FourLoadersShareOneTexturePerPath) {
    constexpr int keys = 16;
    constexpr int loaders = 4;
    constexpr int rounds = 400;
    vttest::TempDir tmp;
    std::vector<std::string> paths;
    for (int k = 0; k < keys; ++k) {
        NyxImage img;
        img.setFormat(NyxImage::RGBA_32);
        img.setSize(8, 8);
        img.allocData();
        std::fill(img.getData(0), img.getData(0) + img.memSize(), static_cast<unsigned char>(k));
        paths.push_back(tmp.file("t" + std::to_string(k) + ".tga"));
        KbxRef<NyxImageIO> io = NyxImageIO::create(paths.back().c_str(), nullptr);
        ASSERT_TRUE(io->save(img));
    }
    NyxTextureManager manager;
    // Room for about five of the sixteen: every frame evicts.
    manager.setMaxMemUsage(5 * 256, 0.8f);
    manager.cleanup();

    std::atomic<int> running{loaders};
    std::atomic<int> ready{0};
    std::vector<std::map<int, NyxTexture2D*>> seen(loaders);
    std::vector<std::thread> threads;
    for (int t = 0; t < loaders; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(1234 + t);
            std::vector<KbxRef<NyxTexture2D>> held;
            // All four start together and first walk the paths in the same
            // order, so each path is asked for by several threads at once.
            ++ready;
            while (ready < loaders) std::this_thread::yield();
            for (int i = 0; i < rounds; ++i) {
                int const k = i < keys ? i : int(rng() % keys);
                KbxRef<NyxTexture2D> texture = NyxTexture2D::forFile(paths[k], NyxImage::RGBA_32, &manager);
                auto const known = seen[t].emplace(k, texture.get()).first->second;
                if (known != texture.get()) ADD_FAILURE() << "two textures for " << paths[k];
                // The wraps of a record read for a texture another model draws.
                GLenum const wrap = i % 2 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
                texture->setParameters(wrap, wrap, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
                held.push_back(texture);
                // A texture of a model that is dropped again on this thread.
                if (i % 8 == 0) KbxRef<NyxTexture2D> own = new NyxTexture2D(&manager, NyxImage::RGBA_32);
                if (held.size() > 32) held.erase(held.begin());
            }
            --running;
        });
    }
    NyxTextureUnit unit;
    int frames = 0;
    while (running > 0 || frames < 3) {
        for (std::string const& path : paths)
            if (KbxRef<NyxTexture2D> texture = manager.findTexture(path)) texture->apply(unit);
        manager.cleanup();
        ++frames;
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(manager.numNamed(), size_t(keys));
    EXPECT_EQ(manager.numTextures(), size_t(keys));
    int sum = 0;
    for (int k = 0; k < keys; ++k) {
        KbxRef<NyxTexture2D> texture = manager.findTexture(paths[k]);
        ASSERT_TRUE(texture);
        for (auto const& mine : seen) {
            auto const it = mine.find(k);
            EXPECT_TRUE(it == mine.end() || it->second == texture.get()) << paths[k];
        }
        EXPECT_TRUE(texture->bytes_ == 0 || texture->bytes_ == 256) << texture->bytes_;
        sum += texture->bytes_;
    }
    EXPECT_EQ(manager.getUsedBytes(), sum);
    EXPECT_LE(sum, 5 * 256);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
