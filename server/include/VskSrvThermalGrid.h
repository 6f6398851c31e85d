#pragma once
// The shared thermals of a multiplayer flight: a grid of cells of at most
// 20 km a side over the scenery. Every cell near a player is kept stocked
// with a fixed number of thermals, each born on the hill top above a random
// point of its cell, with strength, radius and lifetime drawn around the
// flight's weather; thermals expire where they stand, and each new one is
// handed to the server, which queues it for the players.

#include <list>
#include <vector>

#include "KbxObject.h"
#include "KbxRef.h"
#include "VskSrvThermal.h"

class TzxSearchTriangle;
class VskServerAircraft;
class VskSrvThermalGrid;

// What the grid asks of its server. Both the ground lookup and newThermal
// may serve the network on their way.
class VskSrvThermalHost {
public:
    virtual ~VskSrvThermalHost() = default;
    virtual bool findTerrainTriangle(double lat, double lon, TzxSearchTriangle& tri) = 0;
    // The nearest active player with a position, or null; dist in m.
    virtual VskServerAircraft* findClosestAircraft(double lat, double lon, double& dist) = 0;
    virtual void newThermal(VskSrvThermal* thermal) = 0;
};

// The flight's thermal weather, as its situation gives it.
struct VskSrvThermalWeather {
    double strength = 5.0;   // mean climb, m/s
    double radius = 500.0;   // mean radius, m
    double ceiling = 2100.0; // m
    double area = 50.0;      // km around a player within which cells are stocked
    double dist = 5000.0;    // mean distance between thermals, m
};

class VskSrvThermalArea : public KbxObject {
public:
    VskSrvThermalArea(VskSrvThermalGrid* grid, int row, int column, double corner_lat, double corner_lon);

    // Drops the thermals that have died by now; an active cell is then
    // filled up to the grid's number of thermals per cell.
    void update(double now);
    // A thermal on the hill top above the point (or at the point on level
    // ground), handed to the server; false where there is no ground.
    bool createThermal(double lat, double lon);
    // The uphill walk of the weather, through the server's ground lookup.
    void findLocalMaximum(double& lat, double& lon, double& base, TzxSearchTriangle& tri, double bearing);

    bool active_ = false;
    bool needs_fill_ = true;  // empty at its last update: new thermals get a random age
    double corner_lat_, corner_lon_;
    int row_, column_;
    VskSrvThermalGrid* grid_;
    std::list<KbxRef<VskSrvThermal>> thermals_;  // oldest first
};

class VskSrvThermalGrid : public VskSrvThermalSource {
public:
    VskSrvThermalGrid() = default;
    // The cells point back at their grid.
    VskSrvThermalGrid(VskSrvThermalGrid const&) = delete;
    VskSrvThermalGrid& operator=(VskSrvThermalGrid const&) = delete;

    static constexpr float min_radius = 150.0f;    // m
    static constexpr float min_strength = 1.0f;    // m/s
    // Draws of a radius or a strength before the floor itself is taken.
    static constexpr int max_draws = 20;

    // int((w / dist) * (h / dist)) for a cell of w by h metres; 0 when the
    // distance is not a positive number.
    static int thermalsPerCell(double w, double h, double dist);
    // Rows and columns of at most 20 km (great-circle, 111195 m a degree)
    // for the extent; the extents in m.
    static void gridSize(double lat_min, double lon_min, double lat_max, double lon_max, int& rows, int& cols,
                         double& ns, double& ew);

    // Empty cells, inactive and to be filled, row by row. A weather whose
    // distance, radius or strength is not positive makes no thermals (said
    // once in the log).
    void initialize(VskSrvThermalHost* host, VskSrvThermalWeather const& weather, double origin_lat,
                    double origin_lon, double far_lat, double far_lon, int rows, int columns);
    // Cells near a player active, the others not; every cell with thermals
    // or active updated at the server time now.
    void update(double now);
    void getAllThermals(std::vector<KbxRef<VskSrvThermal>>& out) const override;

    // A uniform fraction in [0, 1] from the 15 low bits of random().
    static float fraction();
    // A normal draw around mean (spread 0.4 mean) of at least floor.
    static float drawAtLeast(double mean, float floor);

    VskSrvThermalHost* host_ = nullptr;
    VskSrvThermalWeather weather_;
    std::vector<KbxRef<VskSrvThermalArea>> areas_;  // index row * columns + column
    int rows_ = 0, columns_ = 0;
    double origin_lat_ = 9999.0, origin_lon_ = 9999.0;
    double far_lat_ = -9999.0, far_lon_ = -9999.0;
    double cell_height_ = 0.0, cell_width_ = 0.0;  // degrees
    int thermals_per_cell_ = 0;
    int thermal_count_ = 0;  // after the last update
    double now_ = 0.0;       // the time of the update under way
};
