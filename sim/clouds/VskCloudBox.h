#pragma once
// One box of a cloud template: the corners between which its particles are
// scattered, how many, and the odds of the three texture classes for the
// particles nearer the cloud origin than the box centre ("inside") and
// those farther out ("outside").

#include <cstdint>
#include <cstdio>

#include "KbxObject.h"

class VskCloud;

class VskCloudBox : public KbxObject {
public:
    // The bytes of one box record.
    static constexpr int record_bytes = 52;

    VskCloudBox() = default;
    ~VskCloudBox() override;

    // One box record; false when the file ends first or a corner or an
    // extent is not a finite number (the box then holds what was read).
    bool readData(FILE* file);
    bool writeData(FILE* file) const;

    // Centred on (x, y) with sides w and l, reaching from z up by h metres
    // (so z1 < z0).
    void setGeometry(int x, int y, int z, int w, int l, int h);
    // Signed: negative for boxes made by setGeometry.
    float calcVolume() const;

    // Appends the box's particles to the cloud: the particle count times
    // detail of them (the program's cloud_detail), at least one, with sizes
    // from min_size to min_size + size_range. Draws from random(), the
    // texture cells from rand().
    void genParticles(float min_size, float size_range, VskCloud& cloud, double detail = 1.0) const;

    // A random atlas cell of the class.
    static int getBaseTex();
    static int getCoreTex();
    static int getFluffTex();

    // Corners; a "low" value may lie above the "high" one.
    float x0_ = 0, y0_ = 0, z0_ = 0;
    float x1_ = 0, y1_ = 0, z1_ = 0;
    std::int32_t base_in_ = 0, base_out_ = 0;
    std::int32_t core_in_ = 1, core_out_ = 2;
    std::int32_t fluff_in_ = 0, fluff_out_ = 1;
    std::int32_t count_ = 50;
};
