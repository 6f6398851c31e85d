#include "NyxContext.h"

#include <GL/gl.h>

#include "KbxLogger.h"
#include "NyxTextureEnv.h"

NyxContext* NyxContext::current_ = nullptr;

NyxContext::NyxContext() : color_(new NyxColorAttribute) {
    if (!current_) current_ = this;
}

NyxContext::~NyxContext() {
    if (current_ == this) current_ = nullptr;
}

NyxContext* NyxContext::makeCurrent() {
    current_ = this;
    return this;
}

void NyxContext::applyCapabilities(NyxState const& state) {
    for (std::uint32_t cap : state.enabled_) enable(cap);
    for (std::uint32_t cap : state.disabled_) disable(cap);
}

void NyxContext::apply(NyxState& state) {
    applyCapabilities(state);
    for (auto const& [code, attribute] : state.attributes_) {
        if (!attribute) continue;
        KbxRef<NyxStateAttribute>& recorded = record_.attributes_[code];
        if (recorded.get() != attribute.get() || attribute->isDirty()) {
            attribute->apply();
            recorded = attribute;
        }
    }
    for (size_t i = 0; i < state.units_.size(); ++i) state.units_[i].apply(record_, static_cast<int>(i));
    setActiveTextureUnit(state.active_unit_);
}

void NyxContext::restore(NyxState& saved) {
    std::vector<std::uint32_t> off;
    for (std::uint32_t cap : record_.enabled_)
        if (!saved.isEnabled(cap)) off.push_back(cap);
    for (std::uint32_t cap : off) disable(cap);
    applyCapabilities(saved);

    for (auto const& [code, recorded] : record_.attributes_) {
        if (!recorded) continue;
        KbxRef<NyxStateAttribute>& mine = saved.attributes_[code];
        if (!mine) mine = recorded->cloneType();
    }
    for (auto const& [code, attribute] : saved.attributes_) {
        if (!attribute) continue;
        KbxRef<NyxStateAttribute>& recorded = record_.attributes_[code];
        if (recorded.get() != attribute.get()) {
            attribute->apply();
            recorded = attribute;
        }
    }

    size_t const keep = saved.units_.size();
    for (size_t i = keep; i < record_.units_.size(); ++i) disableTextureUnit(static_cast<int>(i));
    record_.units_.resize(keep);
    for (size_t i = 0; i < keep; ++i) saved.units_[i].restore(record_, static_cast<int>(i));
    setActiveTextureUnit(saved.active_unit_);
}

void NyxContext::pushState() { stack_.push_back(record_); }

void NyxContext::popState() {
    if (stack_.empty()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxContext: popState without a pushed state (ignored)");
        return;
    }
    restore(stack_.back());
    stack_.pop_back();
}

void NyxContext::enable(std::uint32_t cap) {
    if (record_.isEnabled(cap)) return;
    glEnable(cap);
    record_.enable(cap);
}

void NyxContext::disable(std::uint32_t cap) {
    if (!record_.isEnabled(cap)) return;
    glDisable(cap);
    record_.disable(cap);
}

void NyxContext::applyAttribute(NyxStateAttribute* attribute) {
    if (!attribute) return;
    attribute->apply();
    record_.attributes_[attribute->getType()] = attribute;
}

void NyxContext::setColor(NyxColor4f const& color) {
    color_->color_ = color;
    applyAttribute(color_.get());
}

void NyxContext::setActiveTextureUnit(int unit) {
    if (record_.active_unit_ == unit) return;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    record_.active_unit_ = unit;
}

void NyxContext::enableTexture(std::uint32_t target, int unit) {
    setActiveTextureUnit(unit);
    NyxTextureUnit& c = *record_.getTextureUnit(unit);
    if (c.isEnabled(target)) return;
    glEnable(target);
    c.enable(target);
}

void NyxContext::disableTexture(std::uint32_t target, int unit) {
    setActiveTextureUnit(unit);
    NyxTextureUnit& c = *record_.getTextureUnit(unit);
    if (!c.isEnabled(target)) return;
    glDisable(target);
    c.disable(target);
}

void NyxContext::disableTextureUnit(int unit) {
    NyxTextureUnit const& c = *record_.getTextureUnit(unit);
    setActiveTextureUnit(unit);
    for (std::uint32_t target : c.getEnabled()) glDisable(target);
    if (c.environment_ && c.environment_->mode_ != GL_MODULATE)
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void NyxContext::disableTexturing() {
    for (size_t i = 0; i < record_.units_.size(); ++i) disableTextureUnit(static_cast<int>(i));
    record_.units_.clear();
}
