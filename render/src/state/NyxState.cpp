#include "NyxState.h"

#include <cstdio>

#include <GL/gl.h>

#include "KbxLogger.h"
#include "NyxColorAttribute.h"
#include "NyxMaterialAttribute.h"
#include "NyxObjectIO.h"
#include "NyxShininess.h"
#include "NyxTexture.h"

void NyxState::enable(std::uint32_t cap) {
    enabled_.insert(cap);
    disabled_.erase(cap);
}

void NyxState::disable(std::uint32_t cap) {
    disabled_.insert(cap);
    enabled_.erase(cap);
}

void NyxState::addAttribute(NyxStateAttribute const* attribute) {
    if (attribute) attributes_[attribute->getType()] = attribute;
}

NyxStateAttribute* NyxState::getAttribute(std::uint32_t code) const {
    auto const it = attributes_.find(code);
    return it == attributes_.end() ? nullptr : it->second.get();
}

void NyxState::setNewColor(NyxColor4f const& color) { addAttribute(new NyxColorAttribute(color)); }

namespace {

// One face alone, or both; the defaults for any other face.
template <class A, class V>
KbxRef<A> forFace(std::uint32_t face, V const& value) {
    KbxRef<A> a = new A;
    if (face == GL_FRONT) {
        a->faces_ = NyxMaterialAttribute::front_face;
        a->front_ = value;
    } else if (face == GL_BACK) {
        a->faces_ = NyxMaterialAttribute::back_face;
        a->back_ = value;
    } else if (face == GL_FRONT_AND_BACK) {
        a->faces_ = NyxMaterialAttribute::both_faces;
        a->front_ = a->back_ = value;
    }
    return a;
}

}  // namespace

void NyxState::setNewAmbient(std::uint32_t face, NyxColor4f const& color) {
    addAttribute(forFace<NyxAmbient>(face, color).get());
}

void NyxState::setNewDiffuse(std::uint32_t face, NyxColor4f const& color) {
    addAttribute(forFace<NyxDiffuse>(face, color).get());
}

void NyxState::setNewShininess(std::uint32_t face, float shininess) {
    addAttribute(forFace<NyxShininess>(face, shininess).get());
}

void NyxState::setTexture(NyxTexture* texture, int unit) { getTextureUnit(unit)->texture_ = texture; }

NyxTextureUnit* NyxState::getTextureUnit(int index) {
    if (index < 0) return nullptr;
    if (units_.size() <= static_cast<size_t>(index)) units_.resize(static_cast<size_t>(index) + 1);
    return &units_[static_cast<size_t>(index)];
}

bool NyxState::save(NyxObjectIO& stream) const {
    for (auto const* caps : {&enabled_, &disabled_}) {
        stream.write(static_cast<std::uint32_t>(caps->size()));
        for (std::uint32_t cap : *caps) stream.write(cap);
    }
    stream.write(static_cast<std::uint32_t>(attributes_.size()));
    for (auto const& [code, attribute] : attributes_) stream.writeObject(attribute.get());
    // Texture units are not kept yet: none to write.
    stream.write(std::uint32_t(0));
    if (stream.hasReflection()) {
        stream.write(reflection_amount_);
        stream.write(reflection_unit_);
    }
    return true;
}

namespace {

bool fail(char const* what) {
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxState: %s", what);
    return false;
}

}  // namespace

bool NyxState::load(NyxObjectIO& stream, NyxTextureManager*, char const*) {
    for (bool const on : {true, false}) {
        std::uint32_t count;
        if (!stream.read(count)) return fail("record cut short");
        if (!stream.holds(count, 4)) return fail("capability count beyond the file");
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t cap;
            if (!stream.read(cap)) return fail("record cut short");
            on ? enable(cap) : disable(cap);
        }
    }
    std::uint32_t count;
    if (!stream.read(count)) return fail("record cut short");
    if (!stream.holds(count, 8)) return fail("attribute count beyond the file");
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t code;
        std::int32_t id;
        if (!stream.readRecord(code, id)) return fail("record cut short");
        if (code == NyxObjectIO::reference_code) {
            auto* shared = dynamic_cast<NyxStateAttribute*>(stream.findObject(id));
            if (!shared) return fail("reference to an attribute not read before");
            attributes_[shared->getType()] = shared;
            continue;
        }
        KbxRef<NyxStateAttribute> attribute = NyxStateAttribute::create(code);
        if (!attribute) {
            // No length to skip by: the next bytes are read as the next record.
            std::fprintf(stderr, "Unknown attribute type: %u (ignored)\n", code);
            continue;
        }
        attributes_[code] = attribute;
        if (!attribute->load(stream)) return fail("attribute cut short");
        stream.addObject(id, attribute.get());
    }
    std::uint32_t units;
    if (!stream.read(units)) return fail("record cut short");
    if (units != 0) return fail("texture units are not read yet");
    if (stream.hasReflection() && !(stream.read(reflection_amount_) && stream.read(reflection_unit_)))
        return fail("record cut short");
    return true;
}
