#pragma once
// Panel (strip) aerodynamic model: the aircraft's aerodynamics as a list of
// independent panels (wing strips with airfoil tables, fuselage bodies with
// a drag polar). Each step every panel works out its own flow and force;
// the model adds forces and moments up. Once loaded, the panels share their
// shapes with the panels of every other aircraft loaded from equal files.
//
// The aerodynamics file is read in one pass: airfoil blocks must come before
// the wing panels and wings that name them, and aero_coordinate_system and
// reference_position act only on the wingpanel and fuselage blocks after
// them.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "aero/VskAeroModel.h"

class MD5;
class VskPmAeroPanel;
class VskPmAirfoil;

class VskPmAeroModel : public VskAeroModel {
public:
    VskPmAeroModel();
    ~VskPmAeroModel() override;
    VskPmAeroModel(VskPmAeroModel const&) = delete;
    VskPmAeroModel& operator=(VskPmAeroModel const&) = delete;

    // Reads the aerodynamics file; feeds the aircraft's md5_.
    bool initialize(char const* file, VskAircraft& aircraft) override;
    // The same with an explicit digest.
    bool load(char const* file, MD5& digest);
    // Ends with updateForceVisual.
    void timeStep(double dt, VskAircraft& aircraft, VskAtmosphere const& atmosphere) override;
    // Breaks the first panel of that name.
    void breakPart(std::string const& name, VskAircraft& aircraft) override;

    // The group of one arrow per panel, built on the first call (null
    // without a force-visual hook).
    NyxGroup* getForceVisual(NyxScene* scene) override;
    // A new group of arrows, one per panel.
    void initForceVisual(NyxScene* scene);
    // Every arrow to its panel's position and force (wing panels per half
    // area); nothing before the group is built.
    void updateForceVisual();

    // Panels in file order (a copy).
    std::vector<VskPmAeroPanel*> getPanels() const { return panels_; }
    // First airfoil of that name read so far; null when none.
    VskPmAirfoil const* findAirfoil(std::string const& name) const;
    // Takes ownership.
    void addPanel(VskPmAeroPanel* panel) { panels_.push_back(panel); }
    void addAirfoil(VskPmAirfoil* airfoil);

    std::vector<VskPmAeroPanel*> panels_;  // owned
    // Shared with the other aircraft that read the same airfoils.
    std::vector<std::shared_ptr<VskPmAirfoil const>> airfoils_;
    NyxGroup* force_visual_group_ = nullptr;  // held by the hook

private:
    double reach_ = 0.0;             // m, of the farthest panel
    std::size_t reach_panels_ = 0;   // panels when reach_ was worked out
};
