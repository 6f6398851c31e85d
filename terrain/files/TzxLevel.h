#pragma once
// One level of detail of a TIN tile: interior and hidden triangles, the edge
// variants that match the neighbours' levels, and its file records.
//
// Readers return the bytes of index data stored, or -1 when the record is
// damaged (negative count, illegal primitive type, cut short); after -1 the
// file position is undefined and the caller gives up the tile record.

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "TzxTriStripColl.h"

namespace Tzx {
// Store each triangle-data record as one merged triangle list instead of
// one array per group (read side only).
inline bool use_triangle_lists = false;
// Triangles of the frame's drawing, drawn directly or compiled into a
// display list: each terrain starts it at 0 before it draws its tiles.
inline int triangle_count = 0;
}  // namespace Tzx

// Reads one triangle-data record into the collection; 0 groups leave it as
// it was.
int readTriangleData(FILE* file, TzxTriStripColl& coll);
// Writes one; returns the larger of max_index and every index written. Arrays
// hold one of the three triangle modes; an empty slot is written as an empty
// group and reads back as an empty slot.
int saveTriangleData(FILE* file, TzxTriStripColl const& coll, int max_index);

class TzxLevel {
public:
    explicit TzxLevel(int level) : level_(level) {}

    int load(FILE* file);
    // Returns the largest index written (-32767 without any).
    int save(FILE* file) const;
    // Largest index in any of the level's arrays, -1 without any.
    int largestIndex() const;
    // Draws every array of the collection with the vertex and texture
    // arrays the caller set up; arrays of more than Nyx::min_idx_vbo_size
    // indices go to element buffers when buffer objects are on. GL thread.
    static void renderStrips(TzxTriStripColl const& coll);

    TzxTriStripColl inner_strips_;
    TzxTriStripColl hidden_strips_;
    std::vector<TzxTriStripColl> south_edges_;  // variant k: southern neighbour at level k
    std::vector<TzxTriStripColl> west_edges_;
    std::array<TzxTriStripColl, 2> north_edge_;  // 1: northern neighbour drawn finer
    std::array<TzxTriStripColl, 2> east_edge_;
    std::int32_t level_;
    std::int32_t max_vertex_index_ = -1;
};
