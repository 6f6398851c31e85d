#include "NyxFlushPace.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>

#include "NyxGL.h"
#include "NyxGLContextSerial.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Pace {
    // Until the first flush: no interval to wait out, no context looked at.
    bool started = false;
    Clock::time_point last{};
    std::size_t count = 0;
    // The fence behind the last flush, in the context of that serial.
    GLsync pending = nullptr;
    unsigned serial = 0;
    bool fences = false;
};

thread_local Pace pace;

}  // namespace

bool NyxFlushPace::tick() {
    if (!(interval_ms > 0.0)) return false;
    Clock::time_point const now = Clock::now();
    if (pace.started && std::chrono::duration<double, std::milli>(now - pace.last).count() < interval_ms) return false;
    unsigned const serial = Nyx::glContextSerial();
    if (!pace.started || pace.serial != serial) {
        // Another context's fence is not ours to wait on or delete.
        pace.pending = nullptr;
        pace.serial = serial;
        pace.fences = NyxGL::isExtensionSupported("GL_ARB_sync");
    }
    if (pace.pending) {
        // Still busy with what it was handed: it has work, and another
        // flush would only cost it a new start.
        if (glClientWaitSync(pace.pending, 0, 0) == GL_TIMEOUT_EXPIRED) return false;
        glDeleteSync(pace.pending);
        pace.pending = nullptr;
    }
    if (pace.fences) pace.pending = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    pace.started = true;
    pace.last = now;
    ++pace.count;
    return true;
}

std::size_t NyxFlushPace::flushes() { return pace.count; }
