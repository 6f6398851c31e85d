// One scene drawn by our scene graph and by OpenSceneGraph, in the same
// process, each in a GL context of its own of the same kind (the benchmarks'
// hidden window, BenchGL.h), at 1024 x 768: 10 000 nodes, each drawing a
// textured quad from arrays of its own, with one of 200 states (a texture
// each) chosen by a seeded draw. Each iteration draws one frame of each side,
// cleared and finished (glFinish), so both see the same load. Counters:
// frames per second of each side and their ratio (ours / OpenSceneGraph),
// and the processor time of a frame of each side (all threads of the
// process, llvmpipe's included: less at the mercy of a busy machine);
// pixels_differ counts the pixels where the two pictures differ (both must
// draw the same picture); copied_per_frame the vertices our side copied into
// its batches a frame (kept from frame to frame while the scene stands).
// VT_BENCH_SCENE_DUMP names a folder to write both
// pictures to (scene-ours.ppm, scene-osg.ppm).
//
// OpenSceneGraph keeps its own defaults (state-sorted opaque bin, its own
// choice of display lists or arrays); only the near/far computation is off,
// as our camera has fixed planes too.

#include <GL/gl.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <string>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Notify>
#include <osg/Texture2D>
#include <osgViewer/Viewer>

#include "BenchGL.h"
#include "NyxCamera.h"
#include "NyxIndexArray.h"
#include "NyxIndexRender.h"
#include "NyxRenderVisitor.h"
#include "NyxScene.h"
#include "NyxTexCoordArray.h"
#include "NyxTexture2D.h"
#include "NyxVertexArray.h"
#include "NyxVertexArrayGroup.h"

namespace {

constexpr int width = 1024, height = 768;
constexpr int grid = 100;  // grid x grid quads
constexpr int states = 200;
constexpr int texels = 8;

// Texture s: one colour, distinct per state.
std::vector<unsigned char> texture(int s) {
    std::vector<unsigned char> rgba(texels * texels * 4);
    for (int i = 0; i < texels * texels; ++i) {
        rgba[size_t(4 * i)] = static_cast<unsigned char>(40 + s);
        rgba[size_t(4 * i + 1)] = static_cast<unsigned char>((s * 37) % 256);
        rgba[size_t(4 * i + 2)] = static_cast<unsigned char>(255 - s);
        rgba[size_t(4 * i + 3)] = 255;
    }
    return rgba;
}

// The state of each quad.
std::vector<int> stateChoice() {
    std::mt19937 gen(50);
    std::uniform_int_distribution<int> pick(0, states - 1);
    std::vector<int> choice(grid * grid);
    for (int& c : choice) c = pick(gen);
    return choice;
}

// Quad q's corners, in a 100 x 100 square.
void corners(int q, float c[4][2]) {
    float const x = float(q % grid), y = float(q / grid), s = 0.8f;
    float const xy[4][2] = {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
    for (int i = 0; i < 4; ++i) c[i][0] = xy[i][0], c[i][1] = xy[i][1];
}

constexpr float texcoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
constexpr unsigned short indices[6] = {0, 1, 2, 0, 2, 3};

struct OurScene {
    NyxScene scene;
    KbxRef<NyxCamera> camera = new NyxCamera;
    std::vector<KbxRef<NyxTexture2D>> maps;

    explicit OurScene(std::vector<int> const& choice) {
        scene.context_.makeCurrent();
        camera->viewport_ = {0, 0, width, height};
        camera->setOrtho(0, grid, 0, grid, -1, 1);
        camera->setLookAt(0, 0, 0, 0, 0, -1, 0, 1, 0);
        std::vector<KbxRef<NyxState>> kinds;
        for (int s = 0; s < states; ++s) {
            maps.push_back(new NyxTexture2D(&scene.texture_manager_));
            maps.back()->setImage(NyxImage(texture(s), texels, texels, NyxImage::RGBA_32), 0);
            maps.back()->setParameters(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);
            KbxRef<NyxState> state = new NyxState;
            state->enableTexture(GL_TEXTURE_2D, 0);
            state->setTexture(maps.back().get(), 0);
            kinds.push_back(state);
        }
        KbxRef<NyxState> depth = new NyxState;
        depth->enable(GL_DEPTH_TEST);
        // The current colour that OpenSceneGraph's default material leaves.
        depth->setNewColor(NyxColor4f(0.8f, 0.8f, 0.8f, 1));
        scene.root_->state_ = depth;
        for (int q = 0; q < grid * grid; ++q) {
            KbxRef<NyxVertexArrayGroup> mesh = new NyxVertexArrayGroup(&scene);
            KbxRef<NyxVertexArray3f> vertices = new NyxVertexArray3f;
            KbxRef<NyxTexCoordArray2f> uv = new NyxTexCoordArray2f;
            float c[4][2];
            corners(q, c);
            for (int i = 0; i < 4; ++i) {
                vertices->addPoint3d(AmxPoint3d(c[i][0], c[i][1], 0));
                uv->addPoint3d(AmxPoint3d(texcoords[i][0], texcoords[i][1], 0));
            }
            mesh->vertex_array_ = vertices;
            mesh->texcoord_arrays_.assign(1, uv.get());
            KbxRef<NyxIndexArray16> triangles = new NyxIndexArray16(GL_TRIANGLES);
            for (unsigned short i : indices) triangles->addIndex(i);
            KbxRef<NyxIndexRender> quad = new NyxIndexRender(&scene);
            quad->addIndexArray(triangles.get());
            quad->state_ = kinds[size_t(choice[size_t(q)])];
            mesh->addChild(quad.get());
            scene.root_->addChild(mesh.get());
        }
    }

    void frame() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.redraw(camera.get());
    }
};

struct OsgScene {
    osgViewer::Viewer viewer;
    // How its drawables draw: display lists, vertex buffer objects.
    bool lists = false, buffers = false;

    explicit OsgScene(std::vector<int> const& choice) {
        osg::setNotifyLevel(osg::WARN);
        osg::ref_ptr<osg::Group> root = new osg::Group;
        root->getOrCreateStateSet()->setMode(GL_DEPTH_TEST, osg::StateAttribute::ON);
        root->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        std::vector<osg::ref_ptr<osg::StateSet>> kinds;
        for (int s = 0; s < states; ++s) {
            osg::ref_ptr<osg::Image> image = new osg::Image;
            std::vector<unsigned char> const rgba = texture(s);
            image->allocateImage(texels, texels, 1, GL_RGBA, GL_UNSIGNED_BYTE);
            std::copy(rgba.begin(), rgba.end(), image->data());
            osg::ref_ptr<osg::Texture2D> map = new osg::Texture2D(image.get());
            map->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
            map->setFilter(osg::Texture::MAG_FILTER, osg::Texture::NEAREST);
            map->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
            map->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
            osg::ref_ptr<osg::StateSet> state = new osg::StateSet;
            state->setTextureAttributeAndModes(0, map.get(), osg::StateAttribute::ON);
            kinds.push_back(state);
        }
        for (int q = 0; q < grid * grid; ++q) {
            osg::ref_ptr<osg::Geometry> quad = new osg::Geometry;
            osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
            osg::ref_ptr<osg::Vec2Array> uv = new osg::Vec2Array;
            float c[4][2];
            corners(q, c);
            for (int i = 0; i < 4; ++i) {
                vertices->push_back(osg::Vec3(c[i][0], c[i][1], 0));
                uv->push_back(osg::Vec2(texcoords[i][0], texcoords[i][1]));
            }
            quad->setVertexArray(vertices.get());
            quad->setTexCoordArray(0, uv.get());
            quad->addPrimitiveSet(new osg::DrawElementsUShort(GL_TRIANGLES, 6, indices));
            quad->setStateSet(kinds[size_t(choice[size_t(q)])].get());
            lists = quad->getUseDisplayList();
            buffers = quad->getUseVertexBufferObjects();
            root->addChild(quad.get());
        }
        viewer.setUpViewerAsEmbeddedInWindow(0, 0, width, height);
        viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
        viewer.setSceneData(root.get());
        osg::Camera* camera = viewer.getCamera();
        camera->setClearColor(osg::Vec4(0, 0, 0, 1));
        camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera->setProjectionMatrixAsOrtho(0, grid, 0, grid, -1, 1);
        camera->setViewMatrix(osg::Matrix::identity());
        camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
        viewer.realize();
    }

    void frame() { viewer.frame(); }
};

// Processor time of the whole process so far.
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The picture, bottom row first as GL reads it.
void writePPM(std::string const& path, std::vector<unsigned char> const& rgb) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = height - 1; y >= 0; --y)
        out.write(reinterpret_cast<char const*>(&rgb[size_t(y) * width * 3]), width * 3);
}

void BM_SceneVsOSG(benchmark::State& state) {
    vtbench::BenchGL ours_gl(width, height);
    if (!ours_gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    std::vector<int> const choice = stateChoice();
    OurScene ours(choice);
    vtbench::BenchGL osg_gl(width, height);
    if (!osg_gl.ok()) {
        state.SkipWithError("no second GL context");
        return;
    }
    OsgScene peer(choice);

    // Two frames each to upload textures and fill the records, then the
    // pictures compared.
    ours_gl.makeCurrent();
    ours.frame();
    ours.frame();
    glFinish();
    std::vector<unsigned char> const a = vtbench::readBack(width, height);
    osg_gl.makeCurrent();
    peer.frame();
    peer.frame();
    glFinish();
    std::vector<unsigned char> const b = vtbench::readBack(width, height);
    if (char const* dir = std::getenv("VT_BENCH_SCENE_DUMP")) {
        writePPM(std::string(dir) + "/scene-ours.ppm", a);
        writePPM(std::string(dir) + "/scene-osg.ppm", b);
    }
    long differ = 0;
    for (size_t i = 0; i < a.size(); i += 3)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++differ;

    using clock = std::chrono::steady_clock;
    clock::duration ours_time{}, osg_time{};
    std::uint64_t const copied = NyxRenderVisitor::batch_vertices_copied_;
    double ours_cpu = 0, osg_cpu = 0;
    for (auto _ : state) {
        ours_gl.makeCurrent();
        auto t0 = clock::now();
        double const c0 = processSeconds();
        ours.frame();
        glFinish();
        auto t1 = clock::now();
        double const c1 = processSeconds();
        osg_gl.makeCurrent();
        peer.frame();
        glFinish();
        auto t2 = clock::now();
        double const c2 = processSeconds();
        ours_time += t1 - t0;
        osg_time += t2 - t1;
        ours_cpu += c1 - c0;
        osg_cpu += c2 - c1;
    }
    double const n = static_cast<double>(state.iterations());
    double const ours_fps = n / std::chrono::duration<double>(ours_time).count();
    double const osg_fps = n / std::chrono::duration<double>(osg_time).count();
    state.counters["fps_ours"] = ours_fps;
    state.counters["fps_osg"] = osg_fps;
    state.counters["ratio"] = ours_fps / osg_fps;
    state.counters["cpu_ms_ours"] = 1e3 * ours_cpu / n;
    state.counters["cpu_ms_osg"] = 1e3 * osg_cpu / n;
    state.counters["pixels_differ"] = static_cast<double>(differ);
    // Vertices our frame copied into batches: none while the scene stands.
    state.counters["copied_per_frame"] = static_cast<double>(NyxRenderVisitor::batch_vertices_copied_ - copied) / n;
    state.counters["osg_lists"] = peer.lists;
    state.counters["osg_vbo"] = peer.buffers;
}
BENCHMARK(BM_SceneVsOSG)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
