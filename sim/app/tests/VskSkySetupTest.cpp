// The sky's furniture as a flight sets it up, on llvmpipe: the lens flare's
// eight sprites lie on the line from the screen centre through the sun, a
// flare texture without a file draws nothing, the environment map reads its
// faces only when first applied and leaves a missing face empty, and the
// sun sprite is left out when its texture cannot be read. In a flight: the
// models that ask for it reflect the flight's environment map, whose faces
// load when the first of them is drawn, and a flight whose sun texture is
// missing flies on without the sprite.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "LogCapture.h"
#include "NyxCamera.h"
#include "NyxCubeMap.h"
#include "NyxGL.h"
#include "NyxGroup.h"
#include "NyxImage.h"
#include "NyxImageTiffIO.h"
#include "NyxLensFlare.h"
#include "NyxMaterialAttribute.h"
#include "NyxNativeIO.h"
#include "NyxRenderNode.h"
#include "NyxScene.h"
#include "NyxShininess.h"
#include "NyxState.h"
#include "NyxTextureUnit.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftVisual.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "flight/VskFlightModule.h"
#include "setup/VskSimBuilder.h"
#include "setup/VskSkySetup.h"
#include "VskSun.h"

namespace {

// A plain image of one grey level written as TIFF.
void writeImage(std::string const& path, NyxImage::Format format, int side) {
    int const channels = format == NyxImage::MONO_8 ? 1 : format == NyxImage::RGB_24 ? 3 : 4;
    NyxImage image(std::vector<unsigned char>(size_t(side) * side * channels, 255), side, side, format);
    NyxImageTiffIO writer(path.c_str());
    ASSERT_TRUE(image.save(writer)) << path;
}

class VskSkySetupTest : public vttest::GLContextTest {
protected:
    VskSkySetupTest() { EXPECT_EQ(mkdir(textures().c_str(), 0755), 0); }

    std::string textures() const { return dir_.file("textures"); }

    // Grey level at device position (x, y).
    int grey(float x, float y) {
        return readPixel(int((x + 1) * 0.5f * width), int((y + 1) * 0.5f * height))[0];
    }

    vttest::TempDir dir_;
    NyxScene scene_;
    vttest::StderrCapture quiet_;
};

TEST_F(VskSkySetupTest, FlareSpritesLieOnTheLineThroughTheSun) {
    for (int k = 1; k <= 3; ++k) writeImage(textures() + "/flare" + std::to_string(k) + ".tif", NyxImage::MONO_8, 8);
    KbxRef<NyxLensFlare> flare = Vsk::makeLensFlare(&scene_, dir_.path());
    ASSERT_EQ(flare->sprites_.size(), 8u);
    // The table's textures: 1, 3, 2, 2, 3, 2, 2, 3, three distinct ones.
    int const which[8] = {0, 2, 1, 1, 2, 1, 1, 2};
    NyxTexture* textures[3] = {flare->sprites_[0].texture.get(), flare->sprites_[2].texture.get(),
                               flare->sprites_[1].texture.get()};
    EXPECT_TRUE(textures[0] != textures[1] && textures[1] != textures[2] && textures[0] != textures[2]);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(flare->sprites_[i].texture.get(), textures[which[i]]) << i;

    // The sun projects to (0.6, 0.3): every sprite centre along that line,
    // at its position, lit; points off the line stay dark.
    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, width, height};
    camera->setPerspective(90, 1, 1, 10000);
    flare->light_position_ = AmxPoint3f(0.6f * 4900, 0.3f * 4900, -4900);
    NyxColor4f const c = Vsk::flareColor(NyxColor4f(1, 1, 1, 1), 1.0f);
    for (int i = 0; i < 4; ++i) flare->color_[i] = c[i];
    scene_.root_->addChild(flare.get());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_.redraw(camera.get());
    EXPECT_EQ(glErrors(), 0u);
    for (auto const& s : flare->sprites_) {
        SCOPED_TRACE(s.position);
        EXPECT_GT(grey(0.6f * s.position, 0.3f * s.position), 60);
    }
    // Across the line, beyond the largest sprite's half size (0.2).
    for (float t : {-0.5f, 0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(grey(0.6f * t - 0.3f * 0.9f, 0.3f * t + 0.6f * 0.9f), 0);
        EXPECT_EQ(grey(0.6f * t + 0.3f * 0.9f, 0.3f * t - 0.6f * 0.9f), 0);
    }
}

TEST_F(VskSkySetupTest, AFlareWithoutItsFileDrawsNothing) {
    // No files at all: the node is still made, with its eight sprites,
    // and draws nothing.
    KbxRef<NyxLensFlare> flare = Vsk::makeLensFlare(&scene_, dir_.path());
    ASSERT_EQ(flare->sprites_.size(), 8u);
    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, width, height};
    camera->setPerspective(90, 1, 1, 10000);
    flare->light_position_ = AmxPoint3f(0, 0, -4900);
    scene_.root_->addChild(flare.get());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    scene_.redraw(camera.get());
    EXPECT_EQ(glErrors(), 0u);
    for (float t : {-0.5f, 0.0f, 0.33f, 0.95f}) EXPECT_EQ(grey(0, t), 0) << t;
    EXPECT_EQ(grey(0, 0), 0);
}

TEST_F(VskSkySetupTest, FlareColourIsTheSpritesTimesTheScaleAlphaToo) {
    struct Case {
        float scale;
        NyxColor4f out;
    } const cases[] = {{1.0f, {0.9f, 0.6f, 0.5f, 1.0f}}, {0.5f, {0.45f, 0.3f, 0.25f, 0.5f}}, {0.0f, {0, 0, 0, 0}}};
    for (Case const& c : cases) {
        NyxColor4f const out = Vsk::flareColor(NyxColor4f(0.9f, 0.6f, 0.5f, 1.0f), c.scale);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], c.out[i]) << c.scale << " channel " << i;
    }
}

TEST_F(VskSkySetupTest, EnvironmentFacesLoadWhenFirstAppliedAMissingOneStaysEmpty) {
    // Every face but -X (negx).
    for (char const* face : {"posx", "posy", "negy", "posz", "negz"})
        writeImage(textures() + "/env_" + face + ".tif", NyxImage::RGB_24, 8);
    KbxRef<NyxCubeMap> map = Vsk::makeEnvironmentMap(&scene_.texture_manager_, dir_.path());
    char const* const order[6] = {"env_posx.tif", "env_negx.tif", "env_posy.tif",
                                  "env_negy.tif", "env_posz.tif", "env_negz.tif"};
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(map->getFaceReader(i), nullptr) << i;
        EXPECT_EQ(map->getFaceReader(i)->fileName(), textures() + "/" + order[i]);
    }
    EXPECT_EQ(map->min_filter_, unsigned(GL_LINEAR));
    EXPECT_EQ(map->mag_filter_, unsigned(GL_LINEAR));
    // Nothing read yet.
    EXPECT_EQ(map->gl_name_, 0u);

    NyxTextureUnit unit;
    map->apply(unit);
    ASSERT_NE(map->gl_name_, 0u);
    glBindTexture(GL_TEXTURE_CUBE_MAP, map->gl_name_);
    for (int i = 0; i < 6; ++i) {
        GLint w = -1;
        glGetTexLevelParameteriv(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), 0, GL_TEXTURE_WIDTH, &w);
        EXPECT_EQ(w, i == 1 ? 0 : 8) << order[i];
    }
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskSkySetupTest, TheSunIsLeftOutWhenItsTextureCannotBeRead) {
    double const east[3] = {0, 1, 0};
    EXPECT_FALSE(Vsk::makeSun(&scene_, dir_.path(), east));
    EXPECT_NE(quiet_.text().find("Failed to load sun texture: " + textures() + "/sun.tif\n"), std::string::npos);

    writeImage(textures() + "/sun.tif", NyxImage::RGBA_32, 8);
    KbxRef<VskSun> sun = Vsk::makeSun(&scene_, dir_.path(), east);
    ASSERT_TRUE(sun);
    EXPECT_FLOAT_EQ(sun->distance_, 18900);
    EXPECT_FLOAT_EQ(sun->size_, 8000);
    // Facing east from the start, untinted.
    sun->recalcBSphere();
    EXPECT_FLOAT_EQ(sun->bs_center_.y, 18900);
    EXPECT_FLOAT_EQ(sun->bs_center_.x, 0);
}

// ---- in a flight ----

// Drawn wherever the walk reaches it; notes the cube map bound on texture
// unit 1 and whether cube mapping is on there.
class CubeMapProbe : public NyxRenderNode {
public:
    using NyxRenderNode::NyxRenderNode;
    void recalcBSphere() override {
        bs_radius_ = 1e6f;
        bsphere_dirty_ = false;
    }
    void redraw(NyxCamera const&, AmxTransform3f const&) override {
        GLint active = 0, name = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glActiveTexture(GL_TEXTURE1);
        glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &name);
        enabled_ = glIsEnabled(GL_TEXTURE_CUBE_MAP) == GL_TRUE;
        glActiveTexture(GLenum(active));
        bound_ = GLuint(name);
        ++draws_;
    }
    GLuint bound_ = 0;
    bool enabled_ = false;
    int draws_ = 0;
};

class VskFlightSkyTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        saved_opts_ = VskApplication::opts_;
        Vsk::data_dir = VT_TEST_DATA_DIR;
        NyxGL::initExtensions();
        NyxScene scene;
        KbxRef<NyxGroup> model = new NyxGroup(&scene);
        model->name_ = "canopy";
        NyxNativeIO io;
        ASSERT_TRUE(io.save(model.get(), dir_.file("canopy.nyx").c_str(), nullptr));
    }
    void TearDown() override {
        flight_.reset();
        Vsk::data_dir.clear();
        VskApplication::opts_ = saved_opts_;
        Nyx::use_env_map = true;
        vttest::GLContextTest::TearDown();
    }
    void start(bool env_mapping) {
        flight_.reset();
        VskApplication::opts_.env_mapping = env_mapping;
        VskApplication::opts_.show_cockpit = true;
        flight_ = std::make_unique<VskFlightModule>(nullptr);
        flight_->resizeEvent(width, height);
        ASSERT_TRUE(flight_->initialize());
    }
    VskAircraftBuilder::ModelBlock block(bool env_map) const {
        VskAircraftBuilder::ModelBlock b;
        b.cockpit = true;
        b.file = "canopy.nyx";
        b.model_path = dir_.file("canopy.nyx");
        b.texture_dir = dir_.path() + "/textures";
        b.env_map = env_map;
        return b;
    }
    // The group read from the file: under the visual's root and centre of
    // gravity, the block's placing transform.
    static NyxNode* loaded(VskAircraftVisual const& visual) {
        NyxNode* placed = visual.cg_transform_->getChildren().front().get();
        return static_cast<NyxGroup*>(placed)->getChildren().front().get();
    }

    vttest::TempDir dir_;
    VskOptions saved_opts_;
    std::unique_ptr<VskFlightModule> flight_;
};

TEST_F(VskFlightSkyTest, ModelsThatAskForItReflectTheFlightsMap) {
    struct Case {
        bool env_mapping, env_map, reflects;
    } const cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.env_mapping ? "mapping on" : "mapping off") + (c.env_map ? ", asked" : ", not asked"));
        start(c.env_mapping);
        EXPECT_EQ(bool(flight_->env_map_), c.env_mapping);
        EXPECT_EQ(Nyx::use_env_map, c.env_mapping);
        VskAircraft aircraft;
        std::unique_ptr<VskVisualHook> model(flight_->builder_->loadModel(block(c.env_map), aircraft, *flight_));
        ASSERT_NE(model, nullptr);
        NyxNode* root = loaded(static_cast<VskAircraftVisual&>(*model));
        if (!c.reflects) {
            // Drawn as the file says.
            EXPECT_FALSE(root->state_);
            continue;
        }
        ASSERT_TRUE(root->state_);
        NyxState const& s = *root->state_;
        ASSERT_GE(s.getTextureUnits().size(), 2u);
        NyxTextureUnit const& unit = s.getTextureUnits()[1];
        EXPECT_EQ(unit.texture_.get(), flight_->env_map_.get());
        EXPECT_TRUE(unit.isEnabled(GL_TEXTURE_CUBE_MAP));
        auto const* diffuse = dynamic_cast<NyxDiffuse const*>(s.getAttribute(NyxDiffuse::Type()));
        auto const* ambient = dynamic_cast<NyxAmbient const*>(s.getAttribute(NyxAmbient::Type()));
        auto const* shininess = dynamic_cast<NyxShininess const*>(s.getAttribute(NyxShininess::Type()));
        ASSERT_TRUE(diffuse && ambient && shininess);
        for (NyxMaterialAttribute const* m : {static_cast<NyxMaterialAttribute const*>(diffuse),
                                              static_cast<NyxMaterialAttribute const*>(ambient)})
            EXPECT_EQ(m->faces_, NyxMaterialAttribute::both_faces);
        EXPECT_FLOAT_EQ(diffuse->front_.r, 1.0f);
        EXPECT_FLOAT_EQ(ambient->front_.g, 0.4f);
        EXPECT_FLOAT_EQ(ambient->front_.a, 1.0f);
        EXPECT_FLOAT_EQ(shininess->front_, 32.0f);
        EXPECT_FLOAT_EQ(shininess->back_, 32.0f);
    }
}

TEST_F(VskFlightSkyTest, FacesLoadWhenTheFlightFirstDrawsAReflectingModel) {
    start(true);
    ASSERT_TRUE(flight_->env_map_);
    auto* aircraft = new VskAircraft;  // the flight deletes it
    auto* cockpit = static_cast<VskAircraftVisual*>(flight_->builder_->loadModel(block(true), *aircraft, *flight_));
    ASSERT_NE(cockpit, nullptr);
    KbxRef<CubeMapProbe> probe = new CubeMapProbe(flight_->scene_.get());
    static_cast<NyxGroup*>(loaded(*cockpit))->addChild(probe.get());
    aircraft->int_visual_ = cockpit;
    flight_->addAircraft(aircraft);
    flight_->setInsideView();
    // Set up, not read: nothing on the card before a frame.
    EXPECT_EQ(flight_->env_map_->gl_name_, 0u);

    flight_->redrawEvent();
    ASSERT_GT(probe->draws_, 0);
    GLuint const name = flight_->env_map_->gl_name_;
    ASSERT_NE(name, 0u);
    EXPECT_EQ(probe->bound_, name);
    EXPECT_TRUE(probe->enabled_);
    // Every face at the size of its file in the data directory.
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    char const* const faces[6] = {"posx", "negx", "posy", "negy", "posz", "negz"};
    for (int i = 0; i < 6; ++i) {
        NyxImage file;
        ASSERT_TRUE(file.load((Vsk::data_dir + "/textures/env_" + faces[i] + ".tif").c_str())) << faces[i];
        GLint w = -1;
        glGetTexLevelParameteriv(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), 0, GL_TEXTURE_WIDTH, &w);
        EXPECT_EQ(w, file.width()) << faces[i];
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    // Loaded once: the next frame binds the same texture.
    flight_->redrawEvent();
    EXPECT_EQ(flight_->env_map_->gl_name_, name);
    EXPECT_EQ(probe->bound_, name);
    EXPECT_EQ(glErrors(), 0u);
}

// The test data's directory as links, but for one file left out.
void mirrorWithout(std::string const& from, std::string const& to, std::string const& left_out) {
    namespace fs = std::filesystem;
    for (auto const& entry : fs::directory_iterator(from)) {
        std::string const name = entry.path().filename().string();
        fs::path const target = fs::path(to) / name;
        if (left_out.rfind(name + "/", 0) == 0) {
            fs::create_directory(target);
            mirrorWithout(entry.path().string(), target.string(), left_out.substr(name.size() + 1));
        } else if (name != left_out) {
            fs::create_symlink(fs::canonical(entry.path()), target);
        }
    }
}

TEST_F(VskFlightSkyTest, WithoutItsTextureTheFlightFliesOnWithoutTheSun) {
    vttest::TempDir data;
    mirrorWithout(VT_TEST_DATA_DIR, data.path(), "textures/sun.tif");
    Vsk::data_dir = data.path();
    std::vector<std::string> lines;
    std::string err;
    {
        vttest::StderrCapture capture;
        LogCapture log;
        start(true);
        EXPECT_FALSE(flight_->sun_);
        // The rest of the sky is there.
        EXPECT_TRUE(flight_->env_map_);
        EXPECT_TRUE(flight_->skyVisible());
        // Shown by its switch, it is still absent; frames run on, the time
        // of day moving the sun that is not there.
        flight_->setSunVisible(true);
        EXPECT_FALSE(flight_->sunVisible());
        flight_->pause(false);
        for (int frame = 0; frame < 3; ++frame) {
            flight_->time_of_day_countdown_ = 0.0;
            flight_->idleEvent();
            flight_->redrawEvent();
        }
        lines = log.texts();
        err = capture.text();
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Sun sprite left out: its texture cannot be read"), lines.end());
    EXPECT_NE(err.find("Failed to load sun texture: " + data.file("textures/sun.tif")), std::string::npos) << err;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](std::string const& l) { return l.rfind("sun elev = ", 0) == 0; }), 3);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
