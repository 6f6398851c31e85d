/*
 * Answers feature questions from GL's version and extension strings and moves a pending GL error
 * into the log.
 */
#include "NyxGLVersion.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "KbxLogger.h"
#include "NyxGL.h"

namespace Nyx {

int packGLVersion(char const* version) {
    if (!version) return 0;
    int packed = 0;
    int digits = 0;
    for (char const* p = version; *p && (*p == '.' || (*p >= '0' && *p <= '9')); ++p) {
        if (*p == '.' || digits == 3) continue;
        // Each digit takes the next lower hex place: "1.3" gives 0x130, and "2.1.2 x" gives 0x212,
        // the blank ending the scan. Versions packed this way compare as plain integers.
        packed |= (*p - '0') << (4 * (2 - digits));
        ++digits;
    }
    return packed;
}

bool hasExtension(char const* extensions, char const* name) { return NyxGL::isExtensionSupported(name, extensions); }

bool multisampleSupported(int packed_version, char const* extensions) {
    return hasExtension(extensions, "GL_ARB_multisample") || packed_version >= 0x130;
}

int glReportError() {
    GLenum const err = glGetError();
    if (err == GL_NO_ERROR) return 0;
    GLubyte const* text = gluErrorString(err);
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "GL: %s", text ? reinterpret_cast<const char*>(text) : "unknown error");
    return static_cast<int>(err);
}

}  // namespace Nyx
