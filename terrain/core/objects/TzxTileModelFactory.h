#pragma once
// Makes the tile models a terrain places, so that the application can put
// its own model class in. A terrain without one makes this default.

#include "AmxPoint.h"
#include "KbxObject.h"

class NyxNode;
class TzxTileModel;

class TzxTileModelFactory : public KbxObject {
public:
    ~TzxTileModelFactory() override;

    // A new model at position (earth-centred) drawing node (may be null),
    // stamped 0; the caller takes the first reference.
    virtual TzxTileModel* createTileModel(AmxPoint3d const& position, NyxNode* node);
};
