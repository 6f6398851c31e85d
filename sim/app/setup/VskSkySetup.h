#pragma once
// The sky's furniture of a flight, as the flight module sets it up: the sun
// sprite, the environment cube map and the lens flare, made from the
// textures under <data>/textures, and the colours the time of day gives the
// sprite and the flare. Free of the flight module, so that each is tested
// on its own.

#include <string>

#include "KbxRef.h"
#include "NyxColor.h"

class NyxCubeMap;
class NyxLensFlare;
class NyxScene;
class NyxTextureManager;
class VskSun;

namespace Vsk {

// The sprite with <data>/textures/sun.tif at 18900 m, 8000 m wide, facing
// the direction in white. Null when its texture cannot be read (logged): the
// flight goes on without it.
KbxRef<VskSun> makeSun(NyxScene* scene, std::string const& data_dir, double const sun_direction[3]);

// The cube map of <data>/textures/env_<face>.tif, faces +X, -X, +Y, -Y, +Z,
// -Z from posx, negx, posy, negy, posz, negz, linear filters. Nothing is
// read before it is first applied; a face that cannot be read then stays
// empty.
KbxRef<NyxCubeMap> makeEnvironmentMap(NyxTextureManager* manager, std::string const& data_dir);

// The eight flare sprites along the line from the screen centre through
// the sun, with <data>/textures/flare1..3.tif; a texture whose file cannot
// be read is kept and draws nothing.
KbxRef<NyxLensFlare> makeLensFlare(NyxScene* scene, std::string const& data_dir);

// The flare's colour: the sprite's colour times the flare scale, alpha too.
NyxColor4f flareColor(NyxColor4f const& sprite, float scale);

}  // namespace Vsk
