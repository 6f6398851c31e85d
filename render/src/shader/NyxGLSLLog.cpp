#include "NyxGLSLLog.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

void Nyx::logInfoLog(unsigned handle, Kbx::LogLevel level, std::string const& heading, bool program, bool always) {
    // GL cuts a longer log to the buffer and terminates it.
    char text[4096];
    GLsizei length = 0;
    if (program)
        glGetProgramInfoLog(handle, sizeof(text), &length, text);
    else
        glGetShaderInfoLog(handle, sizeof(text), &length, text);
    if (length <= 0 && !always) return;
    Kbx::log.logPuts(level, heading.c_str());
    if (length > 0) Kbx::log.logPrintf(level, "%s", text);
}
