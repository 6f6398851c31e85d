#pragma once
// A render state: GL capabilities to switch on and off and the attributes to
// apply, keyed by their full type code. A state names only what it changes;
// whatever it does not name stays as it is when the state is applied.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "KbxRef.h"
#include "NyxObject.h"
#include "NyxStateAttribute.h"
#include "NyxTextureUnit.h"

#include "NyxColor.h"

class NyxObjectIO;
class NyxTexture;
class NyxTextureManager;

namespace Nyx {
// Whether reflections read from model files are set up; the simulator sets
// it from its options when a flight starts.
extern bool use_env_map;
}  // namespace Nyx

class NyxState : public NyxObject {
public:
    static constexpr std::uint32_t Type() { return 0x9; }
    // GL names texture units GL_TEXTURE0 to GL_TEXTURE31.
    static constexpr int max_units = 32;

    NyxState() { type_ = Type(); }

    // A capability is in at most one of the two sets.
    void enable(std::uint32_t cap);
    void disable(std::uint32_t cap);
    bool isEnabled(std::uint32_t cap) const { return enabled_.count(cap) != 0; }
    bool isDisabled(std::uint32_t cap) const { return disabled_.count(cap) != 0; }
    std::set<std::uint32_t> const& getEnabled() const { return enabled_; }
    std::set<std::uint32_t> const& getDisabled() const { return disabled_; }

    // Stores the attribute under its own type code, replacing the one there.
    void addAttribute(NyxStateAttribute const* attribute);
    // The attribute stored under code, or null.
    NyxStateAttribute* getAttribute(std::uint32_t code) const;
    std::map<std::uint32_t, KbxRef<NyxStateAttribute>> const& getAttributes() const { return attributes_; }

    // Each makes a new attribute (one shared with other states is never
    // changed in place). face GL_FRONT, GL_BACK or GL_FRONT_AND_BACK sets
    // that face alone; any other face leaves the new attribute's defaults.
    void setNewColor(NyxColor4f const& color);
    void setNewAmbient(std::uint32_t face, NyxColor4f const& color);
    void setNewDiffuse(std::uint32_t face, NyxColor4f const& color);
    void setNewShininess(std::uint32_t face, float shininess);

    // Grows the unit list with empty units up to index, then returns it.
    NyxTextureUnit* getTextureUnit(int index);
    std::vector<NyxTextureUnit> const& getTextureUnits() const { return units_; }
    void enableTexture(std::uint32_t target, int unit) { getTextureUnit(unit)->enable(target); }
    void disableTexture(std::uint32_t target, int unit) { getTextureUnit(unit)->disable(target); }
    void setTexture(NyxTexture* texture, int unit);
    // The unit left selected in GL after the state is applied.
    int getActiveTextureUnit() const { return active_unit_; }
    void setActiveTextureUnit(int unit) { active_unit_ = unit; }

    // amount percent of a cube-map reflection on the unit (through texture
    // unit 1, whatever unit is named); 0 takes the reflection off the unit.
    // The cube-map texture itself is set separately.
    void setReflection(int amount, int unit);
    // No reflection; the unit's environment and generation are released.
    void eraseReflection(int unit);
    void setBumpMapping(float, int) {}

    std::int16_t getReflectionAmount() const { return reflection_amount_; }
    std::uint16_t getReflectionUnit() const { return reflection_unit_; }

    // The state record: capability sets in ascending order, attributes as
    // object records in ascending type code, texture units, and from version
    // 2.5 on the reflection fields. Always true.
    bool save(NyxObjectIO& stream) const override;
    using NyxObject::load;
    // Reads a record into a fresh state. False, with a log line, for a cut
    // record, a count the file cannot hold, an attribute reference that
    // names no attribute read before or a unit that fails to load; the
    // state keeps what was read.
    bool load(NyxObjectIO& stream, NyxTextureManager* manager, char const* texture_dir);

private:
    // The render context keeps its record of GL in a state.
    friend class NyxContext;

    std::set<std::uint32_t> enabled_;
    std::set<std::uint32_t> disabled_;
    std::map<std::uint32_t, KbxRef<NyxStateAttribute>> attributes_;
    std::vector<NyxTextureUnit> units_;
    int active_unit_ = 0;
    // A percentage, -1 for none, and the texture unit that carries it.
    std::int16_t reflection_amount_ = -1;
    std::uint16_t reflection_unit_ = 0;
};
