/*
 * Holds what the kinds of tile share: their place in the vertex grid, the choice of a texture and
 * the GL helpers for drawing. The constructor derives corners, row, column and radius from the
 * parent. At draw time calcTextureTile climbs to the tile whose texture is fine enough,
 * findNearestTextureTile climbs on to a loaded one, and setTextureMatrix maps the tile into it.
 * Requests go to the terrain's reader on the way, and the texture's REQUESTED state holds back
 * both a second request and, until the terrain closes, deletion.
 */
#include "tiles/TzxTile.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <GL/gl.h>

#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxNoiseTexture2D.h"
#include "NyxProgram.h"
#include "NyxState.h"
#include "NyxTexCoordArray.h"
#include "NyxVertexArray.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "TzxTexConfig.h"
#include "objects/TzxShadowObject.h"
#include "requests/TzxTileRequests.h"
#include "tiles/TzxQuadTile.h"

namespace Tzx {

std::uint32_t now() { return static_cast<std::uint32_t>(std::time(nullptr)); }

int sphereState(NyxCamera const& camera, AmxTransform3f const& view, AmxPoint3f const& p, float radius) {
    // The matrix is column-major, with the translation in elements 12 to 14. The radius is passed
    // on unscaled, so the result holds only for a view that keeps lengths.
    float const* m = view.m_;
    float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    float const w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (w != 0.0f && w != 1.0f) {
        x /= w;
        y /= w;
        z /= w;
    }
    return camera.frustumTest(x, y, z, radius);
}

}  // namespace Tzx

namespace {

AmxPoint3d position(TzxTerrain const* t, int index) {
    TzxVertex const& v = t->vertices_[index];
    return AmxPoint3d(v.x, v.y, v.z);
}

}  // namespace

// A child keeps one corner of its parent and takes midpoints for the rest, by averaging grid
// indices. On a 9 by 9 grid the root has corners 0, 8, 72, 80; its south-west child gets 0, 4, 36,
// 40 and its north-east child 40, 44, 76, 80. The averages meet real grid vertices only while the
// tile spans an even number of cells.
TzxTile::TzxTile(TzxTerrain* terrain, TzxTile* parent, int dir) : parent_(parent), terrain_(terrain), dir_(dir) {
    int const w = terrain->cols_, h = terrain->rows_;
    if (!parent) {
        corners_[0] = 0;
        corners_[1] = w - 1;
        corners_[2] = (h - 1) * w;
        corners_[3] = h * w - 1;
        level_ = 0;
    } else {
        int const* p = parent->corners_;
        level_ = static_cast<std::int16_t>(parent->level_ + 1);
        int* c = corners_;
        switch (dir) {
            case Tzx::SOUTH_WEST:
                c[0] = p[0], c[1] = (p[0] + p[1]) >> 1, c[2] = (p[0] + p[2]) >> 1, c[3] = (p[0] + p[3]) >> 1;
                break;
            case Tzx::SOUTH_EAST:
                c[1] = p[1], c[0] = (p[0] + p[1]) >> 1, c[3] = (p[1] + p[3]) >> 1, c[2] = (p[0] + p[3]) >> 1;
                break;
            case Tzx::NORTH_WEST:
                c[2] = p[2], c[3] = (p[2] + p[3]) >> 1, c[0] = (p[0] + p[2]) >> 1, c[1] = (p[0] + p[3]) >> 1;
                break;
            default:
                c[3] = p[3], c[2] = (p[2] + p[3]) >> 1, c[1] = (p[1] + p[3]) >> 1, c[0] = (p[0] + p[3]) >> 1;
                break;
        }
    }
    // f is the tile's width in finest cells. Dividing the centre, not an edge, keeps rounding
    // errors half a tile away from the next number: with 4 levels a level 1 tile has f = 4, and
    // one centred 6 cells north of the terrain's edge gives 1.5, so row 1.
    double const f = std::ldexp(1.0, (terrain->num_levels_ - 1 - level_) & 31);
    row_ = static_cast<std::uint16_t>((((latS() + latN()) / 2) - terrain->lat_min_) / (f * terrain->dlat_));
    col_ = static_cast<std::uint16_t>((((lonW() + lonE()) / 2) - terrain->lon_min_) / (f * terrain->dlon_));
    // A one-cell tile has no grid vertex in its middle, so TzxTinTile replaces this radius with
    // one about its own centre.
    radius_ = static_cast<float>((position(terrain, corners_[0]) - position(terrain, centreVertex())).length());
    float sum = 0.0f;
    for (int c : corners_) sum += terrain->vertices_[c].elevation;
    mean_height_ = sum / 4.0f;
    TzxTerrain::memsize_ += sizeof(TzxTile);
}

TzxTile::~TzxTile() {
    if (TzxTile* p = parent_.get()) {
        // The cast relies on a parent being a TzxQuadTile, the class that has the slots. A slot
        // that already refers to another tile is left alone.
        KbxRef<TzxTile>& slot = static_cast<TzxQuadTile*>(p)->children_[dir_];
        if (slot.get() == this) slot = nullptr;
    }
    TzxTerrain::memsize_ -= sizeof(TzxTile);
}

double TzxTile::latS() const { return terrain_->latOf(corners_[0]); }
double TzxTile::latN() const { return terrain_->latOf(corners_[3]); }
double TzxTile::lonW() const { return terrain_->lonOf(corners_[0]); }
double TzxTile::lonE() const { return terrain_->lonOf(corners_[3]); }

bool TzxTile::contains(double lat, double lon) const {
    // Borders count as inside, so a point on a shared edge lies in both neighbours.
    return lat >= latS() && lat <= latN() && lon >= lonW() && lon <= lonE();
}

bool TzxTile::isDeleteable() const {
    return terrain_->closing_ || !(texture_ && texture_->state_ == TzxTexture::REQUESTED);
}

void TzxTile::clearTextures() {
    if (texture_ && texture_->state_ == TzxTexture::REQUESTED && terrain_->reader_)
        terrain_->reader_->cancelTexRequest(this);
    texture_ = nullptr;
}

void TzxTile::cleanup(std::uint32_t) {}

AmxVector3d TzxTile::vertexNormal(int) const { return AmxVector3d(0.0, 0.0, -1.0); }

TzxTexture* TzxTile::getCreateTexture() {
    if (texture_) texture_->checkEvicted();
    if (texture_ && texture_->state_ == TzxTexture::NOT_LOADED && texture_->fileExists() && terrain_->reader_) {
        // Evicted while the tile is still drawn with it: load it again.
        texture_->state_ = TzxTexture::REQUESTED;
        terrain_->reader_->addTexRequest(this);
    }
    if (!texture_) {
        std::string name;
        // A refused pattern names no file, so the texture counts as missing.
        if (!Tzx::formatTexPath(terrain_->tex_path_, level_, row_, col_, name)) name.clear();
        texture_ = new TzxTexture(name);
        if (texture_->fileExists() && terrain_->reader_) {
            texture_->state_ = TzxTexture::REQUESTED;
            terrain_->reader_->addTexRequest(this);
        } else {
            // A terrain without a reader ends here too. MISSING is not tried again: the reload
            // above looks only at NOT_LOADED.
            texture_->state_ = TzxTexture::MISSING;
        }
    }
    return texture_.get();
}

// Only a MISSING texture makes the parent ask for its own. While one is still on its way, the
// climb uses what the ancestors already have and requests nothing more. The root comes back even
// when it is not loaded, so callers test the result with tzxTileTextureLoaded or bind through
// tzxBindTileTexture, which does.
TzxTile* TzxTile::findNearestTextureTile(TzxTile* t) {
    TzxTexture* x = t->getCreateTexture();
    for (;;) {
        if (x) x->checkEvicted();
        if (x && x->state_ == TzxTexture::LOADED) return t;
        TzxTile* p = t->parent();
        if (!p) return t;
        if (x && x->state_ == TzxTexture::MISSING)
            x = p->getCreateTexture();
        else
            x = p->texture_.get();
        t = p;
    }
}

// p is half the tile's width in pixels, scaled by tex_scale_, and is compared with half a
// texture's size. Each step up halves what this tile gets of the texture: with a = 256 and p = 100
// it climbs while a is 256 and 128 and stops two levels up at 64. For s = 0, with the eye inside
// the tile's sphere, p is infinite and the climb does not start.
TzxTile* TzxTile::calcTextureTile(float s) {
    TzxTile* t = this;
    double a = terrain_->tex_half_size_;
    double const p = std::ldexp(1.0, (terrain_->num_levels_ - 1 - level_) & 31) * terrain_->half_spacing_ *
                     terrain_->tex_scale_ / s;
    while (t->level_ > 0 && p < a) {
        t = t->parent();
        a /= 2;
    }
    return findNearestTextureTile(t);
}

bool tzxTileTextureLoaded(TzxTile const* tt) {
    return tt && tt->texture_ && tt->texture_->state_ == TzxTexture::LOADED && tt->texture_->texture_;
}

void tzxBindTileTexture(TzxTile const* tt) {
    if (!tzxTileTextureLoaded(tt)) return;
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return;
    tt->texture_->touch();
    NyxState s;
    s.setTexture(tt->texture_->texture_.get(), 0);
    s.enableTexture(GL_TEXTURE_2D, 0);
    ctx->apply(s);
}

bool tzxApplyTileNoise(TzxTerrainGroup* group) {
    if (!Tzx::use_terrain_noise || !group || !group->noise_texture_ || !group->noise_program_) return false;
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return false;
    ctx->apply(group->noise_state_);
    // Still current from the tile before, it needs no second use. Linked at
    // its first use; a program that does not link leaves fixed function,
    // which must not see the noise on unit 1.
    NyxProgram* program = group->noise_program_.get();
    if (ctx->getRecord().getAttribute(NyxProgram::Type()) != program || program->getHandle() == 0 ||
        program->isDirty())
        ctx->applyAttribute(program);
    if (group->noise_program_->getHandle() != 0) return true;
    tzxRemoveTileNoise();
    return false;
}

void tzxRemoveTileNoise() {
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return;
    ctx->disableTexture(GL_TEXTURE_2D, 1);
    // A program of the default type stands for none in the record; applying
    // it switches programs off.
    static KbxRef<NyxProgram> const none(new NyxProgram);
    NyxStateAttribute const* now = ctx->getRecord().getAttribute(NyxProgram::Type());
    if (now != none.get()) ctx->applyAttribute(none.get());
    ctx->setActiveTextureUnit(0);
}

void tzxApplyTileArrays(NyxVertexArray* vertices, NyxTexCoordArray* tex_coords) {
    if (NyxContext* ctx = NyxContext::getCurrent()) {
        ctx->applyTexCoordArrays({KbxRef<NyxTexCoordArray>(tex_coords)});
        ctx->applyVertexArray(KbxRef<NyxVertexArray>(vertices));
        return;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    vertices->apply();
    tex_coords->apply(0);
}

// An edge shared by two triangles appears twice under the same sorted pair of indices, a border
// edge once. Triangles 0 1 2 and 2 1 3 share edge 1-2, so bands hang under 0-1, 1-3, 3-2 and 2-0.
// Sharing is seen by index alone: two vertices at one position with different numbers would leave
// a border between them.
void tzxDrawSkirts(std::vector<int> const& triangles, NyxVertexArray const& vertices,
                   NyxTexCoordArray const& tex_coords, AmxVector3f const& down) {
    // Each edge as its triangle runs it, under the key of its two ends.
    struct Edge {
        int lo, hi, from, to;
        bool operator<(Edge const& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
    };
    std::vector<Edge> edges;
    edges.reserve(triangles.size());
    for (std::size_t i = 0; i + 2 < triangles.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            int const a = triangles[i + k], b = triangles[i + (k + 1) % 3];
            edges.push_back({std::min(a, b), std::max(a, b), a, b});
        }
    // Sorting puts equal pairs next to each other, so the length of a run tells how many triangles
    // use the edge.
    std::sort(edges.begin(), edges.end());
    AmxVector3d const d(down.x * Tzx::skirt_depth, down.y * Tzx::skirt_depth, down.z * Tzx::skirt_depth);
    auto corner = [&](int i, bool low) {
        AmxPoint3d const t = tex_coords.getPoint3d(i);
        AmxPoint3d p = vertices.getPoint3d(i);
        if (low) p += d;
        glTexCoord2d(t.x, t.y);
        glVertex3d(p.x, p.y, p.z);
    };
    glBegin(GL_QUADS);
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && edges[j].lo == edges[i].lo && edges[j].hi == edges[i].hi) ++j;
        if (j - i == 1) {
            // The tile lies left of from -> to: this way round the band
            // faces out of it.
            int const a = edges[i].from, b = edges[i].to;
            corner(a, false), corner(a, true), corner(b, true), corner(b, false);
        }
        i = j;
    }
    glEnd();
}

// GL applies the scale first and then the shift. For the north-east child of tt both are 0.5, so
// its own coordinates 0 to 1 become 0.5 to 1 in tt's texture.
void TzxTile::setTextureMatrix(TzxTile const* tt, double width_deg, double height_deg) const {
    double const tw = tt->lonE() - tt->lonW(), th = tt->latN() - tt->latS();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(static_cast<float>((lonW() - tt->lonW()) / tw), static_cast<float>((latS() - tt->latS()) / th),
                 0.0f);
    glScalef(static_cast<float>(width_deg / tw), static_cast<float>(height_deg / th), 1.0f);
}

void TzxTile::drawMap2D() {
    TzxTile* tt = findNearestTextureTile(this);
    tzxBindTileTexture(tt);
    // The quad's texture coordinates run from 0 to 1 over this tile; the matrix narrows them to
    // its part of tt.
    setTextureMatrix(tt, lonE() - lonW(), latN() - latS());
    float const w = static_cast<float>(lonW()), e = static_cast<float>(lonE());
    float const s = static_cast<float>(latS()), n = static_cast<float>(latN());
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(w, s);
    glTexCoord2f(1, 0);
    glVertex2f(e, s);
    glTexCoord2f(1, 1);
    glVertex2f(e, n);
    glTexCoord2f(0, 1);
    glVertex2f(w, n);
    glEnd();
}
