// The windsock: it loads back with the two wind nodes the simulator's tile
// models drive, its sock turns to the bearing of the direction node and
// rises from hanging to level with the strength node, and the simulator's
// factory finds both nodes in it. Drawn, it is striped orange and white
// from the mast head to the tip.

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "MeshCount.h"
#include "NyxLODGroup.h"
#include "NyxCamera.h"
#include "NyxLightSource.h"
#include "NyxLinearControl.h"
#include "NyxModelIO.h"
#include "NyxScene.h"
#include "NyxVertexArrayGroup.h"
#include "NyxWindsock.h"
#include "TestSupport.h"
#include "VskTileModel.h"

namespace {

using V = AmxVector3d;

// The point through the matrices of the controls on the path, innermost
// first.
V through(std::initializer_list<NyxLinearControl*> controls, V p) {
    for (NyxLinearControl* c : controls) {
        float const* m = c->getTransMatrix().m_;
        p = V(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
              m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
    }
    return p;
}

TEST(NyxWindsockTest, LoadsBackAndMovesWithItsWindNodes) {
    vttest::TempDir tmp;
    NyxScene scene;
    std::string const path = tmp.file("windsock.nyx");
    std::unique_ptr<NyxModelIO> io = NyxModelIO::create(path.c_str());
    ASSERT_TRUE(io);
    ASSERT_TRUE(io->save(NyxWindsock::windsock(&scene).get(), path.c_str(), nullptr));
    KbxRef<NyxGroup> sock = NyxModelIO::create(path.c_str())->load(&scene, path.c_str(), nullptr, nullptr);
    ASSERT_TRUE(sock);
    sock->recalcBSphere();
    EXPECT_NEAR(sock->bs_radius_, 4.5, 1.5);

    auto* dir = dynamic_cast<NyxLinearControl*>(sock->findNode("windsock wind_dir"));
    auto* str = dynamic_cast<NyxLinearControl*>(sock->findNode("windsock wind_str"));
    ASSERT_TRUE(dir && str);
    double const h = NyxWindsock::mast_height;
    V const tip(0.5 + NyxWindsock::sock_length, 0, -h);
    struct Case {
        double dir, str;
        V tip;  // where the sock's tip ends up, north-east-down
    } const cases[] = {
        {0.0, 1.0, V(4.1, 0, -h)},                       // level, towards north
        {0.25, 1.0, V(0, 4.1, -h)},                      // towards east
        {0.5, 1.0, V(-4.1, 0, -h)},                      // towards south
        {0.75, 0.0, V(0, -4.1 * std::cos(1.4), -h + 4.1 * std::sin(1.4))},  // hanging, towards west
    };
    for (Case const& c : cases) {
        dir->setNormValue(c.dir);
        str->setNormValue(c.str);
        V const p = through({str, dir}, tip);
        EXPECT_NEAR(p.x, c.tip.x, 1e-3) << c.dir << " " << c.str;
        EXPECT_NEAR(p.y, c.tip.y, 1e-3) << c.dir << " " << c.str;
        EXPECT_NEAR(p.z, c.tip.z, 1e-3) << c.dir << " " << c.str;
    }

    // The simulator's factory finds both, and nothing else.
    vttest::StderrCapture quiet;
    KbxRef<VskTileModelFactory> factory = new VskTileModelFactory(nullptr);
    KbxRef<TzxTileModel> model(factory->createTileModel(AmxPoint3d(0, 0, 0), sock.get()));
    auto* wind = dynamic_cast<VskTileModel*>(model.get());
    ASSERT_TRUE(wind);
    ASSERT_EQ(wind->wind_dir_nodes_.size(), 1u);
    ASSERT_EQ(wind->wind_str_nodes_.size(), 1u);
    EXPECT_EQ(wind->wind_dir_nodes_[0].get(), dir);
    EXPECT_EQ(wind->wind_str_nodes_[0].get(), str);

    // Mast and sock each far with fewer facets and the same outline; the
    // sock's levels both turn and rise with the wind.
    struct Detail {
        char const* lod;
        char const* near;
        char const* far;
    } const details[] = {{"windsock mast detail", "windsock mast", "windsock mast far"},
                         {"windsock cloth detail", "windsock cloth", "windsock cloth far"}};
    for (Detail const& d : details) {
        auto* lod = dynamic_cast<NyxLODGroup*>(sock->findNode(d.lod));
        ASSERT_TRUE(lod) << d.lod;
        ASSERT_EQ(lod->getLevels().size(), 2u) << d.lod;
        NyxNode* near = lod->getLevels()[0].node.get();
        NyxNode* far = lod->getLevels()[1].node.get();
        EXPECT_EQ(near->name_, d.near);
        EXPECT_EQ(far->name_, d.far);
        EXPECT_EQ(lod->selectChild(NyxWindsock::far_pixel * 0.99), near) << d.lod;
        EXPECT_EQ(lod->selectChild(NyxWindsock::far_pixel), far) << d.lod;
        modelgen_test::Count const n = modelgen_test::count(*near), f = modelgen_test::count(*far);
        EXPECT_LE(f.triangles * 5, n.triangles * 3) << d.lod << ": " << f.triangles << " of " << n.triangles;
        EXPECT_EQ(f.parts, n.parts) << d.lod;
        // The outline within half a pixel where the far level starts.
        double const tolerance = NyxWindsock::far_pixel / 2;
        for (auto [a, b] : {std::pair{f.extent.lo, n.extent.lo}, std::pair{f.extent.hi, n.extent.hi}}) {
            EXPECT_NEAR(a.x, b.x, tolerance) << d.lod;
            EXPECT_NEAR(a.y, b.y, tolerance) << d.lod;
            EXPECT_NEAR(a.z, b.z, tolerance) << d.lod;
        }
    }
    std::vector<KbxRef<NyxNode>> under_wind;
    str->findType(NyxLODGroup::Type(), under_wind);
    ASSERT_EQ(under_wind.size(), 1u);
    EXPECT_EQ(under_wind[0]->name_, "windsock cloth detail");
}

// A level sock pointing north seen side-on from the east at its own
// height, lit from the viewer's side.
class NyxWindsockGLTest : public vttest::GLContextTest {};

TEST_F(NyxWindsockGLTest, TheSockIsStripedOrangeAndWhiteFromTheMastHead) {
    NyxScene scene;
    scene.context_.makeCurrent();
    KbxRef<NyxState> depth = new NyxState;
    depth->enable(GL_DEPTH_TEST);
    scene.root_->state_ = depth;
    KbxRef<NyxLightSource> sun = new NyxLightSource(&scene);
    sun->position_[0] = 0.2f, sun->position_[1] = 1, sun->position_[2] = -0.3f;
    scene.root_->addChild(sun.get());
    KbxRef<NyxGroup> sock = NyxWindsock::windsock(&scene);
    auto* str = dynamic_cast<NyxLinearControl*>(sock->findNode("windsock wind_str"));
    ASSERT_TRUE(str);
    str->setNormValue(1.0);
    scene.root_->addChild(sock.get());
    double const h = NyxWindsock::mast_height, l = NyxWindsock::sock_length;
    double const mid = 0.5 + l / 2;
    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, width, height};
    camera->setPerspective(40, 1, 1, 100);
    camera->setLookAt(mid, 9, -h, mid, 0, -h, 0, 0, -1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.redraw(camera.get());

    // North is to the right; each band's middle on the sock's axis.
    double const half_width = 9 * std::tan(20 * std::numbers::pi / 180);
    for (int band = 0; band < 5; ++band) {
        double const x = 0.5 + l * (band + 0.5) / 5;
        int const px = static_cast<int>(width / 2 + (x - mid) / half_width * width / 2);
        std::array<uint8_t, 4> const c = readPixel(px, height / 2);
        bool const orange = c[0] > 2 * c[2] + 40 && c[0] > c[1] + 40;
        bool const white = c[0] > 60 && std::abs(c[0] - c[2]) < 20 && std::abs(c[1] - c[2]) < 20;
        EXPECT_TRUE(band % 2 ? white : orange) << band << ": " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
    }
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
