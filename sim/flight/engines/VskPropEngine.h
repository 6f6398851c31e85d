#pragma once
// An engine that turns a blade-element propeller and carries an
// installation drag: the piston engine and the electric drive. Reads the
// keys both share (placement, propeller geometry, drag) itself and hands
// every other line to the engine's own readKey, so each key is read in one
// place.

#include "Amx.h"
#include "control/VskFilter.h"
#include "engines/VskEngineModel.h"
#include "engines/VskPropeller.h"

class VskPropEngine : public VskEngineModel {
public:
    ~VskPropEngine() override;

    using VskEngineModel::initialize;
    // Reads the engine file (feeding the aircraft's definition digest),
    // completes the engine's set-up and builds the propeller; false when the
    // file cannot be opened or the position is malformed.
    bool initialize(char const* file, VskAircraft& aircraft) final;

    double ref_area_ = 1.0;  // m2
    double cd_ = 0.5;
    double drag_ = 0.0;                           // N
    double prop_thrust_ = 0.0;                    // N
    double prop_diameter_ = 2.0;                  // m
    double disc_area_ = Amx::pi;                  // m2
    double prop_pitch_ = 85.0 * Amx::deg_to_rad;  // rad
    int prop_elements_ = 5;
    double prop_chord_ = 0.2;  // m
    double prop_cd_ = 0.005;
    VskFilter torque_filter_;
    VskPropeller propeller_;

protected:
    // How an engine's file differs in the shared keys: the engine's name in
    // the warnings ("Combustion engine"), the key of the blade count, and
    // whether the drag figures (prop_cd, ref_area, cd) may be negative.
    struct FileKeys {
        char const* kind;
        char const* blades;
        bool negative_drag;
    };
    explicit VskPropEngine(FileKeys const& keys);

    // A line that is none of the shared keys.
    virtual void readKey(KbxCfgFile& cfg, char* line, MD5& digest) = 0;
    // After the last line, before the propeller is built.
    virtual void completeSetUp() {}

    // Take value into field when it is finite (and positive, or at least 0);
    // otherwise the field keeps its value, with a warning naming key.
    void finite(double value, double& field, char const* key) const;
    void positive(double value, double& field, char const* key) const;
    void nonNegative(double value, double& field, char const* key) const;
    // Take value when ok, else warn that it is out of range.
    void inRange(bool ok, double value, double& field, char const* key) const;
    // A count that must be at least 1.
    void positiveCount(int value, int& field, char const* key) const;

    FileKeys const keys_;

private:
    // True when line held a shared key; ok turns false on a malformed one.
    bool readSharedKey(KbxCfgFile& cfg, char* line, MD5& digest, bool& ok);

    int prop_blades_ = 2;
};
