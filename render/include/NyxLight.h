#pragma once
// A GL light. The render traversal writes its eye-space position and marks
// it changed; apply binds it to one GL light. Not a stored object.

#include "KbxObject.h"
#include "NyxColor.h"

class NyxLight : public KbxObject {
public:
    // Enables GL_LIGHT0 + index and sets its colours and then its position
    // under an identity model-view matrix, so the position is taken in eye
    // coordinates; the model-view matrix is left as it was.
    void apply(int index);

    // x, y, z, w: w 0 for a directional light (the default, along +z).
    float position_[4] = {0, 0, 1, 0};
    NyxColor4f ambient_{0.2f, 0.2f, 0.2f, 1};
    NyxColor4f diffuse_{1, 1, 1, 1};
    NyxColor4f specular_{1, 1, 1, 1};
    bool changed_ = true;
};
