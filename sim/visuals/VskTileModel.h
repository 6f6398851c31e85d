#pragma once
// Scenery objects that move with the wind: windsocks and flags. The terrain
// makes its tile models through the simulator's factory, whose models turn
// every animation node named with "wind_dir" into the surface wind and raise
// every "wind_str" node with its strength, each with some jitter smoothed
// over about three seconds. Models without such nodes draw as the terrain's
// own do.
//
//   KbxRef<VskTileModelFactory> factory = new VskTileModelFactory(&flight);
//   for (auto const& t : group->terrains_) t->tile_model_factory_ = factory;

#include <vector>

#include "KbxRef.h"
#include "NyxAnimationNode.h"
#include "control/VskFilter.h"
#include "objects/TzxTileModel.h"
#include "objects/TzxTileModelFactory.h"
#include "VskWindSource.h"


class VskTileModel : public TzxTileModel {
public:
    // wind (not owned) may be null: wind-driven models then do not draw.
    VskTileModel(AmxPoint3d const& position, NyxNode* node, VskWindSource const* wind);

    // The animation nodes of the subtree whose names contain name, in the
    // order found (other nodes of that name are skipped).
    static void findAnimNodes(NyxNode* node, char const* name, std::vector<KbxRef<NyxAnimationNode>>& out);

    // Turns and raises the wind nodes, then draws as the base does.
    void render(NyxCamera const& camera, AmxTransform3f const& view, AmxPoint3d const& origin, long frame) override;
    // Only without wind nodes, and with a wind: render draws nothing without.
    bool isStatic() const override { return wind_ && wind_dir_nodes_.empty() && wind_str_nodes_.empty(); }

    // The wind's bearing in degrees (0 blowing towards north, 90 towards
    // east) for a layer direction; false for a direction too short to have
    // one (still air).
    static bool windBearing(AmxVector3d const& v, double& degrees);

    std::vector<KbxRef<NyxAnimationNode>> wind_dir_nodes_;
    std::vector<KbxRef<NyxAnimationNode>> wind_str_nodes_;
    VskFilter strength_filter_;
    VskFilter direction_filter_;
    // The filtered bearing last shown, 0..360.
    double direction_ = 0.0;

private:
    VskWindSource const* wind_;
};

class VskTileModelFactory : public TzxTileModelFactory {
public:
    explicit VskTileModelFactory(VskWindSource const* wind) : wind_(wind) {}

    TzxTileModel* createTileModel(AmxPoint3d const& position, NyxNode* node) override;

private:
    VskWindSource const* wind_;
};
