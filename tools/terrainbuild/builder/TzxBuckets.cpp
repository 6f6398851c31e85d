/*
 * Builds the cell lists in two passes over the boxes: the first counts the entries of each cell,
 * the second writes the box numbers into one shared array. Both passes use the same span, so the
 * counts match what is written. With no boxes or a size that isn't positive the lists stay empty.
 */
#include "TzxBuckets.h"

#include <algorithm>

TzxBuckets::TzxBuckets(std::vector<Box> const& boxes, double size) : size_(size) {
    if (boxes.empty() || !(size > 0.0)) return;
    double n1 = -1e300, e1 = -1e300;
    north0_ = east0_ = 1e300;
    for (Box const& b : boxes) {
        north0_ = std::min(north0_, b[0]);
        n1 = std::max(n1, b[1]);
        east0_ = std::min(east0_, b[2]);
        e1 = std::max(e1, b[3]);
    }
    // The extra cell takes edges on a lattice line: 400 m at size 200 gives 3 rows.
    rows_ = static_cast<int>(std::floor((n1 - north0_) / size_)) + 1;
    cols_ = static_cast<int>(std::floor((e1 - east0_) / size_)) + 1;
    // The cells a box reaches into, as the lookup finds them.
    auto span = [&](Box const& b, int& r0, int& r1, int& c0, int& c1) {
        r0 = static_cast<int>(std::floor((b[0] - north0_) / size_));
        r1 = std::min(rows_ - 1, static_cast<int>(std::floor((b[1] - north0_) / size_)));
        c0 = static_cast<int>(std::floor((b[2] - east0_) / size_));
        c1 = std::min(cols_ - 1, static_cast<int>(std::floor((b[3] - east0_) / size_)));
    };
    std::size_t const cells = static_cast<std::size_t>(rows_) * cols_;
    first_.assign(cells + 1, 0);
    int r0, r1, c0, c1;
    for (Box const& b : boxes) {
        span(b, r0, r1, c0, c1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) ++first_[static_cast<std::size_t>(r) * cols_ + c + 1];
    }
    // Turns the counts, kept one place later, into starts.
    for (std::size_t k = 0; k < cells; ++k) first_[k + 1] += first_[k];
    items_.resize(first_[cells]);
    // Write positions, copied so that first_ keeps the starts.
    std::vector<std::uint32_t> fill(first_.begin(), first_.end() - 1);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        span(boxes[i], r0, r1, c0, c1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) items_[fill[static_cast<std::size_t>(r) * cols_ + c]++] = static_cast<std::uint32_t>(i);
    }
}
