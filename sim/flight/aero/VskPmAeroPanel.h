#pragma once
// Base of every panel of the panel aerodynamic model: a force generator with
// an orientation of its own that works out, each step, the air flowing past
// its own position (body motion and rotation, the wind sampled at the
// panel's geographic position, the share of the propeller slipstream that
// reaches it), and from that its angle of attack, sideslip, dynamic
// pressures, Reynolds number and the height above the ground.
//
// Panel axes: body axes turned by sweep (z), incidence (y), dihedral (x):
// x along the chord to the leading edge, y along the span, z normal.
// Wind axes: x along the panel's motion through the air.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "AmxTransform3.h"
#include "VskForceGen.h"

class KbxCfgFile;
class MD5;
class VskAircraft;
class VskAtmosphere;
class VskEngineModel;
class VskPmAeroModel;

// What every panel of one aircraft shares in a step, worked out once: the
// air's density and viscosity at the aircraft, its height over the ground,
// what places a point near the aircraft on the sphere, and whether the air
// stands still everywhere within reach metres of it (reach < 0: not known).
struct VskPmStepAir {
    VskPmStepAir(VskAircraftState const& state, VskAtmosphere const& atmosphere, VskEngineModel const* engine,
                 double reach = -1.0);

    VskAircraftState const& state;
    VskAtmosphere const& atmosphere;
    VskEngineModel const* engine;
    double density;     // kg/m3
    double viscosity;   // Pa s
    double height_agl;  // m, never negative
    double tan_lat;
    double inv_cos_lat;  // 0 near the poles: points are placed exactly there
    bool calm;           // no wind at any panel: none is looked up
};

// What a panel's step reads that the aircraft's type fixes: the panel's
// orientation and what follows from it, its slipstream share and chord,
// its names. The panels of a fleet's aircraft of one type share one each
// (VskPmAeroPanel::shareShape), so that a step of many aircraft reads these
// from the cache; only the flow and forces are the aircraft's own.
struct VskPmPanelShape {
    VskPmPanelShape() = default;
    VskPmPanelShape(VskPmPanelShape const&) = default;
    VskPmPanelShape& operator=(VskPmPanelShape const&) = default;
    virtual ~VskPmPanelShape();

    virtual std::unique_ptr<VskPmPanelShape> clone() const;
    // Of the same kind and equal to the bit: a panel flies the same with
    // either.
    virtual bool sameAs(VskPmPanelShape const& o) const;
    virtual std::size_t hash() const;

    // body_to_panel's rotation, packed as its m_ holds it (column j at
    // 3 j): the step's one matrix.
    double rotation[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    double cos_sweep = 1.0;
    double sin_sweep = 0.0;
    double slipstream_factor = 0.0;
    double chord = 0.0;  // m, reference length of the Reynolds number
    // What the step does not read.
    double broken_drag = 0.0;  // read once broken
    double incidence = 0.0;    // rad, about y
    double sweep = 0.0;        // rad, about z
    double dihedral = 0.0;     // rad, about x
    AmxTransform3d body_to_panel;
    AmxTransform3d panel_to_body;  // the transpose of body_to_panel
    std::string name = "(aero panel)";
    std::string gfx_node;

protected:
    static bool sameBits(double a, double b);
    // One more value into a hash.
    static std::size_t mixBits(std::size_t h, double v);
};

class VskPmAeroPanel : public VskForceGen {
public:
    VskPmAeroPanel();
    ~VskPmAeroPanel() override;

    // The panel's shape, to read.
    VskPmPanelShape const& shape() const { return *shape_; }
    // To write: one that other panels use is copied first, so that a change
    // to one aircraft leaves the others of its type as they are.
    VskPmPanelShape& editShape();
    // Takes the shape equal to this one that a panel uses already, else
    // offers this one to the panels that come after; either way it is
    // copied before it is written again. Safe from any thread.
    void shareShape();
    bool shapeShared() const { return shape_shared_; }

    using VskForceGen::calcLocalState;

    // The shape's rotations from its incidence, sweep and dihedral.
    void initPanelTransform();
    // Local flow of this step; engine may be null.
    void calcLocalState(VskAircraftState const& state, VskAtmosphere const& atmosphere,
                        VskEngineModel const* engine);
    // The same with what the aircraft's panels share worked out once.
    void calcLocalState(VskPmStepAir const& air);
    // alpha_ and beta_ from v_local_ and speed_, with the wind axes.
    void calcAlphaBeta();
    // Leaves the force (body axes) in force_ and the moment about the
    // centre of gravity in moment_.
    virtual void calcForces(double dt, VskAircraft& aircraft) = 0;
    // Vector of the panel's force arrow: the force itself here; wing
    // panels show it per half area.
    virtual AmxVector3d arrowVector() const { return force_; }

    // Wind axes to panel axes and back: turned by alpha about y and by
    // beta plus the sweep about z.
    AmxVector3d windToPanel(AmxVector3d const& w) const {
        return AmxVector3d(cos_a_ * cos_b_ * w.x - cos_a_ * sin_b_ * w.y - sin_a_ * w.z,
                           sin_b_ * w.x + cos_b_ * w.y,
                           sin_a_ * cos_b_ * w.x - sin_a_ * sin_b_ * w.y + cos_a_ * w.z);
    }
    // Body axes to panel axes and back (the rotations of body_to_panel
    // and panel_to_body), from the shape's packed rows so that a step
    // reads one short matrix.
    AmxVector3d bodyToPanel(AmxVector3d const& v) const {
        double const* m = shape_->rotation;
        return AmxVector3d(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                           m[2] * v.x + m[5] * v.y + m[8] * v.z);
    }
    AmxVector3d panelToBody(AmxVector3d const& v) const {
        double const* m = shape_->rotation;
        return AmxVector3d(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                           m[6] * v.x + m[7] * v.y + m[8] * v.z);
    }
    // The panel's span axis (y) in body axes.
    AmxVector3d spanAxis() const {
        double const* m = shape_->rotation;
        return AmxVector3d(m[1], m[4], m[7]);
    }

protected:
    // For the kinds of panel with a shape of their own kind.
    explicit VskPmAeroPanel(std::shared_ptr<VskPmPanelShape> shape);

    // Read with the flow; written through editShape() alone.
    std::shared_ptr<VskPmPanelShape> shape_;

public:
    // What every step reads first.
    double alpha_ = 0.0;       // rad, panel axes
    double beta_ = 0.0;        // rad, panel axes
    double q_chord_ = 0.0;     // Pa, 1/2 rho (u^2 + w^2)
    double q_span_ = 0.0;      // Pa, 1/2 rho v^2
    double height_agl_ = 0.0;  // m, of the aircraft, never negative
    double density_ = 1.225;   // kg/m3, of the air at the aircraft this step
    double reynolds_ = 1000000.0;
    // Cosines and sines of the wind axes (alpha; beta plus the sweep) and
    // the flow's own sideslip cosine.
    double cos_a_ = 1.0;
    double sin_a_ = 0.0;
    double cos_b_ = 1.0;
    double sin_b_ = 0.0;
    double cos_beta_ = 1.0;
    double cl_ = 0.0;
    double cd_ = 0.0;
    double cm_ = 0.0;
    double delta_ = 0.0;
    bool broken_ = false;

private:
    bool shape_shared_ = false;  // shape_ may be another panel's too

protected:
    // The rotation part of t applied to v.
    static AmxVector3d rotateBy(AmxTransform3d const& t, AmxVector3d const& v) {
        double const* m = t.m_;
        return AmxVector3d(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                           m[2] * v.x + m[6] * v.y + m[10] * v.z);
    }

    // The wind at the panel's place, body axes.
    AmxVector3d windAt(VskPmStepAir const& air) const;

    // A key of a panel block and the field its real value goes to.
    struct RealKey {
        char const* key;
        double* dst;
    };
    // Reads the first of the n keys that line holds into its field and
    // feeds the value to the digest; false when line holds none of them.
    static bool readRealKey(KbxCfgFile& cfg, char const* line, RealKey const* keys, std::size_t n, MD5& digest);
    // The panel's position from the values of its "position" list (all fed
    // to the digest), given in aero axes when the model says so and moved by
    // the model's reference position. Anything but three values logs error
    // and returns false.
    bool setPosition(std::vector<double> const& values, VskPmAeroModel const& model, MD5& digest,
                     char const* error);
};
