#pragma once
// A tile of a terrain's quad tree over its vertex grid: four corner grid
// vertices, depth, bounding sphere, mean height, its own texture and the
// choice of the texture tile it is drawn with. Quad tiles are the inner
// nodes, TIN tiles (one grid cell each) the leaves.
//
// Ownership: a parent holds each child, and each child holds its parent, so
// a tile with children never has a count below 2. Tiles are used on the main
// thread; TIN tiles guard the data the reader extends with mutex_.

#include <cstdint>
#include <vector>

#include "AmxPoint.h"
#include "AmxTransform3.h"
#include "KbxMutex.h"
#include "KbxRef.h"
#include "TzxQueryTile.h"
#include "tiles/TzxTexture.h"

class NyxCamera;
class NyxTexCoordArray;
class NyxVertexArray;
class TzxSearchTriangle;
class TzxShadowObject;
class TzxTerrain;
class TzxTerrainGroup;

namespace Tzx {
// Child directions, also the corner numbers.
enum ChildDir : int { SOUTH_WEST = 0, SOUTH_EAST = 1, NORTH_WEST = 2, NORTH_EAST = 3 };

inline bool use_textures = false;       // tiles bind their textures
inline bool use_display_lists = true;   // TIN tiles compile their geometry
inline int num_quad_tiles = 0;          // live quad tiles
inline int num_tin_tiles = 0;           // live TIN tiles
inline int debug_count = 0;             // cleanup calls and deletability tests of the last cleanup
// How far the skirts under the tiles' borders hang, metres.
inline float skirt_depth = 20.0f;

// Wall clock in whole seconds: the tiles' access times.
std::uint32_t now();
// A sphere at p (drawing coordinates) through the view transform, with the
// division by w, classified by the camera: 0 outside, 1 inside, 2 crossing.
int sphereState(NyxCamera const& camera, AmxTransform3f const& view, AmxPoint3f const& p, float radius);
}  // namespace Tzx

class TzxTile : public TzxQueryTile {
public:
    // A root when parent is null (dir 4); else the quadrant dir of parent,
    // whose slot the caller fills.
    TzxTile(TzxTerrain* terrain, TzxTile* parent, int dir);
    ~TzxTile() override;

    // False while the texture is requested.
    bool isDeleteable() const override;

    virtual void refine(NyxCamera const& camera, AmxTransform3f const& view, float k) = 0;
    virtual void render(NyxCamera const& camera, AmxTransform3f const& view) = 0;
    virtual bool activeTest(NyxCamera const& camera, AmxTransform3f const& view, float k) = 0;
    virtual bool findTriangle(double lat, double lon, TzxSearchTriangle& search) = 0;
    // The leaf holding the point, made on the way when missing; null outside.
    virtual TzxTile* findTile(double lat, double lon) = 0;
    // The deepest existing tile holding the point whose error is not above size.
    virtual TzxTile* findExistingTile(double lat, double lon, float size) = 0;
    // Cancels a queued texture request and drops the texture.
    virtual void clearTextures();
    // Frees what has not been used since t (seconds).
    virtual void cleanup(std::uint32_t t);
    virtual void traverseMap2D(double lat_min, double lon_min, double lat_max, double lon_max, int width,
                               int height) = 0;
    // Registers the shadow on the visible tiles of this subtree that draw
    // themselves, counting each in count. state 2 (intersecting): the tiles
    // test themselves against the shadow's light camera.
    virtual void shadow(TzxShadowObject* shadow, int state, int& count) = 0;
    // The tile as one textured quad in map coordinates (x lon, y lat).
    void drawMap2D();

    // The texture, made on first use: requested when its file exists,
    // missing otherwise. An evicted texture is requested again.
    TzxTexture* getCreateTexture();
    // The nearest tile at or above t whose texture is loaded, or the root;
    // asks for the parents' textures on the way past missing ones.
    static TzxTile* findNearestTextureTile(TzxTile* t);
    // The texture tile for drawing at pixel size s (m per pixel).
    TzxTile* calcTextureTile(float s);
    // Binds tt's texture on unit 0 when it is loaded, and sets the texture
    // matrix to map this tile's extent into tt's; leaves the texture matrix
    // mode selected.
    void setTextureMatrix(TzxTile const* tt, double width_deg, double height_deg) const;

    AmxVector3d vertexNormal(int vertex) const override;
    float meanElevation() const override { return mean_height_; }

    TzxTile* parent() const { return parent_.get(); }
    double latS() const;
    double latN() const;
    double lonW() const;
    double lonE() const;
    bool contains(double lat, double lon) const;
    int centreVertex() const { return (corners_[0] + corners_[3]) >> 1; }

    KbxRef<TzxTile> parent_;
    TzxTerrain* terrain_;
    int dir_;
    std::uint16_t row_ = 0, col_ = 0;
    float radius_ = 0.0f;
    float mean_height_ = 0.0f;
    int frustum_state_ = 0;
    int corners_[4] = {0, 0, 0, 0};
    std::int16_t level_ = 0;
    std::uint32_t access_time_ = 0;
    KbxRef<TzxTexture> texture_;
    // The shadows falling on the tile in this frame.
    std::vector<KbxRef<TzxShadowObject>> shadows_;
    mutable KbxMutex mutex_{KbxMutex::RECURSIVE};
};

// Tile tt has a texture on the card to draw with.
bool tzxTileTextureLoaded(TzxTile const* tt);
// Binds the texture of tile tt on unit 0 when it is loaded.
void tzxBindTileTexture(TzxTile const* tt);
// The group's noise texture bound and enabled on unit 1 and its noise
// program current, through the context, when Tzx::use_terrain_noise is on
// and the program links. False, with nothing left switched on, otherwise.
// Left on after a tile, it is not applied again for the next.
bool tzxApplyTileNoise(TzxTerrainGroup* group);
// Undoes tzxApplyTileNoise: unit 1 off, no program, unit 0 active. Only
// what is on reaches GL.
void tzxRemoveTileNoise();
// The noise fades out at this many grid spacings from the eye
// (shaders/noise_vertex.glsl): a tile wholly beyond draws the same without it.
inline constexpr double tile_noise_fade_spacings = 8.0;
// Enables and sets the vertex and unit-0 texture-coordinate arrays, through
// the current context when there is one.
void tzxApplyTileArrays(NyxVertexArray* vertices, NyxTexCoordArray* tex_coords);
// Under every border edge of the triangles (index triples into the arrays,
// counter-clockwise seen from above; an edge that only one of them has), a
// band hanging Tzx::skirt_depth along down (a unit vector), facing out of
// the tile, in the edge's texture coordinates. Neighbouring tiles place
// their shared corners from different origins, a few millimetres apart in
// single precision: where a view ray slips between them it comes from the
// neighbour's side and meets the band, not the sky. From inside the tile
// the band lies under the tile's own ground, so culled back faces lose
// nothing.
void tzxDrawSkirts(std::vector<int> const& triangles, NyxVertexArray const& vertices,
                   NyxTexCoordArray const& tex_coords, AmxVector3f const& down);
