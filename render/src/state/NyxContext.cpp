/*
 * Mirrors GL's fixed-function state in record_, so that capabilities, attributes and texture units
 * already in place cost few or no GL calls. apply() lays a state over the current one, while
 * restore() also undoes what the saved state does not mention. pushState() copies nothing: from
 * then on the touch methods log the old value of an item before its first change, and popState()
 * puts just those items back. A change to record_ must therefore be preceded by its touch call.
 * Vertex arrays are tracked apart, with stacks of their own.
 */
#include "NyxContext.h"

#include <GL/gl.h>

#include <algorithm>

#include "KbxLogger.h"
#include "NyxTexture.h"
#include "NyxTextureEnv.h"

// Not owned: the first context built takes the place, makeCurrent() replaces it, and the
// destructor clears it if it still points there.
NyxContext* NyxContext::current_ = nullptr;

namespace {

// Arrays are compared by data pointer, so two array objects over the same data cost no second GL
// call. Passing from no array to one also enables the client state, which is otherwise known to be
// on.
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

// GL keeps the texture coordinate switch per client unit, so the unit has to be selected first.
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

// Changes the pointer alone; GL's own current context is not touched.
NyxContext* NyxContext::makeCurrent() {
    current_ = this;
    return this;
}

// Capabilities in neither list keep their present setting.
void NyxContext::applyCapabilities(NyxState const& state) {
    for (std::uint32_t cap : state.enabled_) enable(cap);
    for (std::uint32_t cap : state.disabled_) disable(cap);
}

void NyxContext::apply(NyxState& state) {
    applyCapabilities(state);
    for (auto const& [code, attribute] : state.attributes_) {
        if (!attribute) continue;
        KbxRef<NyxStateAttribute>& recorded = record_.attributes_[code];
        // A shared default stands for each of the fresh ones it replaced:
        // met again, it is applied again as a fresh one would be.
        if (recorded.get() != attribute.get() || attribute->isDirty() || isDefault(attribute.get())) {
            // The record is changed last, because touchAttribute() logs what it still holds.
            attribute->apply();
            touchAttribute(code);
            recorded = attribute;
        }
    }
    for (size_t i = 0; i < state.units_.size(); ++i) {
        // Logged before the unit is applied, since that call is handed the record to work on.
        touchUnit(i);
        state.units_[i].apply(record_, static_cast<int>(i));
    }
    // Applying units may have moved the active unit, so it is set last.
    setActiveTextureUnit(state.active_unit_);
}

void NyxContext::restore(NyxState& saved) {
    // Collected first because disable() changes the very set being walked.
    std::vector<std::uint32_t> off;
    for (std::uint32_t cap : record_.enabled_)
        if (!saved.isEnabled(cap)) off.push_back(cap);
    for (std::uint32_t cap : off) disable(cap);
    applyCapabilities(saved);

    for (auto const& [code, recorded] : record_.attributes_) {
        if (!recorded) continue;
        // Attributes set since but absent from the saved state go back to a default of their type.
        // The default is entered in the saved state itself, which the next loop then applies.
        KbxRef<NyxStateAttribute>& mine = saved.attributes_[code];
        if (!mine) mine = defaultLike(*recorded);
    }
    for (auto const& [code, attribute] : saved.attributes_) {
        if (!attribute) continue;
        KbxRef<NyxStateAttribute>& recorded = record_.attributes_[code];
        if (recorded.get() != attribute.get() || isDefault(attribute.get())) {
            attribute->apply();
            touchAttribute(code);
            recorded = attribute;
        }
    }

    size_t const keep = saved.units_.size();
    // Units the saved state does not have are switched off in GL while the record still tells what
    // is on in them.
    for (size_t i = keep; i < record_.units_.size(); ++i) disableTextureUnit(static_cast<int>(i));
    // The resize below drops the extra units, so old contents are logged before it.
    for (size_t i = 0; i < record_.units_.size(); ++i) touchUnit(i);
    record_.units_.resize(keep);
    for (size_t i = 0; i < keep; ++i) saved.units_[i].restore(record_, static_cast<int>(i));
    setActiveTextureUnit(saved.active_unit_);
}

// A level is just the lengths of the three logs, the unit count and the active unit. Entries
// beyond those lengths belong to this level: with 5 capability entries at the push, its own start
// at index 5.
void NyxContext::pushState() {
    levels_.push_back(
        {cap_log_.size(), attribute_log_.size(), unit_log_.size(), record_.units_.size(), record_.active_unit_});
}

void NyxContext::popState() {
    if (levels_.empty()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxContext: popState without a pushed state (ignored)");
        return;
    }
    popLevel();
}

namespace {

// Whether one of entries [from, to) is the item's.
template <class Log, class Key>
bool logged(Log const& log, size_t from, size_t to, Key key) {
    for (size_t i = from; i < to; ++i)
        if (log[i].*key == log[to].*key) return true;
    return false;
}

// Drops the entries from `from` on that the level below, [below, from),
// already has; the others stay as its own.
template <class Log, class Key>
void keepForBelow(Log& log, size_t below, size_t from, Key key) {
    // The older entry wins because it holds the value at the older push. If the level below has
    // logged A and this one A and B, then A is dropped and B moves up into its place.
    size_t out = from;
    for (size_t i = from; i < log.size(); ++i) {
        bool had = false;
        for (size_t j = below; j < from && !had; ++j) had = log[j].*key == log[i].*key;
        if (had) continue;
        if (out != i) log[out] = std::move(log[i]);
        ++out;
    }
    log.erase(log.begin() + static_cast<std::ptrdiff_t>(out), log.end());
}

}  // namespace

// As restore() with the record as it was at the push: only what changed
// since can differ, and each step is restore()'s on those entries, in its
// order (capabilities off, then on; attributes by type code; units).
void NyxContext::popLevel() {
    // Copied, because the entry is removed from the stack at once.
    Level const level = levels_.back();
    levels_.pop_back();
    // From here on the entries count as the level below's: changes made
    // while restoring find them and add none.
    std::sort(cap_log_.begin() + static_cast<std::ptrdiff_t>(level.caps), cap_log_.end(),
              [](CapEntry const& a, CapEntry const& b) { return a.cap < b.cap; });
    // Entries whose capability is already back at its old setting cost no GL call.
    for (size_t i = level.caps; i < cap_log_.size(); ++i)
        if (!cap_log_[i].enabled && record_.isEnabled(cap_log_[i].cap)) disable(cap_log_[i].cap);
    for (size_t i = level.caps; i < cap_log_.size(); ++i)
        if (cap_log_[i].enabled && !record_.isEnabled(cap_log_[i].cap)) enable(cap_log_[i].cap);

    std::sort(attribute_log_.begin() + static_cast<std::ptrdiff_t>(level.attributes), attribute_log_.end(),
              [](AttributeEntry const& a, AttributeEntry const& b) { return a.code < b.code; });
    for (size_t i = level.attributes; i < attribute_log_.size(); ++i) {
        AttributeEntry const& e = attribute_log_[i];
        auto const found = record_.attributes_.find(e.code);
        if (found == record_.attributes_.end() || !found->second) continue;
        KbxRef<NyxStateAttribute>& recorded = found->second;
        // A null entry means that the attribute was not recorded at the push, so the default of
        // its type takes its place.
        NyxStateAttribute* const target = e.attribute ? e.attribute.get() : defaultLike(*recorded);
        // A shared default is applied again even when it is the one recorded, as in restore().
        if (recorded.get() != target || isDefault(target)) {
            target->apply();
            recorded = target;
        }
    }

    // Units added since the push go off and out: pushed with 1 unit and now at 3, units 1 and 2
    // are disabled. The resize also brings back places that disableTexturing() removed, to be
    // filled from the log below.
    size_t const keep = level.unit_count;
    for (size_t i = keep; i < record_.units_.size(); ++i) disableTextureUnit(static_cast<int>(i));
    record_.units_.resize(keep);
    for (size_t i = 0; i < keep; ++i) {
        size_t k = level.units;
        while (k < unit_log_.size() && unit_log_[k].index != static_cast<int>(i)) ++k;
        if (k == unit_log_.size()) {
            NyxTextureUnit::restoreUnchanged(record_, static_cast<int>(i));
            continue;
        }
        // Out of the log while it restores: an upload on the way may log
        // another unit and move the log.
        NyxTextureUnit saved = std::move(unit_log_[k].unit);
        saved.restore(record_, static_cast<int>(i));
        unit_log_[k].unit = std::move(saved);
    }
    // Last, because the unit steps above select other units; the level keeps this number itself,
    // so changes of it are not logged.
    setActiveTextureUnit(level.active_unit);

    // With no push left nothing can ask for the old values, so the references held by the logs are
    // let go.
    if (levels_.empty()) {
        cap_log_.clear();
        attribute_log_.clear();
        unit_log_.clear();
        return;
    }
    // An outer push still needs the old values of what this level was first to change, so those
    // entries pass down to it.
    Level const& below = levels_.back();
    keepForBelow(cap_log_, below.caps, level.caps, &CapEntry::cap);
    keepForBelow(attribute_log_, below.attributes, level.attributes, &AttributeEntry::code);
    keepForBelow(unit_log_, below.units, level.units, &UnitEntry::index);
}

// Must run before the record changes, as it logs the present setting. An entry already made since
// the last push wins, so enabling, disabling and enabling again leaves one entry with the first
// value.
void NyxContext::touchCap(std::uint32_t cap) {
    if (levels_.empty()) return;
    cap_log_.push_back({cap, record_.isEnabled(cap)});
    if (logged(cap_log_, levels_.back().caps, cap_log_.size() - 1, &CapEntry::cap)) cap_log_.pop_back();
}

void NyxContext::touchAttribute(std::uint32_t code) {
    if (levels_.empty()) return;
    for (size_t i = levels_.back().attributes; i < attribute_log_.size(); ++i)
        if (attribute_log_[i].code == code) return;
    auto const found = record_.attributes_.find(code);
    // Null stands for an attribute not in the record; popLevel() turns it into a default.
    attribute_log_.push_back({code, found == record_.attributes_.end() ? nullptr : found->second});
}

void NyxContext::touchUnit(size_t index) {
    if (levels_.empty()) return;
    Level const& top = levels_.back();
    // Units beyond the push are dropped by the pop; one gone since it was
    // logged when it went.
    if (index >= top.unit_count || index >= record_.units_.size()) return;
    int const n = static_cast<int>(index);
    for (size_t i = top.units; i < unit_log_.size(); ++i)
        if (unit_log_[i].index == n) return;
    // A copy of the whole unit, so later changes to the record do not reach the logged one.
    unit_log_.push_back({n, record_.units_[index]});
}

// One default per dynamic type, made on first need and kept in defaults_, which owns it. Since the
// same object is handed out each time, callers use isDefault() to apply it even when it is already
// recorded.
NyxStateAttribute* NyxContext::defaultLike(NyxStateAttribute const& attribute) {
    std::type_info const& type = typeid(attribute);
    for (auto const& [t, a] : defaults_)
        if (*t == type) return a.get();
    defaults_.emplace_back(&type, attribute.cloneType());
    return defaults_.back().second.get();
}

bool NyxContext::isDefault(NyxStateAttribute const* attribute) const {
    for (auto const& [t, a] : defaults_)
        if (a.get() == attribute) return true;
    return false;
}

void NyxContext::enable(std::uint32_t cap) {
    if (record_.isEnabled(cap)) return;
    // Has to come before record_.enable(), or the new setting would be logged as the old one.
    touchCap(cap);
    glEnable(cap);
    record_.enable(cap);
}

void NyxContext::disable(std::uint32_t cap) {
    if (!record_.isEnabled(cap)) return;
    touchCap(cap);
    glDisable(cap);
    record_.disable(cap);
}

// Applies without comparing with the record: setColor() passes the same object each time with
// another value, which a comparison of pointers would miss. Null is ignored.
void NyxContext::applyAttribute(NyxStateAttribute* attribute) {
    if (!attribute) return;
    attribute->apply();
    touchAttribute(attribute->getType());
    record_.attributes_[attribute->getType()] = attribute;
}

void NyxContext::setColor(NyxColor4f const& color) {
    color_->color_ = color;
    applyAttribute(color_.get());
}

// Not logged for popState(), since each level stores the active unit itself.
void NyxContext::setActiveTextureUnit(int unit) {
    if (record_.active_unit_ == unit) return;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    record_.active_unit_ = unit;
}

// Changes the record alone and makes no GL call; a negative unit is ignored.
void NyxContext::setUnitTexture(int unit, NyxTexture* texture) {
    if (unit < 0) return;
    touchUnit(static_cast<size_t>(unit));
    record_.getTextureUnit(unit)->texture_ = texture;
}

void NyxContext::enableTexture(std::uint32_t target, int unit) {
    // glEnable for a texture target acts on the active unit, so the unit is selected even when the
    // target turns out to be on already.
    setActiveTextureUnit(unit);
    if (unit >= 0) touchUnit(static_cast<size_t>(unit));
    NyxTextureUnit& c = *record_.getTextureUnit(unit);
    if (c.isEnabled(target)) return;
    glEnable(target);
    c.enable(target);
}

void NyxContext::disableTexture(std::uint32_t target, int unit) {
    setActiveTextureUnit(unit);
    if (unit >= 0) touchUnit(static_cast<size_t>(unit));
    NyxTextureUnit& c = *record_.getTextureUnit(unit);
    if (!c.isEnabled(target)) return;
    glDisable(target);
    c.disable(target);
}

// Works on GL alone and leaves the record as it is: callers drop the unit from the record
// afterwards. The environment mode goes back to GL_MODULATE, GL's default, so that the unit starts
// plain when it is next used.
void NyxContext::disableTextureUnit(int unit) {
    NyxTextureUnit const& c = *record_.getTextureUnit(unit);
    setActiveTextureUnit(unit);
    for (std::uint32_t target : c.getEnabled()) glDisable(target);
    if (c.environment_ && c.environment_->mode_ != GL_MODULATE)
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void NyxContext::disableTexturing() {
    for (size_t i = 0; i < record_.units_.size(); ++i) {
        disableTextureUnit(static_cast<int>(i));
        // Still in time after the GL calls, since the record keeps the unit until the clear()
        // below.
        touchUnit(i);
    }
    record_.units_.clear();
    for (size_t i = 0; i < texcoords_.size(); ++i) texCoordArrayOff(i);
    // Back to one empty slot, as after construction.
    texcoords_.assign(1, nullptr);
}

void NyxContext::applyVertexArray(KbxRef<NyxVertexArray> const& array) { bindArray(vertex_, array, GL_VERTEX_ARRAY); }

void NyxContext::applyNormalArray(KbxRef<NyxNormalArray> const& array) { bindArray(normal_, array, GL_NORMAL_ARRAY); }

void NyxContext::applyColorArray(KbxRef<NyxColorArray> const& array) { bindArray(color_array_, array, GL_COLOR_ARRAY); }

void NyxContext::applyTexCoordArrays(std::vector<KbxRef<NyxTexCoordArray>> const& arrays) {
    // Units beyond the new list are switched off before the resize forgets them: going from 3
    // arrays to 1 turns off units 1 and 2.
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
            // Acts on the selected client unit, which this branch leaves to apply(unit) just
            // before.
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        bound = array;
    }
}

void NyxContext::disableTexCoordArray(int unit) {
    if (unit < 0 || static_cast<size_t>(unit) >= texcoords_.size()) return;
    texCoordArrayOff(static_cast<size_t>(unit));
    // The last slot is removed, one in the middle becomes null so that later units keep their
    // index: of three, dropping unit 2 leaves two slots, dropping unit 1 leaves three.
    if (static_cast<size_t>(unit) + 1 == texcoords_.size())
        texcoords_.pop_back();
    else
        texcoords_[static_cast<size_t>(unit)] = nullptr;
}

// Saves references to the bound arrays, not their data, and makes no GL call.
void NyxContext::pushVertexState() {
    vertex_stack_.push_back(vertex_);
    normal_stack_.push_back(normal_);
    color_stack_.push_back(color_array_);
    texcoord_stack_.push_back(texcoords_);
}

// Rebinding goes through the apply methods, so arrays that have not changed since the push are not
// sent again. Without a matching push the stacks are empty and nothing happens.
void NyxContext::popVertexState() {
    popTop(vertex_stack_, [this](auto const& top) { applyVertexArray(top); });
    popTop(normal_stack_, [this](auto const& top) { applyNormalArray(top); });
    popTop(color_stack_, [this](auto const& top) { applyColorArray(top); });
    popTop(texcoord_stack_, [this](auto const& top) { applyTexCoordArrays(top); });
}

// The shortest bound array decides, so that a draw reads past the end of none: 100 vertices and
// normals with 80 texture coordinates give 80. Without a vertex array the count is 0.
int NyxContext::drawableCount() const {
    if (!vertex_) return 0;
    int n = vertex_->getSize();
    if (normal_) n = std::min(n, normal_->getSize());
    if (color_array_) n = std::min(n, color_array_->getSize());
    for (auto const& t : texcoords_)
        if (t) n = std::min(n, t->getSize());
    return n;
}
