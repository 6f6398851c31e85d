#pragma once
// What one fixed-function texture unit is to look like: targets and
// coordinate-generation switches to turn on or off, and the texture,
// environment and generator to use. A state holds one per unit; the render
// context's record holds one per GL unit, and applying compares the two so
// that GL hears only of differences.

#include <cstdint>
#include <set>

#include "KbxRef.h"

class NyxObjectIO;
class NyxState;
class NyxTexture;
class NyxTextureEnv;
class NyxTextureGen;
class NyxTextureManager;

class NyxTextureUnit {
public:
    NyxTextureUnit();
    ~NyxTextureUnit();
    // Copies share the texture, environment and generator.
    NyxTextureUnit(NyxTextureUnit const&);
    NyxTextureUnit& operator=(NyxTextureUnit const&);
    NyxTextureUnit(NyxTextureUnit&&) noexcept;
    NyxTextureUnit& operator=(NyxTextureUnit&&) noexcept;

    // A mode is in at most one of the two sets.
    void enable(std::uint32_t mode);
    void disable(std::uint32_t mode);
    bool isEnabled(std::uint32_t mode) const { return enabled_.count(mode) != 0; }
    bool isDisabled(std::uint32_t mode) const { return disabled_.count(mode) != 0; }
    std::set<std::uint32_t> const& getEnabled() const { return enabled_; }
    std::set<std::uint32_t> const& getDisabled() const { return disabled_; }

    // Makes GL unit n look like this unit as far as it says anything,
    // against the record's unit n (the record grows to hold it).
    void apply(NyxState& current, int n) const;
    // As apply, and also switches off what this unit does not switch on and
    // forgets the references it does not have.
    void restore(NyxState& current, int n) const;
    // restore() by an equal copy of the record's own unit n, without the
    // copy: the unit is selected and its texture, environment and
    // generator applied again (eye planes follow the current matrix).
    static void restoreUnchanged(NyxState& current, int n);

    // The unit record: mode sets, then texture, environment and generator
    // as object records. Always true.
    bool save(NyxObjectIO& stream) const;
    // Reads a unit record. Texture names are cut to their file name and
    // looked up under texture_dir, shared through the manager's name table.
    // False, with a log line, for a cut record, a count beyond the file or
    // an environment or generator that fails to load.
    bool load(NyxObjectIO& stream, NyxTextureManager* manager, char const* texture_dir);

    KbxRef<NyxTexture> texture_;
    KbxRef<NyxTextureEnv> environment_;
    KbxRef<NyxTextureGen> generator_;

private:
    // The texture's header and, for a 2-D texture, its record.
    bool loadTexture(NyxObjectIO& stream, NyxTextureManager* manager, char const* texture_dir);

    std::set<std::uint32_t> enabled_;
    std::set<std::uint32_t> disabled_;
};
