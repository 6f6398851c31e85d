#pragma once
// A cloud drawn on llvmpipe the way the simulator draws it: under the root
// of a scene, in the shared state the cloud group gives its clouds (atlas
// on unit 0, premultiplied blending), with the impostor pass before the
// frame is cleared. The test atlas has solid cells: cell k is
// cell_colours[k % 4] with full coverage inside a centred disc.

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <memory>
#include <vector>

#include "GLTestSupport.h"
#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxImage.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "NyxTextureEnv.h"
#include "VskCloud.h"

namespace cloudtest {

inline constexpr std::array<std::array<unsigned char, 3>, 4> cell_colours = {
    {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}}};

class CloudGLTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        scene_ = std::make_unique<NyxScene>();
        scene_->context_.makeCurrent();
        NyxGL::initExtensions();
        cloud_ = new VskCloud(scene_.get(), nullptr);
        // Unlit and white unless a test says otherwise.
        cloud_->light_dir_ = AmxVector3f(0, 0, 0);
        setColours(NyxColor4f(1, 1, 1, 1), NyxColor4f(1, 1, 1, 1));
        cloud_->state_ = sharedState();
        scene_->root_->addChild(cloud_.get());
        camera_ = new NyxCamera;
        camera_->viewport_ = {0, 0, width, height};
        camera_->setPerspective(60, 1, 1, 100000);
    }

    void TearDown() override {
        scene_->root_->deleteChild(cloud_.get());
        cloud_ = nullptr;
        camera_ = nullptr;
        scene_.reset();
        vttest::GLContextTest::TearDown();
    }

    // The premultiplied atlas on unit 0, blended as premultiplied colours;
    // no depth test, so that the order of drawing decides.
    KbxRef<NyxState> sharedState() {
        constexpr int size = 64, cell = size / 4;
        std::vector<unsigned char> data(size * size * 4, 0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                int const k = (y / cell) * 4 + x / cell;
                float const dx = x % cell - (cell - 1) / 2.0f, dy = y % cell - (cell - 1) / 2.0f;
                if (dx * dx + dy * dy > 0.45f * cell * 0.45f * cell) continue;
                unsigned char* p = &data[(y * size + x) * 4];
                for (int c = 0; c < 3; ++c) p[c] = cell_colours[k % 4][c];
                p[3] = 255;
            }
        atlas_ = new NyxTexture2D(&scene_->texture_manager_, NyxImage::RGBA_32);
        atlas_->setImage(NyxImage(std::move(data), size, size, NyxImage::RGBA_32), 0);
        atlas_->setParameters(GL_CLAMP, GL_CLAMP, GL_NEAREST, GL_NEAREST);
        KbxRef<NyxState> state = new NyxState;
        state->enable(GL_BLEND);
        state->disable(GL_LIGHTING);
        state->disable(GL_FOG);
        state->enableTexture(GL_TEXTURE_2D, 0);
        state->setTexture(atlas_.get(), 0);
        state->getTextureUnit(0)->environment_ = new NyxTextureEnv(GL_MODULATE);
        KbxRef<NyxBlendFunc> blend = new NyxBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        state->addAttribute(blend.get());
        state->enable(GL_ALPHA_TEST);
        KbxRef<NyxAlphaFunc> alpha = new NyxAlphaFunc(GL_GREATER, 0.01f);
        state->addAttribute(alpha.get());
        return state;
    }

    // Two entries, at heights -1000 and 1000.
    void setColours(NyxColor4f const& low, NyxColor4f const& high) {
        cloud_->color_tab_.heights_ = {-1000, 1000};
        cloud_->color_tab_.colors_ = {low, high};
    }

    void add(float x, float y, float z, float size, int cell) {
        cloud_->particles_.emplace_back(AmxPoint3f(x, y, z), size, cell);
        cloud_->lowest_ = std::min(cloud_->lowest_, -z - size);
        cloud_->highest_ = std::max(cloud_->highest_, size - z);
        cloud_->invalidateBSphere();
    }

    // Up is -z in the cloud's frame.
    void look(float x, float y, float z, float cx = 0, float cy = 0, float cz = 0) {
        camera_->setLookAt(x, y, z, cx, cy, cz, 0, 0, -1);
    }

    // The pre-render pass, then one frame on the sky colour.
    bool frame() {
        bool const rendered = cloud_->checkImpostor(*camera_, camera_->view_matrix_);
        glClearColor(sky_[0], sky_[1], sky_[2], 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_->redraw(camera_.get());
        return rendered;
    }

    // The window pixel where a cloud point lands in the last frame.
    std::array<int, 2> project(float x, float y, float z) {
        double model[16], proj[16], wx, wy, wz;
        for (int i = 0; i < 16; ++i) {
            model[i] = camera_->view_matrix_.m_[i];
            proj[i] = camera_->getProjectionMatrix().m_[i];
        }
        GLint const view[4] = {0, 0, width, height};
        gluProject(x, y, z, model, proj, view, &wx, &wy, &wz);
        return {int(wx), int(wy)};
    }

    std::array<uint8_t, 4> at(float x, float y, float z) {
        auto const p = project(x, y, z);
        return readPixel(p[0], p[1]);
    }

    std::vector<unsigned char> pixels() {
        std::vector<unsigned char> rgb(width * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }

    std::array<float, 3> sky_ = {0, 0, 0};
    std::unique_ptr<NyxScene> scene_;
    KbxRef<VskCloud> cloud_;
    KbxRef<NyxCamera> camera_;
    KbxRef<NyxTexture2D> atlas_;
};

}  // namespace cloudtest
