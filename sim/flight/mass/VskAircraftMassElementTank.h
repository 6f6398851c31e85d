#pragma once
// What the fuel and the water ballast tanks have in common: a capacity, the
// level loaded at start, the span the tank fills in the wing (for its own
// inertia) and whether it is a pair of tanks, one in each wing. The tank
// reads these keys of its block itself and hands every other line to the
// kind of tank.

#include "mass/VskAircraftMassElement.h"

class VskAircraftMassElementTank : public VskAircraftMassElement {
public:
    // Reads the block through its closing brace, then loads the default
    // level; false when the block is malformed or unfinished.
    bool readConfig(KbxCfgFile& cfg, MD5& digest) final;
    // Limited to 0..capacity_.
    void setMass(double kg) override;

    double capacity_;       // kg
    double default_level_;  // kg at load
    double y_tankinner_;    // m
    double y_tankouter_;    // m
    double flow_;           // kg/s that left the tank in the last step
    bool mirror_;           // a pair of tanks, one in each wing

protected:
    explicit VskAircraftMassElementTank(double default_level);

    // A line that is none of the shared keys; false refuses the block.
    virtual bool readKey(KbxCfgFile& cfg, char* line, MD5& digest) = 0;
    // At the closing brace, once the default level is loaded.
    virtual void completeBlock() = 0;
    // Says why a block is refused; each kind of tank has its own channel.
    virtual void refuse(char const* why) const = 0;

    // Own inertia of the tank at its current mass.
    void updateInertia();
    // At the end of the block: the default level, at most the capacity; a
    // mirrored pair has its centre on the aircraft's middle plane.
    void loadDefaultLevel();
};
