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

class VskPmAeroPanel : public VskForceGen {
public:
    VskPmAeroPanel();
    ~VskPmAeroPanel() override;

    using VskForceGen::calcLocalState;

    // body_to_panel_ and panel_to_body_ from incidence, sweep and dihedral.
    void initPanelTransform();
    // Local flow of this step; engine may be null.
    void calcLocalState(VskAircraftState const& state, VskAtmosphere const& atmosphere,
                        VskEngineModel const* engine);
    void calcAlphaBeta();
    void updateTransforms();
    // Leaves the force (body axes) in force_ and the moment about the
    // centre of gravity in moment_.
    virtual void calcForces(double dt, VskAircraft& aircraft) = 0;
    // Vector of the panel's force arrow: the force itself here; wing
    // panels show it per half area.
    virtual AmxVector3d arrowVector() const { return force_; }

    double reynolds_ = 1000000.0;
    double chord_ = 0.0;       // m, reference length of the Reynolds number
    double height_agl_ = 0.0;  // m, of the aircraft, never negative
    double alpha_ = 0.0;       // rad, panel axes
    double beta_ = 0.0;        // rad, panel axes
    double q_chord_ = 0.0;     // Pa, 1/2 rho (u^2 + w^2)
    double q_span_ = 0.0;      // Pa, 1/2 rho v^2
    double density_ = 1.225;   // kg/m3, of the air at the aircraft this step
    double incidence_ = 0.0;   // rad, about y
    double sweep_ = 0.0;       // rad, about z
    double dihedral_ = 0.0;    // rad, about x
    double cl_ = 0.0;
    double cd_ = 0.0;
    double cm_ = 0.0;
    double delta_ = 0.0;
    double slipstream_factor_ = 0.0;
    AmxTransform3d wind_to_panel_;
    AmxTransform3d panel_to_wind_;
    AmxTransform3d body_to_panel_;
    AmxTransform3d panel_to_body_;
    std::string name_ = "(aero panel)";
    std::string gfx_node_;
    bool broken_ = false;
    double broken_drag_ = 0.0;

protected:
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
