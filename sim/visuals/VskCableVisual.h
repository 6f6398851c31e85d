#pragma once
// The picture of a tow rope or winch cable: a line strip through the points
// the rope model hands over each frame, and for a winch cable the parachute
// at its free end, closed while a glider hangs on it and open once the
// cable is free. Everything hangs under one group, which the flight hides
// and shows as a whole.

#include <vector>

#include "AmxPoint.h"
#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxRenderNode.h"
#include "hooks/VskCableVisualHook.h"

class NyxGroup;
class NyxTransform;

// The line, in the coordinates of its parent (relative to the rendering
// origin, earth axes).
class VskCableLine : public NyxRenderNode {
public:
    explicit VskCableLine(NyxScene* scene);

    void recalcBSphere() override;
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;

    std::vector<AmxPoint3f> points_;
    NyxColor4f color_{0.15f, 0.15f, 0.15f, 1.0f};
    float width_ = 1.5f;  // pixels
};

class VskCableVisual : public VskCableVisualHook {
public:
    explicit VskCableVisual(NyxScene* scene);
    // Leaves the scene with the rope or winch that owns it.
    ~VskCableVisual() override;

    void updateLine(std::vector<AmxPoint3f> const& points, int count) override;
    void updateEnd(AmxPoint3d const& end, AmxVector3d const& to_winch, AmxVector3d const& down,
                   bool released) override;

    // The parachute models (either may be null), hung from their origin
    // and trailing towards -x.
    void setParachutes(NyxGroup* open, NyxGroup* closed);

    KbxRef<NyxGroup> group_;
    KbxRef<VskCableLine> line_;
    KbxRef<NyxTransform> parachute_;
    KbxRef<NyxGroup> open_;
    KbxRef<NyxGroup> closed_;
};
