#pragma once
// Colours in attribute records: four little-endian floats, r g b a.

#include "NyxColor.h"
#include "NyxObjectIO.h"

inline bool readColor(NyxObjectIO& stream, NyxColor4f& c) {
    return stream.read(c.r) && stream.read(c.g) && stream.read(c.b) && stream.read(c.a);
}

inline bool writeColor(NyxObjectIO& stream, NyxColor4f const& c) {
    return stream.write(c.r) && stream.write(c.g) && stream.write(c.b) && stream.write(c.a);
}

// GL takes a colour as an array of four floats.
inline void toArray(NyxColor4f const& c, float (&out)[4]) { out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a; }
