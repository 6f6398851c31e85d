#pragma once
// Mass and balance of an aircraft: its mass elements (structure points and
// seats, water ballast tanks, fuel tanks) from the mass file, loaded by the
// user's per-aircraft options, and the totals the flight model reads, summed
// after the elements' own steps: total mass, centre of gravity, principal
// moments of inertia, water and fuel on board.
//
// Moments of inertia about the centre of gravity by the parallel-axis rule:
// each element adds its mass times its squared distance from the axis (Ixx
// takes the y and z offsets, Iyy x and z, Izz x and y) and its own moment
// about its position; products of inertia are not kept.

#include <cstddef>
#include <memory>
#include <vector>

#include "AmxPoint.h"
#include "AmxVector.h"
#include "VskPartPool.h"
#include "mass/VskAircraftMassElementStructure.h"

class KbxCfgFile;
class VskAircraft;
class VskAircraftMassElement;
class VskAtmosphere;

class VskAircraftMass : public VskPooled {
public:
    VskAircraftMass();
    ~VskAircraftMass();
    VskAircraftMass(VskAircraftMass const&) = delete;
    VskAircraftMass& operator=(VskAircraftMass const&) = delete;

    // Reads the mass file; every element extends the aircraft's definition
    // digest. False when the file cannot be opened, a block is malformed or
    // no structure point is defined.
    bool initialize(char const* file, VskAircraft& aircraft);

    // One block of the per-aircraft options, the opening line just read:
    // the pilot's mass of a seat, the water or fuel of a tank, by name.
    bool readPilotOptions(KbxCfgFile& cfg);
    bool readWaterOptions(KbxCfgFile& cfg);
    bool readFuelOptions(KbxCfgFile& cfg);

    // One physics step: the elements step, then the totals are summed. A
    // step whose elements weigh nothing keeps the previous totals. A model
    // without elements keeps the totals its owner set. A step in which no
    // element could change (no tank drains, the controls that move
    // structure points are where they were, no load since) leaves the
    // elements and the totals alone: stepping them would give the same.
    void timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere);
    // Once per drawn frame: the water spray.
    void updateGfx(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere);

    // Fuel in the tanks of that number; all fuel for a number beyond the
    // highest tank.
    double fuelInTank(int tank) const;
    // Accept a load and change nothing: water and fuel are loaded by the
    // options and drained by the tanks only.
    void setWater(double kg);
    // Fills every water tank to the fraction (0 ... 1) of its capacity, as
    // a resumed flight had it.
    void setWaterFraction(double fraction);
    void setFuel(double kg);
    // Whoever writes an element's mass or position directly calls this, so
    // that the next step sums again; an element's setMass does.
    void markChanged() { changed_ = true; }

    std::vector<std::unique_ptr<VskAircraftMassElement>> elements_;  // in file order
    double total_mass_;      // kg
    double structure_mass_;  // kg of the structure points as the mass file gives them
    double inv_mass_;        // 1 / total_mass_
    AmxVector3d inertia_;    // Ixx, Iyy, Izz about cg_, kg m2
    AmxPoint3d cg_;          // body axes, m
    double water_mass_;      // kg on board
    double water_capacity_;  // kg
    double fuel_mass_;       // kg on board
    double fuel_capacity_;   // kg
    int num_mass_points_;
    int num_water_tanks_;
    int max_valve_number_;
    int max_tank_number_;
    int num_empty_tanks_;  // fuel tanks found empty in the last step

private:
    bool unchangedSinceLastSum(VskAircraft const& aircraft) const;
    void stepAndSum(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere);

    // What the last sum was taken with, to tell a step that would change
    // nothing.
    VskAircraftMassElementStructure::Inputs summed_inputs_{};
    std::size_t summed_elements_ = 0;
    int lowest_valve_ = 0;
    bool has_water_ = false;
    bool has_fuel_ = false;
    bool changed_ = true;
    // Set while a weightless step is being ignored: warned once.
    bool zero_mass_warned_ = false;
};
