#pragma once
// One tree of a tree tile: a compact position inside the tile, its ground
// elevation, random scale and rotation bytes, its tree type and the placement
// matrix computed from them for the current camera.

#include <cstdint>

#include "AmxTransform3.h"
#include "AmxVector.h"

class TzxForestGen;

struct TzxTree {
    explicit TzxTree(int model = 0);

    void setScale(std::uint8_t s) { scale = s; }
    void setRotation(std::uint8_t r) { rotation = r; }

    // The placement from the tile transform, the offset of the tree from the
    // tile centre and the ground distance to the camera (degrees in): a
    // billboard turned to the camera beyond impostor_distance, else turned
    // by its rotation byte. rows: the matrix is stored row by row, as the
    // instancing program takes it; else column by column for the stack.
    void recalcMatrix(AmxTransform3f const& tile, AmxVector3f const& offset, double lat, double lon, double cam_lat,
                      double cam_lon, double impostor_distance, bool rows);
    // One draw of the tree's (or its billboard's) triangles from the
    // generator's shared arrays, counted into billboards or models.
    void redraw(TzxForestGen const& gen, int& billboards, int& models, float unused) const;

    std::uint16_t lat_pos = 0;    // 0 at the tile's lat0_, 65535 at lat1_
    std::uint16_t lon_pos = 0;
    std::int16_t elevation = 0;   // whole metres
    std::uint8_t scale = 0;
    std::uint8_t rotation = 0;
    float matrix[16];
    std::uint8_t model;           // tree type id
    bool billboard = false;
};
