#pragma once
// One lifting strip of the panel model: a piece of wing, tailplane, fin or
// control surface. Each step it mixes the controls into a surface
// deflection, looks up its airfoil, adds ground effect, sideslip drag,
// flutter, stall buffet and airbrake forces, and gives a force in body axes
// and a moment about the centre of gravity. It watches its filtered lift per
// area against the aircraft's g limits and breaks, with its dependent
// panels, when they are exceeded.

#include <memory>
#include <string>
#include <vector>

#include "AmxPoint.h"
#include "aero/VskPmAeroPanel.h"
#include "aero/VskPmAirfoil.h"
#include "control/VskFilter.h"

class KbxCfgFile;
class MD5;
class VskPmAeroModel;

// The wing panel's part of its aircraft type's shape: area, control
// mixing, airbrake and airfoil.
struct VskPmWingShape : VskPmPanelShape {
    std::unique_ptr<VskPmPanelShape> clone() const override;
    bool sameAs(VskPmPanelShape const& o) const override;
    std::size_t hash() const override;

    double area = 1.0;
    double delta_max = 0.0;
    double delta_min = 0.0;
    double delta_neutral = 0.0;
    double aileron_mix = 0.0;
    double aileron_delta = 0.0;
    double flap_pos = 0.0;
    double flap_neg = 0.0;
    int flap_group = 0;
    int brake_on = 0;
    int brake_superp = 0;
    double diff_pos = 1.0;
    double diff_neg = 1.0;
    double elevator_mix = 0.0;
    double rudder_mix = 0.0;
    double flap_mix = 0.0;
    double brake_mix = 0.0;
    double throttle_mix = 0.0;
    double brake_surface = 0.0;
    double brake_height = 0.0;
    double brake_liftdest = 0.0;
    double brake_cd = 1.5;
    VskPmAirfoil const* airfoil = nullptr;  // held by the model
    double side_cd = 0.0;
    std::vector<std::string> dep_panels;  // break with this one
};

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

    VskPmWingShape const& wingShape() const { return static_cast<VskPmWingShape const&>(shape()); }
    // Copied first when shared, as editShape().
    VskPmWingShape& editWingShape() { return static_cast<VskPmWingShape&>(editShape()); }

    // Reads the rest of a wingpanel block; false after logging the reason.
    bool readConfig(KbxCfgFile& cfg, VskPmAeroModel const& model, MD5& digest);
    void calcForces(double dt, VskAircraft& aircraft) override;
    AmxVector3d arrowVector() const override;

    // Right after the base's flow in the panel's last cache lines: the
    // hints fill the base's tail.
    VskPmAirfoil::Hints hints_;  // where this panel's lookups ended
    double ground_cdi_ = 0.0;
    VskFilter load_filter_;
    double buffet_phase_ = 0.0;
    double lift_ = 0.0;
    double drag_ = 0.0;
    double pitch_moment_ = 0.0;

private:
    double deflection(VskAircraft const& aircraft) const;
    void breakPanel(VskAircraft& aircraft);
};
