#pragma once
// GL in the benchmarks: a hidden compatibility-profile window on SDL's
// offscreen video driver (EGL, no display) unless VT_BENCH_VIDEO_DRIVER
// names another, and the naive state apply that the render context's
// differences are measured against.

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AmxTransform3.h"
#include "AmxVector.h"
#include "NyxGLContextSerial.h"
#include "NyxImage.h"
#include "NyxImageIO.h"
#include "NyxState.h"
#include "NyxTexture.h"
#include "NyxTextureEnv.h"
#include "NyxTextureGen.h"
#include "NyxTextureUnit.h"

namespace vtbench {

// Current from its construction until another is made current.
class BenchGL {
public:
    explicit BenchGL(int size = 64) : BenchGL(size, size) {}
    BenchGL(int width, int height) {
        char const* driver = std::getenv("VT_BENCH_VIDEO_DRIVER");
        setenv("SDL_VIDEODRIVER", driver && *driver ? driver : "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window_ = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_) context_ = SDL_GL_CreateContext(window_);
        // Objects cached across runs (the fonts' glyph pages) must not take
        // the last run's texture names for their own.
        if (context_) Nyx::glContextMade();
    }
    ~BenchGL() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    BenchGL(BenchGL const&) = delete;
    BenchGL& operator=(BenchGL const&) = delete;
    bool ok() const { return context_ != nullptr; }
    // Two of them in one benchmark: each draws in its own GL context.
    void makeCurrent() { SDL_GL_MakeCurrent(window_, context_); }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// Every capability, attribute and unit setting of the state, sent as is.
inline void applyAll(NyxState& state, NyxTextureUnit& scratch) {
    for (std::uint32_t cap : state.getEnabled()) glEnable(cap);
    for (std::uint32_t cap : state.getDisabled()) glDisable(cap);
    for (auto const& entry : state.getAttributes()) entry.second->apply();
    auto const& units = state.getTextureUnits();
    for (size_t i = 0; i < units.size(); ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        for (std::uint32_t mode : units[i].getEnabled()) glEnable(mode);
        for (std::uint32_t mode : units[i].getDisabled()) glDisable(mode);
        if (units[i].texture_) glBindTexture(units[i].texture_->target_, units[i].texture_->gl_name_);
        if (units[i].environment_) {
            units[i].environment_->changed_ = true;
            units[i].environment_->apply(scratch);
        }
        if (units[i].generator_) units[i].generator_->apply(scratch);
    }
    glActiveTexture(GLenum(GL_TEXTURE0 + state.getActiveTextureUnit()));
}

// The current framebuffer's w x h pixels as RGB, bottom row first.
inline std::vector<unsigned char> readBack(int w, int h) {
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// With the environment variable env set to a prefix, the framebuffer goes
// to <prefix>-<name>.png.
inline void saveShot(char const* env, char const* name, int w, int h) {
    char const* prefix = std::getenv(env);
    if (!prefix || !*prefix) return;
    std::string const path = std::string(prefix) + "-" + name + ".png";
    NyxImage const image(readBack(w, h), w, h, NyxImage::RGB_24);
    if (NyxImageIO* writer = NyxImageIO::create(path.c_str(), nullptr)) {
        image.save(*writer);
        delete writer;
    }
}

// Column c of a matrix: an axis (0 to 2) or the origin (3) of its frame.
inline AmxVector3f column(AmxTransform3f const& m, int c) {
    return AmxVector3f(m.m_[4 * c], m.m_[4 * c + 1], m.m_[4 * c + 2]);
}

}  // namespace vtbench
