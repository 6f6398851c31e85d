#pragma once
// One-dimensional lookup table: rows (x, y) with ascending x, evaluated by
// linear interpolation and held at the end values outside the table. Read and
// written as text (count, then "x y" rows) and as little-endian binary blocks
// (int32 count, then x and y of each row as doubles).

#include <cstdio>
#include <iosfwd>
#include <vector>

class AmxTab1 {
public:
    struct sortpoint {
        double x;
        double y;
    };
    // Orders by ascending x; not-a-number arguments sort after all others.
    static bool sort_arg(sortpoint const& a, sortpoint const& b);

    // Arguments (ascending) and values; always the same length.
    std::vector<double> x_;
    std::vector<double> y_;
    // Upper row of the segment found by the last eval; a search cache only.
    mutable int index_ = 1;

    AmxTab1() = default;

    int size() const { return static_cast<int>(x_.size() < y_.size() ? x_.size() : y_.size()); }

    // Appends a row at the end; no ordering or duplicate check.
    void append(double x, double y)
    {
        x_.push_back(x);
        y_.push_back(y);
    }

    // Linear interpolation; the first or last y outside the table. The search
    // starts at the segment of the previous call, so one table must not be
    // evaluated from two threads at once. A table without rows gives 0, one
    // with a single row gives that row's y.
    double eval(double x) const { return eval(x, index_); }

    // The same with a search start of the caller's own (any value will do;
    // updated to the segment found), so that a table shared by many users,
    // or by several threads, is only read: each keeps its hint where its
    // next argument is likely to be.
    double eval(double x, int& hint) const
    {
        int const n = size();
        if (n < 2)
            return n == 1 ? y_[0] : 0.0;
        return valueAt(segment(x, hint), x);
    }

    // The search alone, for tables of the same arguments: the segment i
    // (1..n-1) whose ends hold x, 0 when x lies below the table, n when
    // above it. At least two rows.
    int segment(double x, int& hint) const
    {
        int const n = size();
        double const* const xs = x_.data();
        int i = hint;
        if (i < 1 || i > n - 1)
            i = i < 1 ? 1 : n - 1;
        while (xs[i - 1] > x) {
            if (--i == 0) {
                hint = 1;
                return 0;
            }
        }
        while (x > xs[i]) {
            if (++i == n) {
                hint = n - 1;
                return n;
            }
        }
        hint = i;
        return i;
    }

    // The value at x in segment i as segment() gave it, for this table or
    // one with the same arguments.
    double valueAt(int i, double x) const
    {
        double const* const xs = x_.data();
        double const* const ys = y_.data();
        if (i == 0)
            return ys[0];
        if (i == size())
            return ys[i - 1];
        double const dx = xs[i] - xs[i - 1];
        if (dx == 0.0)
            return ys[i];
        return ys[i - 1] + (x - xs[i - 1]) / dx * (ys[i] - ys[i - 1]);
    }

    // Truncates to n rows or extends with rows (0, 0); negative n empties.
    void resize(int n);
    // Reorders the rows by ascending x (unstable for equal x); index_ stays.
    void sortTable();

    // Reads a binary block, replacing the rows. Returns 0, with a log line,
    // when the file ends inside the block or its count is negative or larger
    // than what the file holds; the table is then unchanged. Else 1.
    int read(FILE* file);
    // Writes the binary block; 1 on success, 0 when writing failed.
    int write(FILE* file) const;
};

std::ostream& operator<<(std::ostream& os, AmxTab1 const& tab);
// Reads the text form, replacing the rows. A count that cannot be read
// leaves the table as it is; a negative count or input that ends early is
// logged and fails the stream, keeping the complete rows read.
std::istream& operator>>(std::istream& is, AmxTab1& tab);
