#pragma once
// The aircraft's body in the panel model: drag along its three axes (the
// front drag coefficient from a table over the equivalent airspeed scaled
// to the structure mass), pitching and yawing moments that follow the sine
// of twice the flow angle, and quadratic damping of the three rotations.
// Its panel axes are the body axes.
//
// The drag laws carry no factor 1/2, so the table values are tuned for that
// form.

#include <cmath>
#include <memory>

#include "AmxTab1.h"
#include "aero/VskPmAeroPanel.h"

class KbxCfgFile;
class MD5;
class VskPmAeroModel;

class VskPmFuselagePanel : public VskPmAeroPanel {
public:
    VskPmFuselagePanel();
    ~VskPmFuselagePanel() override;

    // Reads the rest of a fuselage block and its drag table
    // (<data>/airfoils/<cd_front>.cdb, else .cd); false after logging why.
    bool readConfig(KbxCfgFile& file, VskPmAeroModel const& model, MD5& digest);
    void calcForces(double dt, VskAircraft& aircraft) override;

    double ref_area_ = 1.0;       // m2
    double ref_volume_ = 1.0;     // m3
    double k_y_ = 0.0;
    double k_z_ = 0.0;
    double alpha_fuselage_ = 0.0;  // rad
    double cd_front_ = 0.0;
    double cd_side_ = 0.0;
    double cd_top_ = 0.0;
    double cd_landinggear_ = 0.0;
    double drag_front_ = 0.0;  // N
    double drag_side_ = 0.0;
    double drag_top_ = 0.0;

    // Front drag coefficient over scaled equivalent airspeed (m/s). Equal
    // tables are one table: every aircraft of a type reads the same rows,
    // each from its own search start.
    AmxTab1 const& cdTable() const { return *cd_table_; }
    void setCdTable(AmxTab1 table);

private:
    std::shared_ptr<AmxTab1 const> cd_table_;
    int cd_hint_ = 1;  // the segment of the last lookup
    double trig_angle_ = std::nan("");  // alpha_fuselage_ of cos_f_ and sin_f_
    double cos_f_ = 1.0;
    double sin_f_ = 0.0;
};
