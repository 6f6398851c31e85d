#pragma once
// An aircraft's instrument panel: a transform whose direct children are
// the instruments that get the per-step and per-frame updates, in child
// order, and the list of the instruments shown in the dock. Instruments
// hung under nodes of the aircraft model are not its children and get
// neither update.

#include <list>

#include "KbxRef.h"
#include "NyxTransform.h"
#include "hooks/VskPanelHook.h"

class VskAircraft;
class VskFlightView;
class VskInstrument;

class VskInstrumentPanel : public NyxTransform {
public:
    explicit VskInstrumentPanel(NyxScene* scene);
    ~VskInstrumentPanel() override;

    // eomIter or updateGfx of every direct child that is an instrument.
    void eomIter(double dt, VskAircraft const& aircraft);
    void updateGfx(double dt, VskFlightView const& view);

    // Appends to the dock list (no duplicate check) / removes every entry
    // of the instrument; each lays the dock out anew.
    virtual void addDock(VskInstrument* instrument);
    virtual void delDock(VskInstrument* instrument);
    // Lays out the dock copies; the dock itself draws them.
    virtual void rebuildDock() {}
    // The docked instrument under the pointer (window pixels, y down, in a
    // window of width x height) and the node of it that was hit; false
    // when the dock takes no click there.
    virtual bool clickDock(int /*width*/, int /*height*/, int /*x*/, int /*y*/, VskInstrument*& /*instrument*/,
                           NyxNode*& /*node*/) {
        return false;
    }

    std::list<KbxRef<VskInstrument>> dock_list_;
};

// The aircraft's hold on its panel: the aircraft deletes its hook, while
// the panel node is shared by reference with the model that shows it.
class VskPanelLink : public VskPanelHook {
public:
    explicit VskPanelLink(VskInstrumentPanel* panel) : panel_(panel) {}
    ~VskPanelLink() override;

    void eomIter(double dt, VskAircraft const& aircraft) override;

    // The panel of an aircraft whose hook is a link; null otherwise.
    static VskInstrumentPanel* panelOf(VskAircraft const* aircraft);

    KbxRef<VskInstrumentPanel> panel_;
};
