// Shadow objects: the light camera and projection around the object, and a
// shadow that shows in the read-back of the drawn terrain, with the map
// rendered into a frame-buffer object and copied from the frame buffer.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include "CountingBlock.h"
#include "GLTestSupport.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "TileScenery.h"
#include "objects/TzxShadowObject.h"

using namespace tiletest;

namespace {

// A node on the surface at (lat_c, lon_c) holding one box.
KbxRef<TzxGeoGfxNode> placedBox(NyxScene* scene, double alt, float hx, float hy, float hz) {
    KbxRef<TzxGeoGfxNode> node = new TzxGeoGfxNode(scene, Tzx::COOSYS_SURFACE);
    node->setPosition(lat_c, lon_c, alt);
    node->addChild(new CountingBlock(scene, hx, hy, hz));
    return node;
}

void setLight(TzxShadowObject& so, float north, float east, float down) {
    float const n = std::sqrt(north * north + east * east + down * down);
    so.light_dir_[0] = north / n, so.light_dir_[1] = east / n, so.light_dir_[2] = down / n;
    so.up_[0] = 0, so.up_[1] = 0, so.up_[2] = -1;
    so.map_valid_ = false;
}

AmxPoint3f apply(AmxTransform3f const& m, AmxPoint3f const& p) {
    float const* a = m.m_;
    return AmxPoint3f(a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12], a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13],
                      a[2] * p.x + a[6] * p.y + a[10] * p.z + a[14]);
}

TEST(TzxShadowObject, LightCameraAndProjectionFitTheObject) {
    NyxScene scene;
    TzxTerrain::curr_origin_ = TzxTools::geoToXYZ(lat_c, lon_c, 0.0);
    struct Case {
        float radius, near;
    };
    // 1.5 r - r - 1 m in front of the sphere, and never below 0.1 m.
    for (Case c : {Case{10.0f, 4.0f}, Case{1.0f, 0.1f}}) {
        SCOPED_TRACE(c.radius);
        KbxRef<TzxGeoGfxNode> node = placedBox(&scene, 300.0, c.radius, 0.0f, 0.0f);
        KbxRef<TzxShadowObject> so = new TzxShadowObject(node.get(), 64);
        setLight(*so, 0.3f, -0.2f, -1.0f);
        so->calcLightView();
        so->calcProjection();
        NyxCamera const& cam = *so->camera_;
        EXPECT_NEAR(cam.getNear(), c.near, 1e-5);
        EXPECT_FLOAT_EQ(cam.getFar(), 500.0f);
        EXPECT_FLOAT_EQ(cam.getLeft(), -c.radius);
        EXPECT_FLOAT_EQ(cam.getTop(), c.radius);
        // The object's centre 1.5 radii ahead of the light's eye, in the
        // middle of the map; a radius across, at its edge.
        AmxVector3d const cd = TzxTools::geoToXYZ(lat_c, lon_c, 300.0) - TzxTerrain::curr_origin_;
        AmxPoint3f const centre(float(cd.x), float(cd.y), float(cd.z));
        AmxPoint3f const eye = apply(so->light_view_, centre);
        EXPECT_NEAR(eye.x, 0.0f, 1e-3);
        EXPECT_NEAR(eye.y, 0.0f, 1e-3);
        EXPECT_NEAR(eye.z, -1.5f * c.radius, 1e-3);
        AmxPoint3f const st = apply(so->tex_matrix_, centre);
        EXPECT_NEAR(st.x, 0.5f, 1e-4);
        EXPECT_NEAR(st.y, 0.5f, 1e-4);
        float const* v = so->light_view_.m_;
        AmxPoint3f const side(centre.x + c.radius * v[0], centre.y + c.radius * v[4], centre.z + c.radius * v[8]);
        EXPECT_NEAR(apply(so->tex_matrix_, side).x, 1.0f, 1e-4);
        // The planes are the rows of that matrix.
        EXPECT_FLOAT_EQ(so->tex_gen_->getPlane(GL_T).x(), so->tex_matrix_.m_[1]);
        EXPECT_FLOAT_EQ(so->tex_gen_->getPlane(GL_Q).w(), so->tex_matrix_.m_[15]);
    }
    TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
}

class TzxShadowDrawTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        NyxGL::initExtensions();
        Tzx::use_textures = false;
    }
    void TearDown() override {
        Tzx::use_fbo = true;
        vttest::GLContextTest::TearDown();
    }

    // The shadow pass as the terrain runs it: light view, registration on
    // the tiles, projection and map. The registrations.
    static int updateShadow(Scenery& s, TzxShadowObject& so) {
        so.calcLightView();
        int hits = 0;
        s.root()->shadow(&so, NyxCamera::INTERSECTING, hits);
        if (hits > 0) {
            so.calcProjection();
            if (!(so.keep_map_ && so.map_valid_)) so.calcShadowMap();
        }
        return hits;
    }

    // The tree drawn white on blue; the red of the centre and a corner.
    std::pair<int, int> drawGround(Scenery& s, View& v) {
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        context_.enable(GL_DEPTH_TEST);
        glColor4f(1, 1, 1, 1);
        v.camera.apply();
        s.root()->render(v.camera, v.view);
        glFinish();
        return {readPixel(width / 2, height / 2)[0], readPixel(4, 4)[0]};
    }

    NyxContext context_;
};

TEST_F(TzxShadowDrawTest, ShadowDarkensTheGroundBelowTheObject) {
    ASSERT_TRUE(NyxGL::hasFBO());
    Scenery s;
    TzxPlaneField const flat(lat_c, lon_c, 300.0, 0.0, 0.0);
    ASSERT_TRUE(s.open(flat, params(8000.0, 3, 3)));
    s.loadAll();
    // 150 m above the ground, looking straight down on the object.
    View v(lat_c, lon_c, 450.0, lat_c + 1e-7, lon_c, 0.0, width, height, 60.0);
    KbxRef<TzxGeoGfxNode> node = placedBox(&s.scene_, 320.0, 8.0f, 8.0f, 2.0f);
    for (bool fbo : {true, false}) {
        SCOPED_TRACE(fbo ? "frame-buffer object" : "copied from the frame buffer");
        Tzx::use_fbo = fbo;
        KbxRef<TzxShadowObject> so = new TzxShadowObject(node.get(), 128);
        EXPECT_EQ(so->usesFBO(), fbo);
        setLight(*so, 0.2f, 0.0f, -1.0f);
        refine(s, v);
        glViewport(0, 0, width, height);
        EXPECT_GT(updateShadow(s, *so), 0);
        EXPECT_TRUE(so->map_valid_);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], width);
        EXPECT_EQ(viewport[3], height);
        auto const [centre, corner] = drawGround(s, v);
        // Half the white under the object, all of it away from it.
        EXPECT_NEAR(centre, 128, 24);
        EXPECT_EQ(corner, 255);
        EXPECT_EQ(glErrors(), 0u);
    }
    // Off the terrain the light camera reaches no tile: no map, no shadow.
    node->setPosition(lat_c, lon_c + 0.5, 320.0);
    KbxRef<TzxShadowObject> away = new TzxShadowObject(node.get(), 128);
    setLight(*away, 0.2f, 0.0f, -1.0f);
    refine(s, v);
    EXPECT_EQ(updateShadow(s, *away), 0);
    EXPECT_FALSE(away->map_valid_);
    EXPECT_EQ(drawGround(s, v).first, 255);
}

}  // namespace
