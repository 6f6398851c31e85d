/*
 * Holds a texture environment: its mode, constant colour and a list of extra parameters. apply
 * sends them to the active GL unit and notes itself in the unit's record, which lets the next
 * apply skip the GL calls.
 */
#include "NyxTextureEnv.h"

#include <GL/gl.h>

#include "NyxObjectIO.h"
#include "NyxTextureUnit.h"

NyxTextureEnv::NyxTextureEnv(std::uint32_t mode) : mode_(mode) { type_ = Type(); }

void NyxTextureEnv::apply(NyxTextureUnit& unit) {
    // Nothing is sent when the unit already has this object and no change is pending.
    if (changed_ || unit.environment_.get() != this) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(mode_));
        // The constant colour has an effect in these two modes only.
        if (mode_ == GL_BLEND || mode_ == GL_COMBINE) glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color_);
        for (auto const& [name, value] : parameters_) glTexEnvi(GL_TEXTURE_ENV, name, value);
        changed_ = false;
    }
    unit.environment_ = this;
}

namespace {

bool hasParameters(NyxObjectIO const& stream) { return stream.v_maj_ >= 2 && stream.v_min_ >= 4; }

}  // namespace

bool NyxTextureEnv::load(NyxObjectIO& stream) {
    if (!stream.read(mode_)) return false;
    for (float& c : color_)
        if (!stream.read(c)) return false;
    // Makes the next apply send the loaded values even if the unit already has this object.
    changed_ = true;
    if (!hasParameters(stream)) return true;
    std::uint16_t count;
    // Each parameter takes 8 bytes, 4 for the name and 4 for the value.
    if (!stream.read(count) || !stream.holds(count, 8)) return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint32_t name;
        std::int32_t value;
        if (!stream.read(name) || !stream.read(value)) return false;
        addParameter(name, value);
    }
    return true;
}

bool NyxTextureEnv::save(NyxObjectIO& stream) const {
    stream.write(mode_);
    for (float c : color_) stream.write(c);
    if (hasParameters(stream)) {
        stream.write(static_cast<std::uint16_t>(parameters_.size()));
        for (auto const& [name, value] : parameters_) {
            stream.write(name);
            stream.write(value);
        }
    }
    return true;
}
