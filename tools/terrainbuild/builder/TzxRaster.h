#pragma once
// A height raster on a square lattice (rows north, columns east, one spacing
// in metres) with smooth sampling between its points, and the simple
// hydraulic erosion the demo landscape wears its ridges with.

#include <cstdint>
#include <vector>

class TzxRaster {
public:
    TzxRaster() = default;
    // rows x cols points, spacing m apart, the first at (north0, east0).
    TzxRaster(int rows, int cols, double spacing, double north0, double east0);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    double spacing() const { return spacing_; }
    float& at(int r, int c) { return h_[static_cast<std::size_t>(r) * cols_ + c]; }
    float at(int r, int c) const { return h_[static_cast<std::size_t>(r) * cols_ + c]; }
    std::vector<float>& values() { return h_; }
    std::vector<float> const& values() const { return h_; }
    double north(int r) const { return north0_ + r * spacing_; }
    double east(int c) const { return east0_ + c * spacing_; }
    // Whether (north, east) lies between the outer points.
    bool covers(double north, double east) const;
    // Catmull-Rom between the points, clamped at the border: smooth slopes,
    // exact at the points.
    double sample(double north, double east) const;

private:
    int rows_ = 0, cols_ = 0;
    double spacing_ = 1.0, north0_ = 0.0, east0_ = 0.0;
    std::vector<float> h_;
};

struct TzxErosionParams {
    int passes = 6;
    // Incision rate per pass: a cell is lowered towards the cell it drains to
    // by k * sqrt(catchment area in m^2) times its drop, solved implicitly so
    // that no pass digs below its outlet.
    double k = 0.0002;
    // Hillslope creep after each pass, as a fraction of the difference to
    // the mean of the four neighbours (0 .. 0.25).
    double creep = 0.05;
};

// Wears the raster down with a few passes of stream-power erosion: water
// runs to the steepest of the eight neighbours, the catchment of each point
// is summed from upstream, and steep points with large catchments are cut
// deepest, which carves gullies between spurs. weight (one value 0..1 per
// point, or empty for 1 everywhere) scales the work point by point. The
// result depends only on the input: the same raster gives the same bytes.
void tzxErode(TzxRaster& raster, TzxErosionParams const& params, std::vector<float> const& weight = {});
