#pragma once
// An inner tile of the quad tree. Each frame refine decides which children
// are active (finer detail needed and in view); render draws the active
// children and, as one triangle fan, the quadrants none covers, splitting
// the edges where a neighbour needs it.

#include <vector>

#include "tiles/TzxTile.h"

class TzxQuadTile : public TzxTile {
public:
    TzxQuadTile(TzxTerrain* terrain, TzxTile* parent, int dir);
    // Releases the children from slot 3 down.
    ~TzxQuadTile() override;

    bool isDeleteable() const override;
    void refine(NyxCamera const& camera, AmxTransform3f const& view, float k) override;
    void render(NyxCamera const& camera, AmxTransform3f const& view) override;
    bool activeTest(NyxCamera const& camera, AmxTransform3f const& view, float k) override;
    bool findTriangle(double lat, double lon, TzxSearchTriangle& search) override;
    TzxTile* findTile(double lat, double lon) override;
    TzxTile* findExistingTile(double lat, double lon, float size) override;
    void clearTextures() override;
    void cleanup(std::uint32_t t) override;
    void traverseMap2D(double lat_min, double lon_min, double lat_max, double lon_max, int width,
                       int height) override;
    void shadow(TzxShadowObject* shadow, int state, int& count) override;

    // The child in slot dir, made first when possible: a quad tile above the
    // second deepest level, a TIN tile below it when the terrain has TIN data.
    TzxTile* createChild(int dir);
    // Drops the whole subtree (the terrain's teardown).
    void releaseChildren();

    // The grid indices of the fan drawn for the quadrants no active child
    // covers, with their texture coordinates (u east, v north).
    void buildFan(std::vector<int>& vertices, std::vector<AmxPoint2f>& tex) const;

    enum Flags : std::uint8_t { WEST_SPLIT = 1, SOUTH_SPLIT = 2, EAST_SPLIT = 4, NORTH_SPLIT = 8 };
    bool childActive(int i) const { return (flags_ >> (4 + i)) & 1; }

    KbxRef<TzxTile> children_[4];
    std::uint8_t flags_ = 0;

private:
    // The fan and its skirts compiled for the flags and texture tile they
    // were drawn with (Tzx::use_display_lists): rebuilt only when either
    // changes, not in every frame.
    unsigned display_list_ = 0;
    TzxTile const* dl_texture_tile_ = nullptr;
    std::int16_t dl_flags_ = -1;
};
