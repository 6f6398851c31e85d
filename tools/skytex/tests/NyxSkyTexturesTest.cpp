// The sky textures: the committed files are the generator's output, the
// sun is premultiplied white fading to nothing at its border, the flares
// have their shapes, and the environment faces, looked up by GL as a cube
// map on llvmpipe, show sky above the horizon and ground below it.

#include <GL/gl.h>

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxCubeMap.h"
#include "NyxImageTiffIO.h"
#include "NyxSkyTextures.h"
#include "NyxTextureUnit.h"
#include "TestSupport.h"

namespace {

std::string const committed = VT_SOURCE_DIR "/data/textures/";

// Grey (or alpha) at a fraction of the side from the centre, along x.
int at(NyxImage const& image, double r, int channel, int channels) {
    int const side = image.width();
    int const i = static_cast<int>((r + 1) / 2 * side), j = side / 2;
    return image.getData()[(static_cast<size_t>(j) * side + std::min(i, side - 1)) * channels + channel];
}

TEST(NyxSkyTexturesTest, CommittedFilesAreTheGeneratorsOutput) {
    vttest::TempDir dir;
    auto const files = NyxSkyTextures::files();
    ASSERT_EQ(files.size(), 10u);
    for (auto const& f : files) {
        std::string const path = dir.file(f.name);
        NyxImageTiffIO writer(path.c_str());
        ASSERT_TRUE(writer.save(f.image)) << f.name;
        EXPECT_EQ(vttest::readFile(path), vttest::readFile(committed + f.name)) << f.name;
    }
}

TEST(NyxSkyTexturesTest, TheSunIsPremultipliedAndFadesOut) {
    NyxImage const sun = NyxSkyTextures::sun(128);
    ASSERT_EQ(sun.format(), NyxImage::RGBA_32);
    unsigned char const* p = sun.getData();
    for (size_t i = 0; i < size_t(128) * 128; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(p[i * 4 + c], p[i * 4 + 3]) << i;
    EXPECT_EQ(at(sun, 0.0, 3, 4), 255);   // the disc
    EXPECT_EQ(at(sun, 0.05, 3, 4), 255);
    int const glow = at(sun, 0.3, 3, 4);  // the glow around it
    EXPECT_GT(glow, 20);
    EXPECT_LT(glow, 128);
    EXPECT_EQ(at(sun, 0.995, 3, 4), 0);  // nothing at the border
    EXPECT_EQ(p[3], 0);                  // nor in the corners
}

TEST(NyxSkyTexturesTest, FlaresHaveTheirShapes) {
    NyxImage const glow = NyxSkyTextures::flare(1, 64);
    NyxImage const ring = NyxSkyTextures::flare(2, 64);
    NyxImage const hexagon = NyxSkyTextures::flare(3, 64);
    for (NyxImage const* f : {&glow, &ring, &hexagon}) {
        ASSERT_EQ(f->format(), NyxImage::MONO_8);
        EXPECT_EQ(at(*f, 0.99, 0, 1), 0);
    }
    EXPECT_GT(at(glow, 0.0, 0, 1), 240);
    EXPECT_GT(at(glow, 0.0, 0, 1), at(glow, 0.5, 0, 1));
    // The ring: bright on its rim, dim inside.
    EXPECT_GT(at(ring, 0.7, 0, 1), 180);
    EXPECT_LT(at(ring, 0.0, 0, 1), 40);
    // The hexagon: filled to its flat edge at 0.75, dark beyond.
    EXPECT_GT(at(hexagon, 0.6, 0, 1), 100);
    EXPECT_EQ(at(hexagon, 0.9, 0, 1), 0);
    // A corner of the hexagon lies further out than its flat edge.
    int const side = 64;
    auto grey = [&](double x, double y) {
        return hexagon.getData()[static_cast<size_t>((y + 1) / 2 * side) * side + static_cast<size_t>((x + 1) / 2 * side)];
    };
    EXPECT_EQ(grey(0.0, 0.78), 0);           // beyond a flat edge (top)
    EXPECT_GT(grey(0.78, 0.0), 0);           // inside a corner (right)
}

TEST(NyxSkyTexturesTest, FaceDirectionsInvertGLsFaceSelection) {
    // GL picks the face by the largest component and maps the other two to
    // s and t; here the centre and two corners of every face come back.
    struct Case {
        char const* face;
        double s, t;
        double dir[3];
    } const cases[] = {
        {"posx", 0.5, 0.5, {1, 0, 0}},  {"posx", 0, 0, {1, 1, 1}},    {"negx", 0, 0, {-1, 1, -1}},
        {"posy", 0, 0, {-1, 1, -1}},    {"negy", 0, 0, {-1, -1, 1}},  {"posz", 1, 0, {1, 1, 1}},
        {"negz", 1, 1, {-1, -1, -1}},   {"negy", 0.5, 0.5, {0, -1, 0}},
    };
    for (Case const& c : cases) {
        double d[3];
        NyxSkyTextures::faceDirection(c.face, c.s, c.t, d);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(d[k], c.dir[k]) << c.face << " " << c.s << " " << c.t << " " << k;
    }
    EXPECT_EQ(NyxSkyTextures::envFace("up", 8).width(), 0);
}

class NyxSkyTexturesGLTest : public vttest::GLContextTest {};

TEST_F(NyxSkyTexturesGLTest, TheCubeMapShowsSkyAboveAndGroundBelow) {
    // The committed faces read by a cube map as the simulator makes it.
    KbxRef<NyxCubeMap> map = new NyxCubeMap(nullptr, NyxImage::RGBA_32);
    char const* const faces[] = {"posx", "negx", "posy", "negy", "posz", "negz"};
    for (int i = 0; i < 6; ++i)
        map->setFaceReader(i, NyxImageIO::create((committed + "env_" + faces[i] + ".tif").c_str(), nullptr));
    map->mag_filter_ = map->min_filter_ = GL_LINEAR;
    NyxTextureUnit unit;
    map->apply(unit);
    ASSERT_NE(map->gl_name_, 0u);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, width, height);
    // One point per direction, each a pixel of its own.
    struct Probe {
        float dir[3];
        bool sky;
    } const probes[] = {
        {{0, 1, 0}, true},     {{0, -1, 0}, false},   {{1, 0.3f, 0}, true},   {{1, -0.3f, 0}, false},
        {{-1, 0.2f, 0.5f}, true}, {{0.4f, -0.2f, -1}, false}, {{0.3f, 0.4f, 1}, true}, {{-0.2f, -0.5f, -1}, false},
    };
    glPointSize(1);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_POINTS);
    for (int k = 0; k < 8; ++k) {
        glTexCoord3fv(probes[k].dir);
        // The centre of pixel (k, height / 2).
        glVertex2f((k + 0.5f) / width * 2 - 1, (height / 2 + 0.5f) / height * 2 - 1);
    }
    glEnd();
    EXPECT_EQ(glErrors(), 0u);
    for (int k = 0; k < 8; ++k) {
        auto const px = readPixel(k, height / 2);
        SCOPED_TRACE(k);
        if (probes[k].sky) {
            EXPECT_GT(px[2], px[0] + 20) << "blue sky: " << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
        } else {
            EXPECT_LT(px[2], px[0]) << "brown ground: " << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
        }
    }
}

}  // namespace
