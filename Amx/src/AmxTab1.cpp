/*
 * Keeps a lookup table as two parallel vectors, x_ and y_, and moves it between memory, binary
 * files and text streams. In a file the table is a 4-byte row count followed by an 8-byte x and y
 * per row; in text it is the count and then one pair per line. Both readers gather rows in local
 * vectors and swap them in at the end, so a failed binary read leaves the old table as it was. The
 * row count helpers at the top are shared with AmxTab2, whose rows are themselves tables of this
 * kind.
 */
#include "AmxTab1.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>

#include "AmxTabFile.h"
#include "KbxFileUtil.h"
#include "KbxLogger.h"
#include "KbxUtil.h"

bool AmxTabFile::readRowCount(FILE* file, int row_bytes, int& rows, size_t& expect)
{
    if (!file) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: no file to read from");
        return false;
    }
    int32_t n = 0;
    if (Kbx::freadLE(&n, 4, 1, file) != 1) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: file ends before the row count");
        return false;
    }
    // Checked before the size test, which a negative count would pass.
    if (n < 0) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: negative row count %d", n);
        return false;
    }
    long long const left = Kbx::bytesLeft(file);
    // The product is formed in 64 bits because a large count times row_bytes can overflow an int.
    // With 16-byte rows, a count of 3 needs 48 bytes and is refused when 40 are left; a negative
    // `left` skips the test.
    if (left >= 0 && static_cast<long long>(n) * row_bytes > left) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: %d rows announced but only %lld bytes follow", n, left);
        return false;
    }
    rows = n;
    expect = left >= 0 ? static_cast<size_t>(n) : static_cast<size_t>(std::min(n, chunk_rows));
    return true;
}

bool AmxTabFile::writeRowCount(FILE* file, int rows)
{
    int32_t const count = rows;
    if (!file || Kbx::fwriteLE(&count, 4, 1, file) != 1) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: could not write the row count");
        return false;
    }
    return true;
}

bool AmxTab1::sort_arg(sortpoint const& a, sortpoint const& b)
{
    // NaN has to sort consistently or std::sort may run off the range.
    if (std::isnan(a.x))
        return false;
    // NaN ranks after every number and two NaNs count as equal, so 2, NaN, 1 sorts to 1, 2, NaN.
    return a.x < b.x || std::isnan(b.x);
}

void AmxTab1::resize(int n)
{
    size_t const rows = n < 0 ? 0 : static_cast<size_t>(n);
    x_.resize(rows, 0.0);
    y_.resize(rows, 0.0);
}

// Sorts whole pairs so that each y stays with its x. std::sort is not stable, so rows with equal x
// may change places.
void AmxTab1::sortTable()
{
    int const n = size();
    std::vector<sortpoint> pts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        pts[static_cast<size_t>(i)] = sortpoint{x_[static_cast<size_t>(i)], y_[static_cast<size_t>(i)]};
    std::sort(pts.begin(), pts.end(), sort_arg);
    x_.clear();
    y_.clear();
    for (sortpoint const& p : pts)
        append(p.x, p.y);
}

int AmxTab1::read(FILE* file)
{
    int n = 0;
    size_t expect = 0;
    if (!AmxTabFile::readRowCount(file, 16, n, expect))
        return 0;

    std::vector<double> xs, ys;
    xs.reserve(expect);
    ys.reserve(expect);
    // Holds two doubles per row for one chunk at most. A count of 0 skips the loop, and the read
    // succeeds with an empty table.
    std::vector<double> buf(2 * static_cast<size_t>(std::min(n, AmxTabFile::chunk_rows)));
    int done = 0;
    while (done < n) {
        int const k = std::min(AmxTabFile::chunk_rows, n - done);
        int const got = Kbx::freadLE(buf.data(), 8, 2 * k, file);
        // `got` counts doubles, not rows: 5 doubles make two rows and the lone x is dropped, which
        // keeps the logged row count right.
        for (int j = 0; j + 1 < got; j += 2) {
            xs.push_back(buf[static_cast<size_t>(j)]);
            ys.push_back(buf[static_cast<size_t>(j) + 1]);
        }
        if (got != 2 * k) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: file ends after %zu of %d rows", xs.size(), n);
            return 0;
        }
        done += k;
    }
    x_.swap(xs);
    y_.swap(ys);
    return 1;
}

int AmxTab1::write(FILE* file) const
{
    int const n = size();
    if (!AmxTabFile::writeRowCount(file, n))
        return 0;
    std::vector<double> buf(2 * static_cast<size_t>(std::min(n, AmxTabFile::chunk_rows)));
    // 10000 rows go out as 4096, 4096 and 1808. A failure midway leaves the earlier chunks
    // written.
    for (int done = 0; done < n;) {
        int const k = std::min(AmxTabFile::chunk_rows, n - done);
        for (int j = 0; j < k; ++j) {
            buf[2 * static_cast<size_t>(j)] = x_[static_cast<size_t>(done + j)];
            buf[2 * static_cast<size_t>(j) + 1] = y_[static_cast<size_t>(done + j)];
        }
        if (Kbx::fwriteLE(buf.data(), 8, 2 * k, file) != 2 * k) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: could not write %d rows", n);
            return 0;
        }
        done += k;
    }
    return 1;
}

std::ostream& operator<<(std::ostream& os, AmxTab1 const& tab)
{
    int const n = tab.size();
    os << n << '\n';
    for (int i = 0; i < n; ++i)
        os << tab.x_[static_cast<size_t>(i)] << ' ' << tab.y_[static_cast<size_t>(i)] << '\n';
    return os;
}

std::istream& operator>>(std::istream& is, AmxTab1& tab)
{
    int n = 0;
    if (!(is >> n)) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: no row count in text");
        return is;
    }
    if (n < 0) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: negative row count %d in text", n);
        // Extracting a negative number succeeds, so the failure has to be set by hand for the
        // caller to see it.
        is.setstate(std::ios::failbit);
        return is;
    }
    // Rows are appended as they arrive, so a false count allocates nothing.
    std::vector<double> xs, ys;
    for (int i = 0; i < n; ++i) {
        double x = 0.0, y = 0.0;
        if (!(is >> x >> y)) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "lookup table: text ends after %d of %d rows", i, n);
            break;
        }
        xs.push_back(x);
        ys.push_back(y);
    }
    // Also reached after an early end: the complete rows replace the table while the stream stays
    // failed.
    tab.x_.swap(xs);
    tab.y_.swap(ys);
    return is;
}
