#pragma once
// Base of every cockpit instrument: a transform that carries the
// instrument's model, loaded from a native model file and scaled to the
// face size its panel asks for. A second transform (the dock transform)
// holds the same model so that the instrument can also be shown in the
// instrument dock. The aircraft, the frame drawing and the flight's mouse
// handling drive it through the virtual hooks below.
//
// Model frame: the face lies in a plane of constant x, y runs across it
// (width), z up and down (height); needles turn about x.

#include "AmxPoint.h"
#include "KbxRef.h"
#include "NyxTransform.h"

class VskAircraft;
class VskFlightView;

class VskInstrument : public NyxTransform {
public:
    explicit VskInstrument(NyxScene* scene);
    ~VskInstrument() override;

    // Hooks, called on the main thread. initState: nothing uses it yet.
    virtual void initState(VskFlightView const& /*view*/) {}
    // Once per physics step of the aircraft whose panel holds it directly.
    virtual void eomIter(double /*dt*/, VskAircraft const& /*aircraft*/) {}
    // Once per drawn frame while its aircraft is the viewed one; reads the
    // viewed aircraft from the view.
    virtual void updateGfx(double dt, VskFlightView const& view) = 0;
    // While the flight is held, in place of updateGfx, after the pilot
    // changed something (a click, a turned knob, another page, another
    // viewed aircraft): shows the change with no time passing. Needles are
    // set again (updateGfx with no time, by default); faces are redrawn at
    // once, without the samples that measure time.
    virtual void refresh(VskFlightView const& view) { updateGfx(0.0, view); }
    // x, y in window pixels (y down); node: the picked node of the model.
    virtual void mouseClick(int /*x*/, int /*y*/, int /*buttons*/, NyxNode* /*node*/) {}
    virtual void mouseRelease(int /*x*/, int /*y*/, int /*buttons*/, NyxNode* /*node*/) {}
    // Docks or undocks a dockable instrument that hangs under a panel.
    virtual void doubleClick(int x, int y, int buttons, NyxNode* node);
    virtual void mouseDrag(int /*x*/, int /*y*/, NyxNode* /*node*/) {}
    virtual void mouseMove(int /*x*/, int /*y*/, NyxNode* /*node*/) {}

    // Loads the model file (textures from <data>/instruments), hangs it
    // here (and under the dock transform when dockable), scales it to
    // width x height and places the instrument at pos. False, with an
    // error line and nothing added, when the file does not load.
    bool loadVisualModel(char const* file, AmxPoint3f const& pos, double width, double height);
    // Scales every vertex of the meshes below by (depth, width, height) and
    // every needle pivot (linear control) by depth. For fresh geometry only.
    void scaleGeometry(double depth_scale, double width_scale, double height_scale);

    // The instrument that owns node (node itself, or the first found up its
    // parent lists), or null.
    static VskInstrument* findParent(NyxNode* node);

    AmxPoint3f position_{0, 0, 0};
    KbxRef<NyxTransform> dock_transform_;
    // Size in the dock, in dock units.
    double dock_size_ = 1.0;
    bool dockable_ = true;
    bool docked_ = false;
};
