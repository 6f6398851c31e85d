#include "NyxGLVersion.h"

#include <cstring>

#include <GL/gl.h>
#include <GL/glu.h>

#include "KbxLogger.h"

namespace Nyx {

int packGLVersion(const char* version) {
    if (!version) return 0;
    int packed = 0;
    int digits = 0;
    for (const char* p = version; *p && (*p == '.' || (*p >= '0' && *p <= '9')); ++p) {
        if (*p == '.' || digits == 3) continue;
        packed |= (*p - '0') << (4 * (2 - digits));
        ++digits;
    }
    return packed;
}

bool hasExtension(const char* extensions, const char* name) {
    if (!extensions || !name || !*name) return false;
    const size_t n = std::strlen(name);
    for (const char* p = extensions; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool starts = p == extensions || p[-1] == ' ';
        const bool ends = p[n] == '\0' || p[n] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

bool multisampleSupported(int packed_version, const char* extensions) {
    return hasExtension(extensions, "GL_ARB_multisample") || packed_version >= 0x130;
}

int glReportError() {
    const GLenum err = glGetError();
    if (err == GL_NO_ERROR) return 0;
    const GLubyte* text = gluErrorString(err);
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "GL: %s", text ? reinterpret_cast<const char*>(text) : "unknown error");
    return static_cast<int>(err);
}

}  // namespace Nyx
