#include "NyxTextureUnit.h"

#include <GL/gl.h>

#include <vector>

#include "NyxState.h"
#include "NyxTexture.h"
#include "NyxTextureEnv.h"
#include "NyxTextureGen.h"

NyxTextureUnit::NyxTextureUnit() = default;
NyxTextureUnit::~NyxTextureUnit() = default;
NyxTextureUnit::NyxTextureUnit(NyxTextureUnit const&) = default;
NyxTextureUnit& NyxTextureUnit::operator=(NyxTextureUnit const&) = default;

void NyxTextureUnit::enable(std::uint32_t mode) {
    enabled_.insert(mode);
    disabled_.erase(mode);
}

void NyxTextureUnit::disable(std::uint32_t mode) {
    disabled_.insert(mode);
    enabled_.erase(mode);
}

namespace {

// Selects GL unit n if the record has another one active, and returns the
// record's unit n, grown to it.
NyxTextureUnit& selectUnit(NyxState& current, int n) {
    if (current.getActiveTextureUnit() != n) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(n));
        current.setActiveTextureUnit(n);
    }
    return *current.getTextureUnit(n);
}

void switchOn(std::set<std::uint32_t> const& modes, NyxTextureUnit& c) {
    for (std::uint32_t mode : modes)
        if (!c.isEnabled(mode)) {
            glEnable(mode);
            c.enable(mode);
        }
}

void switchOff(std::uint32_t mode, NyxTextureUnit& c) {
    if (!c.isEnabled(mode)) return;
    glDisable(mode);
    c.disable(mode);
}

}  // namespace

void NyxTextureUnit::apply(NyxState& current, int n) const {
    NyxTextureUnit& c = selectUnit(current, n);
    switchOn(enabled_, c);
    for (std::uint32_t mode : disabled_)
        if (!c.isDisabled(mode)) switchOff(mode, c);
    if (texture_) texture_->apply(c);
    if (environment_) environment_->apply(c);
    if (generator_) generator_->apply(c);
}

void NyxTextureUnit::restore(NyxState& current, int n) const {
    NyxTextureUnit& c = selectUnit(current, n);
    switchOn(enabled_, c);
    // Gathered first: switching off changes c's sets.
    std::vector<std::uint32_t> off;
    for (std::uint32_t mode : c.enabled_)
        if (!isEnabled(mode)) off.push_back(mode);
    for (std::uint32_t mode : disabled_)
        if (!c.isDisabled(mode)) off.push_back(mode);
    for (std::uint32_t mode : off) switchOff(mode, c);
    if (texture_)
        texture_->apply(c);
    else
        c.texture_ = nullptr;
    if (environment_)
        environment_->apply(c);
    else
        c.environment_ = nullptr;
    if (generator_)
        generator_->apply(c);
    else
        c.generator_ = nullptr;
}
