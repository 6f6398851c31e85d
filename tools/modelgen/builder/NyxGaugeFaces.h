#pragma once
// The pictures of the gauge models: dial faces, bezels and the compass
// card, drawn with GL into an offscreen surface with our font and read
// back as RGBA images. Outside a dial the picture is transparent (alpha 0),
// so a round dial shows its case around it.
//
// Dials are laid out for these tables (needle degrees clockwise from the
// top, as the panel file's "args" and "vals" give them):
//   airspeed   km/h 0 -> 0, 250 -> 300 (labels every 20 km/h)
//   altimeter  one turn per 1000 of the long needle (digits 0 to 9)
//   fuel       empty at -60 degrees, full at +60 degrees
//   g-meter    g -4 -> -150, 8 -> 150 (labels every g)
//   variometer m/s -5 -> -260, 0 -> -90, 5 -> 80 (labels every m/s)
//   turn and slip: marks at +-22.5 degrees, half the needle's travel
//   tachometer rpm 0 -> -135, 3500 -> 135 (labels every 500 rpm)
//   oil temperature deg C 40 -> -60, 120 -> 60 (in kelvin, as the engine
//              gives it: 313.15 -> -60, 393.15 -> 60)

#include <string>
#include <vector>

#include "NyxImage.h"

class NyxFont;

namespace NyxGaugeFaces {

struct Picture {
    std::string name;  // file name: <gauge>_face.png, compass_card.png
    int width;
    int height;
    void (*draw)(NyxFont& font, int width, int height);
};
// Every picture the gauge models name.
std::vector<Picture> const& pictures();

// Draws the picture into an offscreen surface of the current GL context
// (frame buffers needed) and reads it back; false when there is no
// surface. GL state is as it was afterwards.
bool render(Picture const& picture, NyxFont& font, NyxImage& image);

}  // namespace NyxGaugeFaces
