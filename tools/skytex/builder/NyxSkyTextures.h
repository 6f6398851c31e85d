#pragma once
// The sky's textures, drawn from simple functions: the sun sprite (a small
// white disc in a soft glow, premultiplied: colour equal to alpha), the
// lens-flare sprites (grey: a soft glow, a thin ring, a hexagonal ghost)
// and the faces of an environment cube map (sky above the horizon, ground
// below, seen along each face's directions as GL's cube-map lookup takes
// them, with +y up). Equal programs give equal pixels.

#include <string>
#include <vector>

#include "NyxImage.h"

namespace NyxSkyTextures {

// side x side, RGBA_32.
NyxImage sun(int side);
// side x side, MONO_8. kind 1 glow, 2 ring, 3 hexagon.
NyxImage flare(int kind, int side);
// The face named "posx", "negx", "posy", "negy", "posz" or "negz",
// side x side, RGB_24; an empty image for another name.
NyxImage envFace(std::string const& face, int side);
// The direction (not normalised) a face's texel (s, t in 0..1) is looked
// up with: GL's cube-map face selection inverted.
void faceDirection(std::string const& face, double s, double t, double dir[3]);
// The colour of the environment seen in a unit direction, +y up; 0..1.
void envColour(double const dir[3], double rgb[3]);

struct File {
    std::string name;
    NyxImage image;
};
// Every file with the name the simulator reads it under (in textures/).
std::vector<File> files();

}  // namespace NyxSkyTextures
