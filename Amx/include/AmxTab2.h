#pragma once
// Two-dimensional lookup table: ascending row arguments, each with an AmxTab1
// over the second argument. Linear between rows and extrapolated linearly
// beyond the first and last row; the second argument is held inside each row.

#include <cstdio>
#include <iosfwd>
#include <vector>

#include "AmxTab1.h"

class AmxTab2 {
public:
    // Row arguments (ascending) and rows; always the same length.
    std::vector<double> x_;
    std::vector<AmxTab1> rows_;

    AmxTab2() = default;

    int size() const { return static_cast<int>(x_.size() < rows_.size() ? x_.size() : rows_.size()); }

    // Appends a row at the end.
    void append(double x, AmxTab1 const& row)
    {
        x_.push_back(x);
        rows_.push_back(row);
    }

    // Where the last lookup of one user ended: the upper row (1..size-1)
    // and the segments found in the lower and upper row.
    struct Hint {
        int row = 1;
        int lo = 1;
        int hi = 1;
    };

    // A table without rows gives 0; a single row ignores a. Row caches are
    // updated, so one table must not be evaluated from two threads at once.
    double eval(double a, double b) const;
    // The same searching from the caller's hint, which it updates: the table
    // is only read.
    double eval(double a, double b, Hint& hint) const
    {
        int const m = size();
        if (m == 0)
            return 0.0;
        if (m == 1)
            return rows_[0].eval(b, hint.lo);
        int const lo = lowerRow(a, hint.row);
        double const xl = x_[static_cast<size_t>(lo)];
        double const dx = x_[static_cast<size_t>(lo) + 1] - xl;
        double const fl = rows_[static_cast<size_t>(lo)].eval(b, hint.lo);
        if (dx == 0.0)
            return fl;
        double const t = (a - xl) / dx;
        double const fu = rows_[static_cast<size_t>(lo) + 1].eval(b, hint.hi);
        return fl + t * (fu - fl);
    }

    // The lower of the two rows a falls between (0..size-2): the first row
    // when a is at or below it, the last pair when a is beyond them (or not
    // a number), else the pair whose upper argument is the first above a.
    // Searched from hint (the upper row of an earlier call), which is
    // updated. At least two rows, arguments ascending.
    int lowerRow(double a, int& hint) const
    {
        int const m = size();
        double const* const xs = x_.data();
        if (a <= xs[0]) {
            hint = 1;
            return 0;
        }
        int k = hint;
        if (k < 1 || k > m - 1)
            k = k < 1 ? 1 : m - 1;
        while (k > 1 && a < xs[k - 1])
            --k;
        while (k < m - 1 && !(a < xs[k]))
            ++k;
        hint = k;
        return k - 1;
    }

    // Reads a binary block (int32 count, then per row its x as a double and
    // its AmxTab1 block), replacing the rows. Returns 0, with a log line, when
    // the file ends inside the block or a count is negative or larger than
    // what the file holds; the table is then unchanged. Else 1.
    int read(FILE* file);
    // Writes the binary block; 1 on success, 0 when writing failed.
    int write(FILE* file) const;
};

std::ostream& operator<<(std::ostream& os, AmxTab2 const& tab);
// Reads the text form, replacing the rows; a count of 0 empties the table.
// A count that cannot be read leaves the table as it is; a negative count or
// input that ends early is logged and fails the stream, keeping the complete
// rows read.
std::istream& operator>>(std::istream& is, AmxTab2& tab);
