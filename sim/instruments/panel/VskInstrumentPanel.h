#pragma once
// An aircraft's instrument panel: a transform whose direct children are
// the instruments that get the per-step and per-frame updates, in child
// order, and the list of the instruments shown in the dock. Instruments
// hung under nodes of the aircraft model are not its children and get
// neither update.

#include <functional>
#include <list>
#include <string>

#include "KbxRef.h"
#include "NyxGroup.h"
#include "NyxLight.h"
#include "NyxState.h"
#include "NyxTransform.h"
#include "hooks/VskPanelHook.h"

class VskAircraft;
class VskAircraftVisual;
class VskFlightView;
class VskInstrument;
class VskOptions;

class VskInstrumentPanel : public NyxTransform {
public:
    explicit VskInstrumentPanel(NyxScene* scene);
    ~VskInstrumentPanel() override;

    // Builds the instruments of the panel file at path (models from
    // <data>/instruments). visual, when given, holds the groups a block's
    // "parent" names. False, with an error line, when the file does not
    // open or a block is incomplete or its instrument does not load; what
    // was attached before stays.
    bool initialize(char const* path, VskAircraftVisual* visual, VskOptions const& opts);

    // eomIter or updateGfx of every direct child that is an instrument.
    void eomIter(double dt, VskAircraft const& aircraft);
    void updateGfx(double dt, VskFlightView const& view);
    // refresh of every direct child that is an instrument: while the flight
    // is held, after the pilot changed something.
    void refresh(VskFlightView const& view);

    // Appends to the dock list (no duplicate check) / removes every entry
    // of the instrument; each lays the dock out anew.
    virtual void addDock(VskInstrument* instrument);
    virtual void delDock(VskInstrument* instrument);
    // Lays out the dock copies in the dock area; the dock draws them.
    virtual void rebuildDock();
    // The dock area for a window of that many pixels: dock_width_ units
    // across, as many up as the window's shape gives.
    void setWindowSize(int width, int height);
    // Draws the docked instruments over the frame, in front of it, in a
    // window of width x height pixels. Nothing docked: no GL call.
    void drawDock(int width, int height);
    // The docked instrument under the pointer (window pixels, y down, in a
    // window of width x height) and the node of it that was hit; false
    // when the dock takes no click there.
    virtual bool clickDock(int width, int height, int x, int y, VskInstrument*& instrument, NyxNode*& node);

    std::list<KbxRef<VskInstrument>> dock_list_;
    // Render state of everything in the dock, and its one light.
    KbxRef<NyxState> dock_state_;
    KbxRef<NyxLight> dock_light_;
    // The dock transforms of the docked instruments, laid out.
    KbxRef<NyxGroup> dock_group_;
    // 0 no layout, 1 a row along the bottom, 2 along the top, 3 corners.
    int dock_mode_ = 3;
    // Width of the dock area in dock units; one instrument takes one.
    double dock_width_ = 5.0;
    // The dock area (W, H) in dock units as last computed for the window.
    struct Extent {
        double width = 0.0;
        double height = 0.0;
    } dock_extent_;
    // The window size in pixels when the dock is laid out before it was
    // ever drawn; null: none known.
    std::function<void(int& width, int& height)> window_size_;
    // The flight the radio tunes; set before initialize. Null: none.
    VskFlightView* flight_ = nullptr;
    // A short message for the pilot (the HUD); null: none shown.
    std::function<void(std::string const& text)> notice_;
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
