#pragma once
// A frame buffer of two render buffers, colour and depth, bound from its
// making to its end, when the window's frame buffer (0) is bound again.
// samples > 1 makes both multisampled. complete() says whether GL took it.
//
//   vttest::RenderTarget target(512, 384, GL_RGBA8, GL_DEPTH_COMPONENT24);
//   ASSERT_TRUE(target.complete());

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

namespace vttest {

class RenderTarget {
public:
    RenderTarget(int width, int height, GLenum colour, GLenum depth, int samples = 0) {
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(2, buffers_);
        GLenum const formats[2] = {colour, depth};
        for (int i = 0; i < 2; ++i) {
            glBindRenderbuffer(GL_RENDERBUFFER, buffers_[i]);
            if (samples > 1)
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, formats[i], width, height);
            else
                glRenderbufferStorage(GL_RENDERBUFFER, formats[i], width, height);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers_[0]);
        bool const stencil = depth == GL_DEPTH24_STENCIL8 || depth == GL_DEPTH32F_STENCIL8;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, buffers_[1]);
    }
    ~RenderTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(2, buffers_);
        glDeleteFramebuffers(1, &fbo_);
    }
    RenderTarget(RenderTarget const&) = delete;
    RenderTarget& operator=(RenderTarget const&) = delete;

    bool complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
    GLuint framebuffer() const { return fbo_; }
    GLuint renderbuffer(int i) const { return buffers_[i]; }

private:
    GLuint fbo_ = 0;
    GLuint buffers_[2] = {0, 0};
};

}  // namespace vttest
