/*
 * Reads an engine's config file line by line and builds a propeller from the result. Shared keys
 * are tried first, and a line that matches none of them goes to the derived engine's readKey. Once
 * the file is read, completeSetUp runs and the collected fields are handed to propeller_. Numbers
 * from the shared keys go into the aircraft's digest as written in the file, before the range
 * checks that may refuse them.
 */
#include "engines/VskPropEngine.h"

#include <cmath>
#include <string>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskDigest.h"

// Copies the struct but not the text behind its pointers, so kind and blades must outlive the
// engine, as string literals do.
VskPropEngine::VskPropEngine(FileKeys const& keys) : keys_(keys) {}

VskPropEngine::~VskPropEngine() = default;

bool VskPropEngine::initialize(char const* file, VskAircraft& aircraft) {
    KbxCfgFile cfg(file ? file : "");
    if (cfg.fail()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "couldn't open config file %s", file ? file : "");
        return false;
    }
    MD5& md5 = aircraft.md5_;
    char line[KbxCfgFile::bufsize];
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        bool ok = true;
        // A malformed position still counts as a shared key: readSharedKey returns true with ok
        // false, so readKey is skipped and loading stops before the propeller is built.
        if (!readSharedKey(cfg, line, md5, ok)) readKey(cfg, line, md5);
        if (!ok) return false;
    }
    // Must come before the propeller is built, so that a derived engine can still change the
    // geometry fields passed below.
    completeSetUp();
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "%s: initializing the propeller", keys_.kind);
    propeller_.initialize(prop_elements_, prop_pitch_, prop_diameter_, prop_chord_, prop_cd_, prop_blades_);
    return true;
}

bool VskPropEngine::readSharedKey(KbxCfgFile& cfg, char* line, MD5& md5, bool& ok) {
    double x = 0.0;
    int n = 0;
    bool b = false;
    // Drag figures: any finite value, or none below 0, as the engine says.
    auto drag = [&](double& field, char const* key) {
        // The lambda holds x by reference and so sees the number just parsed from the current
        // line.
        Vsk::digestReal(md5, x);
        if (keys_.negative_drag)
            finite(x, field, key);
        else
            nonNegative(x, field, key);
    };
    if (cfg.getBoolVal(line, "aero_coordinate_system", b)) {
        aero_coordinate_system_ = b;
    } else if (cfg.getRealVal(line, "prop_diameter", x)) {
        Vsk::digestReal(md5, x);
        positive(x, prop_diameter_, "prop_diameter");
    } else if (cfg.getRealVal(line, "prop_pitch", x)) {
        Vsk::digestReal(md5, x);
        // Converted before the check, so a warning shows the kept value in radians, e.g. 1.48353
        // for the default 85 degrees.
        finite(x * Amx::deg_to_rad, prop_pitch_, "prop_pitch");
    } else if (cfg.getRealVal(line, "prop_chord", x)) {
        Vsk::digestReal(md5, x);
        positive(x, prop_chord_, "prop_chord");
    } else if (cfg.getRealVal(line, "prop_cd", x)) {
        drag(prop_cd_, "prop_cd");
    } else if (cfg.getIntVal(line, keys_.blades, n)) {
        Vsk::digestInt(md5, n);
        positiveCount(n, prop_blades_, keys_.blades);
    } else if (cfg.getRealVal(line, "ref_area", x)) {
        drag(ref_area_, "ref_area");
    } else if (cfg.getRealVal(line, "cd", x)) {
        drag(cd_, "cd");
    } else if (KbxCfgFile::isFirstWordKey(line, "position")) {
        // A named string, because the pointer from c_str() has to stay valid during the call.
        std::string const error = std::string(keys_.kind) + ": syntax error in position value";
        ok = readPosition(cfg, line, md5, error.c_str());
    } else {
        return false;
    }
    return true;
}

void VskPropEngine::finite(double value, double& field, char const* key) const {
    if (std::isfinite(value)) {
        field = value;
    } else {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "%s: %s is not a number, keeping %g", keys_.kind, key, field);
    }
}

void VskPropEngine::positive(double value, double& field, char const* key) const {
    // The isfinite test is needed besides the comparison, since positive infinity is also greater
    // than 0.
    inRange(std::isfinite(value) && value > 0.0, value, field, key);
}

void VskPropEngine::nonNegative(double value, double& field, char const* key) const {
    inRange(std::isfinite(value) && value >= 0.0, value, field, key);
}

void VskPropEngine::inRange(bool ok, double value, double& field, char const* key) const {
    if (ok) {
        field = value;
    } else {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "%s: %s = %g is out of range, keeping %g", keys_.kind, key, value, field);
    }
}

void VskPropEngine::positiveCount(int value, int& field, char const* key) const {
    if (value > 0) {
        field = value;
    } else {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "%s: %s = %d is out of range, keeping %d", keys_.kind, key, value, field);
    }
}
