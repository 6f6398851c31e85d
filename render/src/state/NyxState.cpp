/*
 * Records one render state: capabilities switched on or off, attributes keyed by type, a list of
 * texture units and a reflection setting. The setters only change this record and make no GL
 * calls. save and load go through the sections in the same order. Reflection comes last in load
 * because setReflection and eraseReflection replace or clear the environment and generator that
 * the unit records have just filled.
 */
#include "NyxState.h"

#include <cstdio>

#include <GL/gl.h>

#include "KbxLogger.h"
#include "NyxColorAttribute.h"
#include "NyxMaterialAttribute.h"
#include "NyxObjectIO.h"
#include "NyxShininess.h"
#include "NyxSwitchSetIO.h"
#include "NyxTexture.h"
#include "NyxTextureEnv.h"
#include "NyxTextureGen.h"

// Consulted by load alone: when false, a stored reflection is erased from its unit instead of
// built. Direct calls to setReflection ignore it.
bool Nyx::use_env_map = true;

// enable and disable keep the two sets disjoint, so the last call for a capability wins. One that
// is in neither set has no setting in this state.
void NyxState::enable(std::uint32_t cap) {
    enabled_.insert(cap);
    disabled_.erase(cap);
}

void NyxState::disable(std::uint32_t cap) {
    disabled_.insert(cap);
    enabled_.erase(cap);
}

void NyxState::addAttribute(NyxStateAttribute const* attribute) {
    // There is one slot per type, so a second attribute of the same type replaces the first. Null
    // is ignored.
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
    // The same code serves colours and plain floats because both kinds of class expose faces_,
    // front_ and back_. A face that was not asked for keeps its constructed value.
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

// Replaces the stored attribute as a whole: after a call for GL_FRONT and then one for GL_BACK,
// only the back colour is left. The temporary reference lives until the statement ends, so the
// object is still held while addAttribute stores it.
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

void NyxState::setReflection(int amount, int unit) {
    reflection_amount_ = static_cast<std::int16_t>(amount);
    reflection_unit_ = static_cast<std::uint16_t>(unit);
    NyxTextureUnit* u = getTextureUnit(unit);
    if (!u) return;
    // An amount of 0 removes the environment and generator and puts the cube map in the unit's
    // disabled set.
    if (amount == 0) {
        u->environment_ = nullptr;
        u->generator_ = nullptr;
        u->disable(GL_TEXTURE_CUBE_MAP);
        return;
    }
    u->enable(GL_TEXTURE_CUBE_MAP);
    KbxRef<NyxTextureGen> gen = new NyxTextureGen;
    gen->setMode(GL_REFLECTION_MAP);
    u->generator_ = gen;
    // The generator sets just the mode of each coordinate; GL generates coordinates only where
    // these switches are on too.
    for (std::uint32_t mode : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) u->enable(mode);
    KbxRef<NyxTextureEnv> env = new NyxTextureEnv(GL_MODULATE);
    env->setMode(GL_COMBINE);
    // The amount is a percentage: 30 gives k = 0.7, so GL_INTERPOLATE takes 0.7 of source 0 and
    // 0.3 of source 1.
    float const k = static_cast<float>(1.0 - amount / 100.0);
    env->setColor(k, k, k, k);
    // The incoming colour weighted by k, the reflection by the amount.
    env->addParameter(GL_COMBINE_RGB, GL_INTERPOLATE);
    env->addParameter(GL_SOURCE0_RGB, GL_PREVIOUS);
    env->addParameter(GL_OPERAND0_RGB, GL_SRC_COLOR);
    env->addParameter(GL_SOURCE1_RGB, GL_TEXTURE1);
    env->addParameter(GL_OPERAND1_RGB, GL_SRC_COLOR);
    env->addParameter(GL_SOURCE2_RGB, GL_CONSTANT);
    env->addParameter(GL_OPERAND2_RGB, GL_SRC_COLOR);
    u->environment_ = env;
}

void NyxState::eraseReflection(int unit) {
    // load takes a negative amount as no reflection to build, unlike 0, which makes setReflection
    // clear the unit. The unit's switches are left as they are here.
    reflection_amount_ = -1;
    if (NyxTextureUnit* u = getTextureUnit(unit)) {
        u->environment_ = nullptr;
        u->generator_ = nullptr;
    }
}

NyxTextureUnit* NyxState::getTextureUnit(int index) {
    if (index < 0) return nullptr;
    // Asking for a unit creates it: index 2 on an empty list grows it to three units.
    if (units_.size() <= static_cast<size_t>(index)) units_.resize(static_cast<size_t>(index) + 1);
    return &units_[static_cast<size_t>(index)];
}

bool NyxState::save(NyxObjectIO& stream) const {
    writeSwitchSets(stream, enabled_, disabled_);
    stream.write(static_cast<std::uint32_t>(attributes_.size()));
    for (auto const& [code, attribute] : attributes_) stream.writeObject(attribute.get());
    stream.write(static_cast<std::uint32_t>(units_.size()));
    for (NyxTextureUnit const& unit : units_) unit.save(stream);
    // load makes the same test, so the two fields are written exactly when they will be read back.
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

// Nothing is rolled back on failure: when this returns false, the sections read so far stay in the
// state.
bool NyxState::load(NyxObjectIO& stream, NyxTextureManager* manager, char const* texture_dir) {
    if (char const* why = readSwitchSets(stream, *this, "capability count beyond the file")) return fail(why);
    std::uint32_t count;
    if (!stream.read(count)) return fail("record cut short");
    // Each attribute starts with a code and an id of 4 bytes each, so a count needing more than
    // the file holds is refused before the loop.
    if (!stream.holds(count, 8)) return fail("attribute count beyond the file");
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t code;
        std::int32_t id;
        if (!stream.readRecord(code, id)) return fail("record cut short");
        if (code == NyxObjectIO::reference_code) {
            // The cast gives null both for an unknown id and for an object of another class.
            // References point backwards only, to ids already added.
            auto* shared = dynamic_cast<NyxStateAttribute*>(stream.findObject(id));
            if (!shared) return fail("reference to an attribute not read before");
            // The key comes from the object, since code holds just the reference mark here.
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
    // The 32 bytes required per unit below are two set counts of 4 and three record headers of 8.
    std::uint32_t units;
    if (!stream.read(units)) return fail("record cut short");
    // An empty unit record is 32 bytes; a smaller bound would refuse files
    // that are whole.
    if (!stream.holds(units, 32)) return fail("texture unit count beyond the file");
    units_.resize(units);
    for (NyxTextureUnit& unit : units_)
        if (!unit.load(stream, manager, texture_dir)) return false;
    if (!stream.hasReflection()) return true;
    std::int16_t amount;
    std::uint16_t unit;
    if (!stream.read(amount) || !stream.read(unit)) return fail("record cut short");
    // A negative amount is only stored. No unit is touched, so its unit number needs no range
    // check.
    if (amount < 0) {
        reflection_amount_ = amount;
        reflection_unit_ = unit;
    } else if (unit >= max_units) {
        // Without this limit, getTextureUnit would grow the list to whatever 16-bit number the
        // file gives.
        return fail("reflection on a texture unit GL does not have");
    } else {
        if (Nyx::use_env_map)
            setReflection(amount, unit);
        else
            eraseReflection(unit);
    }
    return true;
}
