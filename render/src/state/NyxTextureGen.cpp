/*
 * Holds a texture coordinate generation mode and, for the linear modes, four planes. isLinear
 * decides in apply, load and save alike whether the planes take part, so the record layout depends
 * on the mode.
 */
#include "NyxTextureGen.h"

#include <GL/gl.h>

#include "NyxObjectIO.h"
#include "NyxTextureUnit.h"

namespace {

constexpr GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};

}  // namespace

void NyxTextureGen::setPlane(std::uint32_t coord, AmxPlane3f const& plane) {
    // The four coordinate enums are consecutive, so GL_T gives index 1. Other values store no
    // plane.
    if (coord >= GL_S && coord <= GL_Q) planes_[coord - GL_S] = plane;
    changed_ = true;
}

bool NyxTextureGen::isLinear() const { return mode_ == GL_EYE_LINEAR || mode_ == GL_OBJECT_LINEAR; }

void NyxTextureGen::apply(NyxTextureUnit& unit) {
    GLint const mode = static_cast<GLint>(mode_);
    if (isLinear()) {
        GLenum const plane = mode_ == GL_OBJECT_LINEAR ? GL_OBJECT_PLANE : GL_EYE_PLANE;
        // GL transforms eye planes by the inverse of the modelview matrix current at this call, so
        // the matrix must be set before apply.
        for (int i = 0; i < 4; ++i) glTexGenfv(coords[i], plane, planes_[i].data());
        for (GLenum c : coords) glTexGeni(c, GL_TEXTURE_GEN_MODE, mode);
    } else if (mode_ == GL_NORMAL_MAP || mode_ == GL_REFLECTION_MAP) {
        // GL does not accept these two modes for GL_Q.
        for (int i = 0; i < 3; ++i) glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, mode);
    } else {
        for (int i = 0; i < 2; ++i) glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, mode);
    }
    unit.generator_ = this;
}

bool NyxTextureGen::load(NyxObjectIO& stream) {
    if (!stream.read(mode_)) return false;
    // A linear record goes on with 16 floats; others end after the mode.
    if (!isLinear()) return true;
    for (AmxPlane3f& plane : planes_)
        for (int i = 0; i < 4; ++i)
            if (!stream.read(plane[i])) return false;
    return true;
}

bool NyxTextureGen::save(NyxObjectIO& stream) const {
    stream.write(mode_);
    if (isLinear())
        for (AmxPlane3f const& plane : planes_)
            for (int i = 0; i < 4; ++i) stream.write(plane[i]);
    return true;
}
