#pragma once
// One lifting strip of the panel model: a piece of wing, tailplane, fin or
// control surface. Each step it mixes the controls into a surface
// deflection, looks up its airfoil, adds ground effect, sideslip drag,
// flutter, stall buffet and airbrake forces, and gives a force in body axes
// and a moment about the centre of gravity. It watches its filtered lift per
// area against the aircraft's g limits and breaks, with its dependent
// panels, when they are exceeded.

#include <string>
#include <vector>

#include "AmxPoint.h"
#include "aero/VskPmAeroPanel.h"
#include "aero/VskPmAirfoil.h"
#include "control/VskFilter.h"

class KbxCfgFile;
class MD5;
class VskPmAeroModel;

class VskPmWingPanel : public VskPmAeroPanel {
public:
    VskPmWingPanel();
    // Panel of the wing layout: angles in radians, position in reference
    // axes. The name is not used (the panel keeps the base name).
    VskPmWingPanel(std::string const& name, AmxPoint3d const& position, double area, double incidence,
                   double sweep, double dihedral, double chord, double delta_max, double delta_min,
                   double delta_neutral, double aileron_mix, double aileron_delta, double flap_pos,
                   double flap_neg, int flap_group, double diff_pos, double diff_neg, double elevator_mix,
                   double brake_mix, double rudder_mix, double throttle_mix, double flap_mix, int brake_on,
                   double brake_surface, double brake_height, double brake_liftdest, double brake_cd,
                   int brake_superp, VskPmAirfoil const* airfoil);
    ~VskPmWingPanel() override;

    // Reads the rest of a wingpanel block; false after logging the reason.
    bool readConfig(KbxCfgFile& cfg, VskPmAeroModel const& model, MD5& digest);
    void calcForces(double dt, VskAircraft& aircraft) override;
    AmxVector3d arrowVector() const override;

    // Read when the panel breaks: before the members every step reads, in
    // the lines of the base's names.
    std::vector<std::string> dep_panels_;
    double area_ = 1.0;
    double delta_max_ = 0.0;
    double delta_min_ = 0.0;
    double delta_neutral_ = 0.0;
    double aileron_mix_ = 0.0;
    double aileron_delta_ = 0.0;
    double flap_pos_ = 0.0;
    double flap_neg_ = 0.0;
    int flap_group_ = 0;
    double diff_pos_ = 1.0;
    double diff_neg_ = 1.0;
    double elevator_mix_ = 0.0;
    double rudder_mix_ = 0.0;
    double flap_mix_ = 0.0;
    double brake_mix_ = 0.0;
    double throttle_mix_ = 0.0;
    int brake_on_ = 0;
    double brake_surface_ = 0.0;
    double brake_height_ = 0.0;
    double brake_liftdest_ = 0.0;
    double brake_cd_ = 1.5;
    int brake_superp_ = 0;
    VskPmAirfoil const* airfoil_ = nullptr;  // held by the model
    double side_cd_ = 0.0;
    double ground_cdi_ = 0.0;
    VskFilter load_filter_;
    double buffet_phase_ = 0.0;
    double lift_ = 0.0;
    double drag_ = 0.0;
    double pitch_moment_ = 0.0;
    VskPmAirfoil::Hints hints_;  // where this panel's lookups ended

private:
    double deflection(VskAircraft const& aircraft) const;
    void breakPanel(VskAircraft& aircraft);
};
