#pragma once
// The cloud particle atlas, drawn procedurally: 4 by 4 cells of white puffs
// whose alpha is their density. Cells 0 and 1 are base puffs (flat below),
// 4 to 7 core puffs (round and dense), 8 to 11 fluff (thin, ragged); the
// other cells stay empty, as no particle uses them.

#include "NyxImage.h"

// An RGBA image of 4 x cell pixels a side, the same every time.
NyxImage buildCloudAtlas(int cell = 64);
