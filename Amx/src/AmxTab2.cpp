/*
 * Keeps a table of two arguments as parallel vectors: x_ holds the first argument of each row and
 * rows_ an AmxTab1 over the second. Evaluation asks the two rows around the first argument for
 * their values and blends them linearly. Files and text nest the AmxTab1 format, each row being
 * its argument followed by a whole inner table. Both readers build a temporary table and move it
 * into place, but a broken file changes nothing whereas broken text keeps the rows completed
 * before the break.
 */
#include "AmxTab2.h"

#include <istream>
#include <ostream>
#include <utility>

#include "AmxTabFile.h"
#include "KbxLogger.h"
#include "KbxUtil.h"

double AmxTab2::eval(double a, double b) const
{
    int const m = size();
    if (m == 0)
        return 0.0;
    if (m == 1)
        return rows_[0].eval(b);
    // The last pair is the default, so an argument at or past the last row extrapolates from it,
    // and so does NaN, which fails every comparison below.
    int lo = m - 2;
    int hi = m - 1;
    if (a <= x_[0]) {
        lo = 0;
        hi = 1;
    } else {
        // Finds the first row above a, which relies on ascending x_. With 10, 20, 40 and a = 30 it
        // picks rows 1 and 2, and t is 0.5; a = 50 keeps the same pair with t = 1.5.
        for (int k = 1; k < m; ++k) {
            if (a < x_[static_cast<size_t>(k)]) {
                lo = k - 1;
                hi = k;
                break;
            }
        }
    }
    double const xl = x_[static_cast<size_t>(lo)];
    double const dx = x_[static_cast<size_t>(hi)] - xl;
    double const fl = rows_[static_cast<size_t>(lo)].eval(b);
    // Two rows with the same argument would divide by zero, so the lower one answers alone.
    if (dx == 0.0)
        return fl;
    double const t = (a - xl) / dx;
    double const fu = rows_[static_cast<size_t>(hi)].eval(b);
    return fl + t * (fu - fl);
}

int AmxTab2::read(FILE* file)
{
    // A row takes at least its argument and the count of its table.
    int m = 0;
    size_t expect = 0;
    if (!AmxTabFile::readRowCount(file, 12, m, expect))
        return 0;
    AmxTab2 tmp;
    tmp.x_.reserve(expect);
    tmp.rows_.reserve(expect);
    for (int i = 0; i < m; ++i) {
        double x = 0.0;
        if (Kbx::freadLE(&x, 8, 1, file) != 1) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: file ends after %d of %d rows", i, m);
            return 0;
        }
        AmxTab1 row;
        // The inner read checks its own count against what is left of the file, so a row with a
        // false count fails here.
        if (!row.read(file)) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: row %d of %d is incomplete", i, m);
            return 0;
        }
        tmp.x_.push_back(x);
        tmp.rows_.push_back(std::move(row));
    }
    *this = std::move(tmp);
    return 1;
}

int AmxTab2::write(FILE* file) const
{
    int const m = size();
    if (!AmxTabFile::writeRowCount(file, m))
        return 0;
    for (int i = 0; i < m; ++i) {
        if (Kbx::fwriteLE(&x_[static_cast<size_t>(i)], 8, 1, file) != 1) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: could not write row %d", i);
            return 0;
        }
        if (!rows_[static_cast<size_t>(i)].write(file))
            return 0;
    }
    return 1;
}

std::ostream& operator<<(std::ostream& os, AmxTab2 const& tab)
{
    int const m = tab.size();
    os << m << '\n';
    for (int i = 0; i < m; ++i)
        os << tab.x_[static_cast<size_t>(i)] << '\n' << tab.rows_[static_cast<size_t>(i)];
    return os;
}

std::istream& operator>>(std::istream& is, AmxTab2& tab)
{
    int m = 0;
    if (!(is >> m)) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: no row count in text");
        return is;
    }
    if (m < 0) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: negative row count %d in text", m);
        is.setstate(std::ios::failbit);
        return is;
    }
    AmxTab2 tmp;
    for (int i = 0; i < m; ++i) {
        double x = 0.0;
        if (!(is >> x)) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: text ends after %d of %d rows", i, m);
            break;
        }
        AmxTab1 row;
        // A row cut short leaves the stream failed, so it is dropped together with its argument.
        if (!(is >> row))
            break;  // the row's reader said why
        tmp.append(x, row);
    }
    tab = std::move(tmp);
    return is;
}
