/*
 * Hands physics steps and frame updates on to the children that are instruments, and keeps the
 * dock list. The aircraft reaches the panel through its hook: a step goes from the link to the
 * panel and on to the instruments. A dock change ends in rebuildDock, so an override there finds
 * the list already up to date.
 */
#include "VskInstrumentPanel.h"

#include "VskAircraft.h"
#include "VskInstrument.h"

VskInstrumentPanel::VskInstrumentPanel(NyxScene* scene) : NyxTransform(scene) { name_ = "Instrument panel"; }

VskInstrumentPanel::~VskInstrumentPanel() = default;

void VskInstrumentPanel::eomIter(double dt, VskAircraft const& aircraft) {
    // A copy: a hook may change the children.
    auto const children = children_;
    for (auto const& child : children)
        if (auto* instrument = dynamic_cast<VskInstrument*>(child.get())) instrument->eomIter(dt, aircraft);
}

void VskInstrumentPanel::updateGfx(double dt, VskFlightView const& view) {
    auto const children = children_;
    for (auto const& child : children)
        if (auto* instrument = dynamic_cast<VskInstrument*>(child.get())) instrument->updateGfx(dt, view);
}

void VskInstrumentPanel::addDock(VskInstrument* instrument) {
    dock_list_.emplace_back(instrument);
    rebuildDock();
}

void VskInstrumentPanel::delDock(VskInstrument* instrument) {
    dock_list_.remove_if([instrument](KbxRef<VskInstrument> const& r) { return r.get() == instrument; });
    rebuildDock();
}

VskPanelLink::~VskPanelLink() = default;

void VskPanelLink::eomIter(double dt, VskAircraft const& aircraft) {
    if (panel_) panel_->eomIter(dt, aircraft);
}

VskInstrumentPanel* VskPanelLink::panelOf(VskAircraft const* aircraft) {
    // A null aircraft, an empty hook and a hook of another kind all end in null, as dynamic_cast
    // passes null through.
    auto* link = aircraft ? dynamic_cast<VskPanelLink*>(aircraft->panel_) : nullptr;
    return link ? link->panel_.get() : nullptr;
}
