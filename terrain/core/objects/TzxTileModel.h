#pragma once
// A scenery object placed on the terrain (a building, a mast) as the TIN
// tiles it stands on hold it: a scene node whose geometry is relative to an
// earth-centred reference point. It draws itself translated by its offset
// from the current drawing origin, so that large earth-centred coordinates
// never reach GL in single precision, and at most once per frame even when
// several tiles list it: the tiles stamp it after drawing.
//
// The application derives its own models (wind-driven parts) and hands them
// out through its TzxTileModelFactory.

#include "AmxPoint.h"
#include "AmxTransform3.h"
#include "KbxObject.h"
#include "KbxRef.h"
#include "NyxNode.h"

class NyxCamera;

class TzxTileModel : public KbxObject {
public:
    // node may be null: such a model never draws.
    TzxTileModel(AmxPoint3d const& position, NyxNode* node);
    ~TzxTileModel() override;

    // Draws the node unless frame is the stamped one; view is the camera's
    // model-view, origin the drawing origin (earth-centred).
    virtual void render(NyxCamera const& camera, AmxTransform3f const& view, AmxPoint3d const& origin, long frame);
    // The node again, white, inside a tile's shadow pass: the projected
    // shadow texture the tile set up falls on it as on the ground.
    virtual void renderShadow(NyxCamera const& camera, AmxTransform3f const& view, AmxPoint3d const& origin,
                              long frame);

    // Whether the model draws the same in every frame, so that a tile may
    // draw it merged with its neighbours (TzxTileModelBatch).
    virtual bool isStatic() const { return true; }

    AmxPoint3d position_;
    KbxRef<NyxNode> node_;
    long frame_stamp_ = 0;
    // Drawn inside a tile's merged models, not by itself.
    bool merged_ = false;

protected:
    // view times the translation to the model; false when there is nothing
    // to draw in this frame. On true the model-view matrix has been pushed
    // and translated, and the caller pops it.
    bool beginDraw(AmxTransform3f const& view, AmxPoint3d const& origin, long frame, AmxTransform3f& m);
};
