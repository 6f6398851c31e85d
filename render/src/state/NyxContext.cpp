#include "NyxContext.h"

#include <GL/gl.h>

#include <algorithm>

#include "KbxLogger.h"
#include "NyxTextureEnv.h"

NyxContext* NyxContext::current_ = nullptr;

namespace {

template <class A>
void bindArray(KbxRef<A>& bound, KbxRef<A> const& array, GLenum client_state) {
    if (!array) {
        glDisableClientState(client_state);
    } else if (bound) {
        if (array->getPtr() != bound->getPtr()) array->apply();
    } else {
        glEnableClientState(client_state);
        array->apply();
    }
    bound = array;
}

// Binds the top of one stack and drops it; an empty stack is skipped.
template <class T, class Bind>
void popTop(std::vector<T>& stack, Bind bind) {
    if (stack.empty()) return;
    bind(stack.back());
    stack.pop_back();
}

void texCoordArrayOff(size_t unit) {
    glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

}  // namespace

NyxContext::NyxContext() : color_(new NyxColorAttribute), texcoords_(1) {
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
    for (size_t i = 0; i < texcoords_.size(); ++i) texCoordArrayOff(i);
    texcoords_.assign(1, nullptr);
}

void NyxContext::applyVertexArray(KbxRef<NyxVertexArray> const& array) { bindArray(vertex_, array, GL_VERTEX_ARRAY); }

void NyxContext::applyNormalArray(KbxRef<NyxNormalArray> const& array) { bindArray(normal_, array, GL_NORMAL_ARRAY); }

void NyxContext::applyColorArray(KbxRef<NyxColorArray> const& array) { bindArray(color_array_, array, GL_COLOR_ARRAY); }

void NyxContext::applyTexCoordArrays(std::vector<KbxRef<NyxTexCoordArray>> const& arrays) {
    for (size_t i = arrays.size(); i < texcoords_.size(); ++i) texCoordArrayOff(i);
    texcoords_.resize(arrays.size());
    for (size_t i = 0; i < arrays.size(); ++i) {
        KbxRef<NyxTexCoordArray> const& array = arrays[i];
        KbxRef<NyxTexCoordArray>& bound = texcoords_[i];
        int const unit = static_cast<int>(i);
        if (!array) {
            texCoordArrayOff(i);
        } else if (bound) {
            if (array->getPtr() != bound->getPtr()) array->apply(unit);
        } else {
            array->apply(unit);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        bound = array;
    }
}

void NyxContext::disableTexCoordArray(int unit) {
    if (unit < 0 || static_cast<size_t>(unit) >= texcoords_.size()) return;
    texCoordArrayOff(static_cast<size_t>(unit));
    if (static_cast<size_t>(unit) + 1 == texcoords_.size())
        texcoords_.pop_back();
    else
        texcoords_[static_cast<size_t>(unit)] = nullptr;
}

void NyxContext::pushVertexState() {
    vertex_stack_.push_back(vertex_);
    normal_stack_.push_back(normal_);
    color_stack_.push_back(color_array_);
    texcoord_stack_.push_back(texcoords_);
}

void NyxContext::popVertexState() {
    popTop(vertex_stack_, [this](auto const& top) { applyVertexArray(top); });
    popTop(normal_stack_, [this](auto const& top) { applyNormalArray(top); });
    popTop(color_stack_, [this](auto const& top) { applyColorArray(top); });
    popTop(texcoord_stack_, [this](auto const& top) { applyTexCoordArrays(top); });
}

int NyxContext::drawableCount() const {
    if (!vertex_) return 0;
    int n = vertex_->getSize();
    if (normal_) n = std::min(n, normal_->getSize());
    if (color_array_) n = std::min(n, color_array_->getSize());
    for (auto const& t : texcoords_)
        if (t) n = std::min(n, t->getSize());
    return n;
}
