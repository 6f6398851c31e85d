#pragma once
// Lift, drag and moment coefficients of one wing section over control
// deflection and angle of attack, as finite-wing data of the panel model.
//
// The section comes from a text polar (<data>/airfoils/<profile>.polar),
// which is extended over the full circle with a flat-plate post-stall model,
// or from ready-made coefficient tables (.clb/.cdb/.cmb binary, .cl/.cd/.cm
// text). Either way the data are turned once into finite-wing data: angles
// shifted by the induced angle CL/(pi A), induced drag k CL^2/(pi A) and
// the drag offset added, lift scaled by cl_adjust_.

#include <string>

#include "AmxTab2.h"

class KbxCfgFile;
class MD5;

class VskPmAirfoil {
public:
    VskPmAirfoil();

    // Reads the rest of an airfoil block (the opening line is consumed) and
    // loads the section data; false after logging the reason.
    bool readConfig(KbxCfgFile& cfg, MD5& digest);

    // Coefficients at alpha (rad) and deflection into cl_, cd_, cm_. The
    // Reynolds number is accepted for the interface and not used.
    void update(double alpha, double deflection, double reynolds);

    // Loading steps, usable on their own: a polar file (builds the three
    // tables with the post-stall extension), the coefficient tables of a
    // profile base path (path without extension), and the finite-wing
    // correction of whatever tables are loaded.
    bool readPolar(std::string const& path, MD5& digest);
    bool readTables(std::string const& base, MD5& digest);
    bool finiteWingCorrection();

    std::string name_;
    std::string profile_;
    double k_ = 0.0;
    double aspect_ratio_ = 0.0;
    double mean_chord_ = 0.0;
    double cd_adjust_ = 0.0;
    double cl_adjust_ = 1.0;
    double cl_ = 0.0;
    double cd_ = 0.0;
    double cm_ = 0.0;
    AmxTab2 cl_table_;  // rows: deflection; each row over alpha (rad)
    AmxTab2 cd_table_;
    AmxTab2 cm_table_;
};
