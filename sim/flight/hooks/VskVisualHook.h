#pragma once
// The aircraft's side of an exterior or cockpit model: what its time step
// and graphics update ask of it. Every operation does nothing by default, so
// an aircraft without models (headless) needs none.

#include <string>

#include "AmxPoint.h"
#include "AmxVector.h"
#include "VskColor4f.h"

class VskAircraft;

class VskVisualHook {
public:
    virtual ~VskVisualHook();

    // The model root is hidden (not drawn, not updated).
    virtual bool isHidden() const { return false; }
    // Starts closing the canopy and sets its control nodes closed.
    virtual void closeCanopy() {}
    // Hides the model node of that name, if there is one.
    virtual void hidePart(std::string const& /*name*/) {}
    // Shows or hides the aircraft's shadow (exterior model).
    virtual void setShadowEnabled(bool /*enabled*/) {}
    // Switches the shadow by height and follows the sun (exterior model).
    virtual void updateShadow(bool /*on*/, AmxVector3d const& /*sun_dir*/) {}
    // Paints the registration and competition number into the textures.
    virtual void setRegistrationTex(std::string const& /*text*/, VskColor4f const& /*colour*/, int /*size*/) {}
    virtual void setCompTex(std::string const& /*text*/, VskColor4f const& /*colour*/, int /*size*/) {}
    // Starts the gear moving down (extend) or up: its state, position 0 and
    // every gear animation set to the end it moves from.
    virtual void startGearMotion(bool /*extend*/) {}
    // The same for the canopy (open: from closed) and a retractable engine
    // (extend: from retracted).
    virtual void startCanopyMotion(bool /*open*/) {}
    virtual void startEngineMotion(bool /*extend*/) {}
    // Control surfaces, gear and the like from the aircraft's controls.
    virtual void updateControls(VskAircraft const& /*aircraft*/) {}
    // Wing-tip deflection for the wing-flex nodes.
    virtual void setWingFlex(double /*value*/) {}
    // Places the model relative to the centre of gravity.
    virtual void updateCG(AmxPoint3d const& /*cg*/) {}
    virtual void updateAnimations(double /*dt*/) {}
};
