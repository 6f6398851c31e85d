#pragma once
// Colours the generated aircraft share, so the glider, its parts and the
// tug match.

#include "NyxColor.h"

namespace NyxPalette {

inline NyxColor4f const white{0.95f, 0.95f, 0.93f, 1};
inline NyxColor4f const grey{0.45f, 0.47f, 0.5f, 1};
inline NyxColor4f const dark{0.12f, 0.12f, 0.13f, 1};
inline NyxColor4f const black{0.03f, 0.03f, 0.03f, 1};
inline NyxColor4f const glass{0.55f, 0.7f, 0.85f, 0.35f};

}  // namespace NyxPalette
