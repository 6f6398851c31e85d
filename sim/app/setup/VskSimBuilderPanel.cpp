/*
 * Creates an aircraft's instrument panel and loads it from its panel file. createPanel makes an
 * empty panel inside a link, and initializePanel fills that same link, so it comes second and
 * after the cockpit model is loaded.
 */
#include "setup/VskSimBuilder.h"

#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskFlightContext.h"
#include "VskFlightView.h"
#include "panel/VskInstrumentPanel.h"

VskPanelHook* VskSimBuilder::createPanel(VskAircraft&) { return new VskPanelLink(new VskInstrumentPanel(scene_)); }

bool VskSimBuilder::initializePanel(VskPanelHook& hook, char const* file, VskAircraft& aircraft,
                                    VskFlightContext& context) {
    auto* link = dynamic_cast<VskPanelLink*>(&hook);
    if (!link || !link->panel_) return false;
    // Null when the context is no flight view; it is set before the panel's initialize runs.
    link->panel_->flight_ = dynamic_cast<VskFlightView*>(&context);
    auto* cockpit = dynamic_cast<VskAircraftVisual*>(aircraft.int_visual_);
    if (!link->panel_->initialize(file, cockpit, VskApplication::opts_)) return false;
    // Without a cockpit model the panel is never seen, but still flown.
    if (cockpit) cockpit->setInstrumentPanel(link->panel_.get());
    return true;
}
