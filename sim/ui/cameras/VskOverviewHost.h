#pragma once
// What the overview camera asks of the flight it looks at: the viewed
// aircraft, the ground and the scene to pick in, and the visibility
// switches it turns while it is in use. The flight module implements it;
// tests use a small fake.

class NyxCamera;
class NyxNode;
class TzxGroundQuery;

class VskOverviewHost {
public:
    virtual ~VskOverviewHost();

    // Position of the viewed aircraft (degrees, metres); false without one.
    virtual bool viewedPosition(double& lat, double& lon, double& alt) const = 0;
    // Ground queries; null without terrain.
    virtual TzxGroundQuery const* ground() const = 0;
    // The scene camera of the last frame and the scene to cast a ray
    // through; either null: nothing to pick.
    virtual NyxCamera* sceneCamera() const = 0;
    virtual NyxNode* sceneRoot() const = 0;

    virtual bool taskVisible() const = 0;
    virtual void setTaskVisible(bool on) = 0;
    virtual bool trackVisible() const = 0;
    virtual void setTrackVisible(bool on) = 0;
    // Whether the multiplayer server lets track ribbons be shown.
    virtual bool trackRibbonsAllowed() const = 0;
    // Aircraft label mode (0: none) and the labels' visibility.
    virtual int labelMode() const = 0;
    virtual void setLabelMode(int mode) = 0;
    virtual void setLabelsVisible(bool on) = 0;
    virtual void setLensFlareVisible(bool on) = 0;
    virtual void setCloudsVisible(bool on) = 0;
    virtual void setSkyVisible(bool on) = 0;
    virtual void setSunVisible(bool on) = 0;
    virtual void enableFog(bool on) = 0;
};
