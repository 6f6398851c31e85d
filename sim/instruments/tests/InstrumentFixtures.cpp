/*
 * Gives the instrument tests a GL context with a scene on it, and the model files they load. The
 * scene is made after the context and dropped before it. Generated models are built in a throwaway
 * scene and saved one by one, ending at the first that can't be written, while the small known
 * model is put together by hand from mesh leaves with fixed vertices.
 */
#include "InstrumentFixtures.h"

#include <filesystem>

#include "NyxGL.h"
#include "NyxGaugeModels.h"
#include "NyxGlassModels.h"
#include "NyxPdaModel.h"
#include "NyxLinearControl.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"
#include "NyxVertexArrayGroup.h"

namespace insttest {

void SceneGLTest::SetUp() {
    vttest::GLContextTest::SetUp();
    NyxGL::initExtensions();
    scene_ = std::make_unique<NyxScene>();
    scene_->context_.makeCurrent();
    scene_->texture_manager_.setGLThread();
}

void SceneGLTest::TearDown() {
    // GL objects can only be deleted while their context is current, so the scene goes before the
    // context.
    scene_.reset();
    vttest::GLContextTest::TearDown();
}

bool saveModel(NyxGroup* model, std::string const& path) {
    NyxNativeIO io;
    return io.save(model, path.c_str(), nullptr);
}

namespace {

KbxRef<NyxVertexArrayGroup> mesh(NyxScene* scene, char const* name, std::initializer_list<AmxPoint3d> points) {
    KbxRef<NyxVertexArrayGroup> m = new NyxVertexArrayGroup(scene);
    m->name_ = name;
    m->vertex_array_ = new NyxVertexArray3f;
    for (AmxPoint3d const& p : points) m->vertex_array_->addPoint3d(p);
    return m;
}

}  // namespace

KbxRef<NyxGroup> knownModel(NyxScene* scene) {
    KbxRef<NyxGroup> root = new NyxGroup(scene);
    root->name_ = "known";
    root->addChild(mesh(scene, "face", {AmxPoint3d(1, 2, 3), AmxPoint3d(-1, 0.5, -2)}).get());
    KbxRef<NyxLinearControl> pivot = new NyxLinearControl(scene, NyxLinearControl::ROTATION);
    pivot->name_ = "needle pivot";
    float const p[3] = {0.2f, 0.4f, -0.6f};
    for (int i = 0; i < 3; ++i) pivot->pivot_[i] = p[i];
    pivot->axis_[0] = 1;
    // Loaded at its minimum: a turn that shows where the pivot is.
    pivot->min_ = 0.5;
    pivot->max_ = 1.5;
    KbxRef<NyxGroup> holder = new NyxGroup(scene);
    holder->name_ = "needle holder";
    holder->addChild(mesh(scene, "needle blade", {AmxPoint3d(0, 0, -1)}).get());
    pivot->addChild(holder.get());
    root->addChild(pivot.get());
    return root;
}

bool writeGauges(std::string const& dir) {
    // The error_code overload doesn't throw. A directory already there is no error, and one that
    // can't be made shows when the first save fails.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Outlives the models: each is a temporary, released at the end of its own save.
    NyxScene scene;
    for (auto const& file : NyxGaugeModels::files())
        if (!saveModel(file.make(&scene).get(), dir + "/" + file.name)) return false;
    for (auto const& file : NyxGlassModels::files())
        if (!saveModel(file.make(&scene).get(), dir + "/" + file.name)) return false;
    return saveModel(NyxPdaModel::pda(&scene).get(), dir + "/pda.nyx");
}

}  // namespace insttest
