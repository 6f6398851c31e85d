#pragma once
// A whole TIN tile record of a .tin file: level errors, vertices, the
// optional normal block and the level records. The terrain reads records
// piece by piece; this form writes them and reads them back whole (builders,
// checks, tests).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "TzxLevel.h"

namespace Tzx {

struct TinRecord {
    std::vector<float> level_errors;   // m, level 0 (coarsest) first
    std::vector<std::uint16_t> lat;    // fraction 0..65535 of the cell from its south edge
    std::vector<std::uint16_t> lon;    // fraction of the cell from its west edge
    std::vector<std::int16_t> height;  // m
    std::vector<std::int8_t> normals;  // 3 per vertex, north-east-down x 127
    std::vector<std::unique_ptr<TzxLevel>> levels;

    // Reads a record at the current position; with_normals as
    // hasNormalBlock() of the terrain. Refuses negative or oversized counts,
    // a normal block that is not 3 bytes per vertex, and level indices beyond
    // the vertices, with a log line; never reads beyond limit bytes.
    bool read(FILE* file, bool with_normals, long limit);
    // Writes the record; levels.size() must equal level_errors.size() and
    // normals be empty or 3 per vertex. False on a write error.
    bool write(FILE* file, bool with_normals) const;
};

}  // namespace Tzx
