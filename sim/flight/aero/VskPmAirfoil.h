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
//
// Once read, an airfoil is only looked up: the aircraft that read the same
// one share a single copy (share()), each panel with its own search hints.

#include <memory>
#include <string>
#include <vector>

#include "AmxTab2.h"

class KbxCfgFile;
class MD5;

class VskPmAirfoil {
public:
    VskPmAirfoil();

    // Reads the rest of an airfoil block (the opening line is consumed) and
    // loads the section data; false after logging the reason.
    bool readConfig(KbxCfgFile& cfg, MD5& digest);

    struct Coefficients {
        double cl = 0.0;
        double cd = 0.0;
        double cm = 0.0;
    };
    // Where one user's last lookup ended in each table.
    struct Hints {
        AmxTab2::Hint cl, cd, cm;
    };

    // Coefficients at alpha (rad) and deflection, searched from the caller's
    // hints: the airfoil itself is only read.
    Coefficients coefficients(double alpha, double deflection, Hints& hints) const;
    // The same into cl_, cd_, cm_, with hints of the airfoil's own. The
    // Reynolds number is accepted for the interface and not used.
    void update(double alpha, double deflection, double reynolds);

    // The airfoil every aircraft that reads an equal one (name, parameters
    // and tables) uses while any of them lives: an equal one already in use,
    // else this one, prepared. Safe from any thread.
    static std::shared_ptr<VskPmAirfoil const> share(std::unique_ptr<VskPmAirfoil> airfoil);
    // For an airfoil whose tables no longer change: when the three tables
    // share their deflections, a copy of them laid out for the searches of
    // one row to lie together, one search serving lift and moment where
    // they share their angles.
    // The coefficients are the same to the bit either way. Changing a table
    // afterwards takes another prepare().
    void prepare();
    bool prepared() const { return !rows_.empty(); }
    bool operator==(VskPmAirfoil const& o) const;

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
    Hints hints_;  // update()'s

private:
    struct LiftPoint {
        double x, cl, cm;  // cm when the moment shares the lift's angles
    };
    struct Point {
        double x, y;
    };
    struct Row {
        int first, n;                // in lift_points_
        int first_drag, n_drag;      // in drag_points_
        int first_moment, n_moment;  // in moment_points_; none when shared
    };
    // prepare()'s copy, one row for each deflection of cl_table_; empty
    // when the tables do not allow it.
    std::vector<Row> rows_;
    std::vector<LiftPoint> lift_points_;
    std::vector<Point> drag_points_;
    std::vector<Point> moment_points_;

    Coefficients preparedCoefficients(double alpha, double deflection, Hints& hints) const;
};
