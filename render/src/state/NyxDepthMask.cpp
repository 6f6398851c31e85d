/*
 * Turns depth buffer writes on or off through glDepthMask and stores the choice as one byte.
 */
#include "NyxDepthMask.h"

#include <GL/gl.h>

#include "NyxObjectIO.h"

void NyxDepthMask::apply() { glDepthMask(flag_ ? GL_TRUE : GL_FALSE); }

bool NyxDepthMask::load(NyxObjectIO& stream) {
    std::uint8_t flag;
    if (!stream.read(flag)) return false;
    // Any nonzero byte counts as on.
    flag_ = flag != 0;
    return true;
}

bool NyxDepthMask::save(NyxObjectIO& stream) const { return stream.write(std::uint8_t(flag_ ? 1 : 0)); }
