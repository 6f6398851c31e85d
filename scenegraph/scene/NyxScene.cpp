/*
 * Runs the passes over a node tree: the plain frame, a depth-only occluder pass, a two-step shadow
 * pass and picking. Each pass loads or inherits GL matrices, makes context_ current, then sends a
 * visitor down the tree. The passes share context_, the record of GL state, so the state they set
 * directly with gl calls is handled by hand around the visitors. The shadow pass also keeps its
 * depth texture and program between calls, and draws its visible half through drawPass.
 */
#include "NyxScene.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "KbxLogger.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxRenderVisitor.h"
#include "NyxShadowMapVisitor.h"

// root_ is declared before the context and the texture manager, so the node receives a scene whose
// other members are not yet constructed.
NyxScene::NyxScene() : root_(new NyxTransform(this)) { root_->name_ = "Root"; }

NyxScene::~NyxScene() {
    // Emptied rather than released: whoever else holds the root keeps it,
    // but not the nodes, whose textures and lists go with this scene.
    while (!root_->getChildren().empty()) root_->deleteChild(root_->getChildren().front().get());
    // Members are destroyed only after this body, so context_ still exists while the surface is
    // given up.
    destroyPBuffer();
}

void NyxScene::initialize(int, char**) {}

void NyxScene::redraw(NyxCamera const* camera) {
    beginFrame();
    drawFrame(camera);
}

void NyxScene::drawFrame(NyxCamera const* camera) {
    // apply() only loads the camera's matrices into GL.
    const_cast<NyxCamera*>(camera)->apply();
    // The subtree overload takes the GL matrices as they are, so the camera has to be applied
    // first.
    redraw(camera, root_.get());
    // Textures are freed only after the tree is drawn. If any go in frame 7, list_stamp_ becomes 7
    // and lists compiled up to frame 7 count as stale.
    if (texture_manager_.cleanup() > 0) list_stamp_ = frame_;
}

void NyxScene::redraw(NyxCamera const* camera, NyxNode* node) {
    context_.makeCurrent();
    NyxRenderVisitor visitor(camera);
    visitor.deferred_ = true;
    node->accept(visitor);
    visitor.processRenderBins();
}

void NyxScene::drawOccluders(NyxCamera const* camera, NyxNode* node) {
    context_.makeCurrent();
    GLint func = GL_LESS;
    // The initial GL_LESS stands if the query writes nothing.
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    // Under another test the later pass's first fragment need not win.
    if (func != GL_LESS && func != GL_LEQUAL) return;
    GLboolean color[4], mask = GL_TRUE;
    glGetBooleanv(GL_COLOR_WRITEMASK, color);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    // The settings from here up to the colour mask are changed by direct calls that popState is
    // not relied on to undo, so they are read first and put back at the end.
    bool const test = glIsEnabled(GL_DEPTH_TEST);
    GLdouble range[2] = {0, 1};
    glGetDoublev(GL_DEPTH_RANGE, range);
    // Every covered pixel at the nearest depth, whichever draw comes first.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthFunc(GL_ALWAYS);
    // A range of (0, 0) maps every depth to 0. A later fragment at 0.3 then fails both 0.3 < 0 and
    // 0.3 <= 0.
    glDepthRange(0, 0);
    // Arrays of colours and normals leave GL's current ones undefined;
    // states kept after their nodes stay with this pass.
    glPushAttrib(GL_CURRENT_BIT);
    context_.pushState();
    {
        // The inner block ends the visitor's life before popState, so its destructor still runs
        // under this pass's state. No processRenderBins follows, unlike in drawPass, since blended
        // nodes have no part here.
        NyxRenderVisitor visitor(camera);
        visitor.use_vis_cache_ = false;
        visitor.deferred_ = true;
        visitor.occluders_only_ = true;
        node->accept(visitor);
    }
    context_.popState();
    glPopAttrib();
    if (test) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glDepthMask(mask);
    glDepthRange(range[0], range[1]);
    glDepthFunc(GLenum(func));
    glColorMask(color[0], color[1], color[2], color[3]);
}

void NyxScene::setShadowCamera(NyxCamera& light, float radius, AmxVector3f const& light_dir, AmxVector3f const& up,
                               int size) {
    double const r = radius;
    // The light looks at the origin, not at the sphere's centre.
    AmxPoint3f const eye(light_dir.x * 1.5f * radius, light_dir.y * 1.5f * radius, light_dir.z * 1.5f * radius);
    AmxVector3f const from_origin = eye - AmxPoint3f(0, 0, 0);
    // For a unit light_dir the eye is 1.5 r from the origin and the sphere starts at 0.5 r; one
    // more unit is left as margin. With r = 10, near is 4, far is 26 and e is 10.1. With r = 2 the
    // difference is 0, so near becomes 0.1. light_dir must have length 1, because near assumes the
    // distance 1.5 r while far measures it.
    double const near = std::max(1.5 * r - r - 1, 0.1);
    double const far = r + from_origin.length() + 1;
    float const e = static_cast<float>(r + 0.01 * r);
    light.setLookAt(eye, AmxPoint3f(0, 0, 0), up);
    light.setOrtho(-e, e, -e, e, near, far);
    light.viewport_ = {0, 0, size, size};
}

AmxTransform3f NyxScene::shadowBias() {
    // Halves each coordinate and adds 0.5, the offsets standing in elements 12 to 14 as in GL's
    // column order: -1 becomes 0, 0 becomes 0.5 and 1 stays 1.
    float const b[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
    return AmxTransform3f(b);
}

void NyxScene::redrawShadow(NyxCamera const* camera, NyxNode* node, AmxVector3f const& light_dir,
                            AmxVector3f const& up) {
    if (!NyxGL::hasFBO()) return;
    char const* home = std::getenv("NYX2_HOME");
    if (!home) {
        // The shader files cannot be named: the subtree without shadows.
        if (!shadow_home_logged_)
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "NYX2_HOME is not set: drawing without shadows");
        shadow_home_logged_ = true;
        const_cast<NyxCamera*>(camera)->apply();
        context_.makeCurrent();
        context_.enable(GL_DEPTH_TEST);
        drawPass(camera, node);
        return;
    }
    if (!shadow_texture_) shadow_texture_ = new NyxFBOTexture(nullptr);
    // Tested by fb_ and not by the pointer, so a set-up that left fb_ at 0 is tried again on the
    // next call. Once the buffer exists its size is fixed, while the light's viewport reads
    // shadow_size_ each time; the two must stay equal.
    if (shadow_texture_->fb_ == 0) {
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Initialize shadow FBO");
        if (!shadow_texture_->initDepthBuffer(shadow_size_, shadow_size_, shadow_depth_bits_)) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "Initialize shadow FBO failed!");
            return;
        }
    }
    if (!shadow_program_) {
        shadow_program_ = new NyxProgram;
        std::string const dir = std::string(home) + "/shaders/";
        std::pair<char const*, GLenum> const files[] = {{"shadowmap_vtx.glsl", GL_VERTEX_SHADER},
                                                        {"shadowmap_frag.glsl", GL_FRAGMENT_SHADER}};
        for (auto const& [name, type] : files) {
            KbxRef<NyxShader> shader = new NyxShader;
            if (shader->setSourceFromFile(dir + name, type)) shadow_program_->addShader(shader.get());
        }
        NyxUniform& map = shadow_program_->uniforms_.emplace_back(shadow_program_.get(), "ShadowMap");
        map.initi(1);
        // A sampler uniform holds the number of a texture unit, not a texture name. It is written
        // only when the program is made, so shadow_unit_ must not change after that.
        map.ivalues_[0] = shadow_unit_;
        map.changed_ = true;
    }
    context_.makeCurrent();
    // The radius read below sizes the light's box, so it has to be current before the camera is
    // set up.
    if (node->bsphere_dirty_) node->recalcBSphere();

    // Counted once here, so that the visitors' references never delete it.
    KbxRef<NyxCamera> light = new NyxCamera;
    setShadowCamera(*light, node->bs_radius_, light_dir, up, shadow_size_);

    // Depths as seen from the light.
    shadow_texture_->enableBuffers();
    light->apply();
    // Clears the shadow buffer just bound; depths of the previous pass would otherwise remain in
    // the map.
    glClear(GL_DEPTH_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    context_.pushState();
    {
        NyxShadowMapVisitor depths(light.get());
        // Goes through the current context, hence makeCurrent above, and comes after pushState so
        // that popState takes it back.
        depths.applyShadowState();
        context_.disableTexturing();
        // A program of the default type stands for none in the record.
        context_.applyAttribute(shadow_program_->cloneType().get());
        // An earlier call leaves the shadow program in effect; the depths are to be drawn by the
        // fixed pipeline.
        if (NyxGL::hasShaderObjects()) glUseProgram(0);
        context_.enable(GL_CULL_FACE);
        // GL writes no depth while the test is off.
        context_.enable(GL_DEPTH_TEST);
        node->accept(depths);
    }
    shadow_texture_->disableBuffers();
    context_.popState();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Acts on the target in effect after disableBuffers: depths drawn there earlier in the frame
    // no longer hide the subtree.
    glClear(GL_DEPTH_BUFFER_BIT);

    // The camera's eye coordinates to shadow-map coordinates and depth.
    AmxTransform3f inv_view = camera->view_matrix_;
    inv_view.inverse();
    // Applied from right to left: camera eye space to world, world to the light's eye space, then
    // its projection, then the bias. A point in the middle of the light's box ends at (0.5, 0.5,
    // 0.5). Starting from eye coordinates makes one matrix serve all nodes, whatever their own
    // transforms.
    AmxTransform3f const shadow_matrix = shadowBias() * light->getProjectionMatrix() * light->view_matrix_ * inv_view;

    // The subtree through the shadow program.
    const_cast<NyxCamera*>(camera)->apply();
    context_.enable(GL_DEPTH_TEST);
    // Each texture unit has its own texture matrix stack, so the unit is selected before the push,
    // and again before the matching pop at the end. No return may come between the two.
    context_.setActiveTextureUnit(shadow_unit_);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadMatrixf(shadow_matrix.m_);
    context_.setActiveTextureUnit(0);
    glMatrixMode(GL_MODELVIEW);

    NyxTextureUnit& spare = context_.spareTextureUnit();
    spare.enable(shadow_texture_->target_);
    spare.texture_ = shadow_texture_;
    NyxState with_map;
    *with_map.getTextureUnit(shadow_unit_) = spare;
    context_.apply(with_map);

    context_.enable(GL_CULL_FACE);
    context_.applyAttribute(shadow_program_.get());
    context_.setColor(NyxColor4f(1, 1, 1, 1));
    drawPass(camera, node);

    context_.setActiveTextureUnit(shadow_unit_);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    context_.setActiveTextureUnit(0);
    glMatrixMode(GL_MODELVIEW);
}

// The caller must have applied the camera and made context_ current, as both branches of
// redrawShadow do.
void NyxScene::drawPass(NyxCamera const* camera, NyxNode* node) {
    NyxRenderVisitor visitor(camera);
    // The frame number stays, so the frame's cached answers may be for
    // another camera.
    visitor.use_vis_cache_ = false;
    visitor.deferred_ = true;
    node->accept(visitor);
    visitor.processRenderBins();
}

int NyxScene::pick(NyxCamera const* camera, int x, int y, std::vector<NyxPickVisitor::HitRecord>& hits) {
    GLint viewport[4] = {camera->viewport_[0], camera->viewport_[1], camera->viewport_[2],
                               camera->viewport_[3]};
    // This viewport stays in effect after the pick.
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // GL counts rows from the bottom: in a viewport 600 high, y = 100 becomes 500. The 5 by 5
    // region accepts hits up to 2.5 pixels away. It is multiplied in before the projection, so
    // that it narrows the already projected view.
    gluPickMatrix(x, viewport[3] - y, 5, 5, viewport);
    glMultMatrixf(camera->getProjectionMatrix().m_);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(camera->view_matrix_.m_);
    context_.makeCurrent();
    NyxPickVisitor visitor(camera);
    root_->accept(visitor);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Stable, so hits that compare equal keep the order of the traversal.
    std::stable_sort(visitor.hits_.begin(), visitor.hits_.end());
    hits = std::move(visitor.hits_);
    return static_cast<int>(hits.size());
}

int NyxScene::pick(NyxCamera const* camera, int x, int y, std::vector<KbxRef<NyxNode>>& nodes) {
    std::vector<NyxPickVisitor::HitRecord> hits;
    pick(camera, x, y, hits);
    nodes.clear();
    // The references keep the nodes alive after the hit records are gone.
    for (auto const& hit : hits) nodes.push_back(hit.node);
    return static_cast<int>(hits.size());
}

bool NyxScene::initPBuffer(int width, int height, unsigned long flags, bool shared_context, bool share_with_current) {
    pbuffer_ = new NyxPBuffer(width, height, static_cast<unsigned>(flags));
    // The surface stays in pbuffer_ even when this returns false, so the result has to be checked
    // before drawing is sent there.
    return pbuffer_->initialize(shared_context, share_with_current);
}

bool NyxScene::enablePBuffer() { return pbuffer_->enable(); }

void NyxScene::disablePBuffer() { pbuffer_->disable(); }

void NyxScene::destroyPBuffer() {
    if (!pbuffer_) return;
    // Drawing is switched back before the reference is dropped. The null test above lets the
    // destructor call this after an explicit call.
    pbuffer_->disable();
    pbuffer_ = nullptr;
}
