#pragma once
// Short texts (a competition number, a registration) rendered off screen
// into a texture that is put on texture unit 0 of a list of nodes.

#include <string>
#include <vector>

#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxNode.h"
#include "NyxTexture.h"

class NyxFont;
class NyxScene;

namespace Vsk {

// Where a text of box w x h (pixels of the font) goes: an orthographic
// area of W x H with the box's origin at (x, y), so that the centred text
// takes 1/1.2 of the texture's width and 1/1.5 of its height.
struct TextLayout {
    int ortho_width;
    int ortho_height;
    int x;
    int y;
};
TextLayout textLayout(int text_width, int text_height);

// Renders text with font, centred on the background colour, into a
// width x height texture and puts it on unit 0 of the nodes' states.
// Through a frame-buffer object when use_fbo (then an FBO texture given as
// texture is drawn into again, and samples > 0 asks for multisampling
// where available), else through a pixel buffer when use_pbuffer. Null,
// with an error line and no node changed, when the given texture is no FBO
// texture, the FBO or the pixel buffer cannot be set up, or neither way is
// chosen. GL state, matrices and viewport are as they were afterwards.
KbxRef<NyxTexture> applyTextTexture(NyxScene* scene, std::vector<KbxRef<NyxNode>> const& nodes, NyxTexture* texture,
                                    std::string const& text, int width, int height, NyxColor4f const& text_colour,
                                    NyxColor4f const& background_colour, NyxFont* font, bool use_fbo,
                                    bool use_pbuffer, int samples);

// A modal error alert with message and explanation, back when the user has
// dismissed it; on standard error when no alert can be shown. Each text is
// cut to 255 bytes (never inside a UTF-8 sequence).
void errorMessage(char const* message, char const* explanation);

}  // namespace Vsk
