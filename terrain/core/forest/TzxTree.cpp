/*
 * Turns a tree's packed bytes into a placement matrix and issues its draw. recalcMatrix picks
 * billboard or full model by ground distance and writes the matrix in the layout asked for; redraw
 * reads both results, so it belongs after a recalcMatrix whose rows argument equalled the
 * generator's has_vertex_program_.
 */
#define GL_GLEXT_PROTOTYPES
#include "forest/TzxTree.h"

#include <cmath>

#include <GL/gl.h>
#include <GL/glext.h>

#include "Amx.h"
#include "TzxGeo.h"
#include "forest/TzxForestGen.h"


TzxTree::TzxTree(int model) : model(static_cast<std::uint8_t>(model)) {
    for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void TzxTree::recalcMatrix(AmxTransform3f const& tile, AmxVector3f const& offset, double lat, double lon, double cam_lat,
                           double cam_lon, double impostor_distance, bool rows) {
    // With tree_scale 2.0, byte 0 gives 1.75 and byte 255 gives 2.25.
    double const s = Tzx::tree_scale - 0.25 + scale * 0.5 / 255.0;
    double const k = Tzx::earth_radius * Amx::deg_to_rad;
    double const north = (lat - cam_lat) * k;
    double const east = std::cos(cam_lat * Amx::deg_to_rad) * (lon - cam_lon) * k;
    double const d = std::sqrt(north * north + east * east);
    double theta;
    if (d > impostor_distance) {
        billboard = true;
        // Beyond a non-negative impostor_distance d is above zero, so the divisions hold.
        theta = -std::atan2(north / d, east / d);
    } else {
        billboard = false;
        // The byte spans half a turn, from 0 to pi.
        theta = rotation * Amx::pi / 255.0;
    }
    double const c = std::cos(theta), sn = std::sin(theta);
    // M = Translate(offset) * tile * Rz(theta) * Scale(s)
    double m[3][4];
    for (int r = 0; r < 3; ++r) {
        double const t0 = tile.m_[0 * 4 + r], t1 = tile.m_[1 * 4 + r], t2 = tile.m_[2 * 4 + r];
        m[r][0] = (t0 * c + t1 * sn) * s;
        m[r][1] = (-t0 * sn + t1 * c) * s;
        m[r][2] = t2 * s;
    }
    m[0][3] = offset.x;
    m[1][3] = offset.y;
    m[2][3] = offset.z;
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) {
            double const v = r < 3 ? m[r][col] : (col == 3 ? 1.0 : 0.0);
            // By rows the offset lands in elements 3, 7 and 11, by columns in 12, 13 and 14.
            matrix[rows ? r * 4 + col : col * 4 + r] = static_cast<float>(v);
        }
}

void TzxTree::redraw(TzxForestGen const& gen, int& billboards, int& models, float) const {
    auto const& list = billboard ? gen.bb_models_ : gen.models_;
    bool const instanced = gen.has_vertex_program_;
    if (instanced) {
        glMultiTexCoord4fv(GL_TEXTURE1, matrix);
        glMultiTexCoord4fv(GL_TEXTURE2, matrix + 4);
        glMultiTexCoord4fv(GL_TEXTURE3, matrix + 8);
    } else {
        glPushMatrix();
        glMultMatrixf(matrix);
    }
    // A type id past the end of the list draws nothing but is still counted below.
    if (model < list.size()) TzxForestGen::drawTriangles(list[model]);
    ++(billboard ? billboards : models);
    if (!instanced) glPopMatrix();
}
