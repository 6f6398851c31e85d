#include "GlassFixtures.h"

#include <cstdlib>
#include <filesystem>

#include "InstrumentFixtures.h"
#include "NyxGL.h"
#include "NyxGlassModels.h"
#include "NyxTexture.h"
#include "VskDataDir.h"
#include "base/VskDigitalScreen.h"

namespace glasstest {

int Image::dark(int x0, int y0, int x1, int y1) const {
    Pixel const bg = at(0, height - 1);
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Pixel const p = at(x, y);
            if (p[0] + p[1] + p[2] + 90 < bg[0] + bg[1] + bg[2]) ++n;
        }
    return n;
}

bool Image::same(Image const& other, int x0, int y0, int x1, int y1) const {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(at(x, y)[c] - other.at(x, y)[c]) > 8) return false;
    return true;
}

Image read(VskDigitalScreen& screen) {
    Image image;
    image.width = screen.res_x_;
    image.height = screen.res_y_;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    if (!screen.texture_ || screen.texture_->gl_name_ == 0) return image;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, screen.texture_->gl_name_);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return image;
}

void GlassTest::SetUp() {
    insttest::SceneGLTest::SetUp();
    saved_dir_ = Vsk::data_dir;
    Vsk::data_dir = data_.path();
    view_.addAircraft(&aircraft_);
    view_.options_.use_fbo = true;
    view_.options_.use_pbuffer = false;
}

void GlassTest::TearDown() {
    Vsk::data_dir = saved_dir_;
    insttest::SceneGLTest::TearDown();
}

void GlassTest::makeData(bool fonts) {
    std::string const dir = data_.path() + "/instruments";
    std::filesystem::create_directories(dir);
    NyxScene scene;
    for (auto const& file : NyxGlassModels::files())
        ASSERT_TRUE(insttest::saveModel(file.make(&scene).get(), dir + "/" + file.name));
    if (fonts) addFonts();
}

void GlassTest::addFonts() {
    std::string const dir = data_.path() + "/instruments";
    for (char const* font : {"sserif.ttf", "digital.ttf", "lnav.ttf"}) {
        std::error_code ec;
        std::filesystem::create_symlink(std::filesystem::canonical(std::string(VT_TEST_DATA_DIR) + "/instruments/" + font),
                                        dir + "/" + font, ec);
        ASSERT_FALSE(ec) << font;
    }
}

KbxRef<VskDigitalScreen> GlassTest::referenceScreen(int w, int h, float const background[4]) {
    KbxRef<VskDigitalScreen> screen = new VskDigitalScreen(scene_.get(), view_.options_);
    screen->setResolution(w, h);
    for (int i = 0; i < 4; ++i) screen->background_[i] = background[i];
    return screen;
}

}  // namespace glasstest
