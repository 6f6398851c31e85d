#pragma once
// Boxes sorted into the square cells of a lattice: the boxes that may hold a
// point are those listed in its cell, in the order they were given, so a
// search through them finds what a search through every box finds, ties
// included. The texel loops ask for roads and houses near each point this
// way instead of looking at every one.

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

class TzxBuckets {
public:
    // A box: north low, north high, east low, east high (m).
    using Box = std::array<double, 4>;

    TzxBuckets() = default;
    // Every box listed in each cell of size m that it reaches into.
    TzxBuckets(std::vector<Box> const& boxes, double size);

    // The boxes whose cells hold the point, in their order: every box that
    // holds the point is among them.
    std::span<std::uint32_t const> near(double north, double east) const {
        if (first_.empty()) return {};
        double const r = std::floor((north - north0_) / size_), c = std::floor((east - east0_) / size_);
        if (!(r >= 0.0 && c >= 0.0 && r < rows_ && c < cols_)) return {};
        std::size_t const k = static_cast<std::size_t>(r) * cols_ + static_cast<std::size_t>(c);
        return {items_.data() + first_[k], items_.data() + first_[k + 1]};
    }

private:
    double north0_ = 0.0, east0_ = 0.0, size_ = 1.0;
    int rows_ = 0, cols_ = 0;
    std::vector<std::uint32_t> first_;  // rows x cols + 1 starts into items_
    std::vector<std::uint32_t> items_;
};
