#pragma once
// The glass instruments on the software renderer: a data directory with
// their generated models and the tree's fonts, the screen's image read
// back, and the same fonts drawn by hand for a reference.

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FakeFlightView.h"
#include "GLTestSupport.h"
#include "InstrumentFixtures.h"
#include "NyxScene.h"
#include "TestSupport.h"
#include "VskAircraft.h"

class NyxFont;
class VskDigitalScreen;

namespace glasstest {

using Pixel = std::array<std::uint8_t, 4>;

// A screen's image, row 0 at the bottom.
struct Image {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;

    Pixel at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Pixels darker than the background in x0..x1 x y0..y1 (ends excluded).
    int dark(int x0, int y0, int x1, int y1) const;
    // The rectangles are equal within a small tolerance of rounding.
    bool same(Image const& other, int x0, int y0, int x1, int y1) const;
};

// The image of the screen's texture (frame-buffer mode).
Image read(VskDigitalScreen& screen);

class GlassTest : public insttest::SceneGLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The glass models in <data>/instruments; fonts: the tree's fonts too.
    void makeData(bool fonts = true);
    // Links the tree's fonts into <data>/instruments.
    void addFonts();
    std::string model(char const* name) const { return data_.path() + "/instruments/" + name; }
    // A screen as an instrument's, for drawing references by hand.
    KbxRef<VskDigitalScreen> referenceScreen(int w, int h, float const background[4]);

    vttest::TempDir data_;
    std::string saved_dir_;
    VskAircraft aircraft_;
    vttest::FakeFlightView view_;
};

}  // namespace glasstest
