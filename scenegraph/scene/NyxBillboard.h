#pragma once
// A group whose children the drawing turns towards the eye: upright about
// its local z axis, or screen aligned (local x to the right, y up, z
// towards the viewer). It has no record of its own and is stored as a
// plain group.

#include "NyxGroup.h"

class NyxBillboard : public NyxGroup {
public:
    explicit NyxBillboard(NyxScene* scene);

    void accept(NyxNodeVisitor& visitor) override;

    bool screen_aligned_ = false;
};
