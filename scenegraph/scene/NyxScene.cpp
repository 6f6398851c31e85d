#include "NyxScene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

#include "NyxCamera.h"
#include "NyxRenderVisitor.h"

NyxScene::NyxScene() : root_(new NyxTransform(this)) { root_->name_ = "Root"; }

NyxScene::~NyxScene() {
    // Emptied rather than released: whoever else holds the root keeps it,
    // but not the nodes, whose textures and lists go with this scene.
    while (!root_->getChildren().empty()) root_->deleteChild(root_->getChildren().front().get());
    destroyPBuffer();
}

void NyxScene::initialize(int, char**) {}

void NyxScene::redraw(NyxCamera const* camera) {
    ++frame_;
    // apply() only loads the camera's matrices into GL.
    const_cast<NyxCamera*>(camera)->apply();
    redraw(camera, root_.get());
    if (texture_manager_.cleanup() > 0) list_stamp_ = frame_;
}

void NyxScene::redraw(NyxCamera const* camera, NyxNode* node) {
    context_.makeCurrent();
    NyxRenderVisitor visitor(camera);
    node->accept(visitor);
    visitor.processRenderBins();
}

int NyxScene::pick(NyxCamera const* camera, int x, int y, std::vector<NyxPickVisitor::HitRecord>& hits) {
    GLint viewport[4] = {camera->viewport_[0], camera->viewport_[1], camera->viewport_[2],
                               camera->viewport_[3]};
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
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
    std::stable_sort(visitor.hits_.begin(), visitor.hits_.end());
    hits = std::move(visitor.hits_);
    return static_cast<int>(hits.size());
}

int NyxScene::pick(NyxCamera const* camera, int x, int y, std::vector<KbxRef<NyxNode>>& nodes) {
    std::vector<NyxPickVisitor::HitRecord> hits;
    pick(camera, x, y, hits);
    nodes.clear();
    for (auto const& hit : hits) nodes.push_back(hit.node);
    return static_cast<int>(hits.size());
}

bool NyxScene::initPBuffer(int width, int height, unsigned long flags, bool shared_context, bool share_with_current) {
    pbuffer_ = new NyxPBuffer(width, height, static_cast<unsigned>(flags));
    return pbuffer_->initialize(shared_context, share_with_current);
}

bool NyxScene::enablePBuffer() { return pbuffer_->enable(); }

void NyxScene::disablePBuffer() { pbuffer_->disable(); }

void NyxScene::destroyPBuffer() {
    if (!pbuffer_) return;
    pbuffer_->disable();
    pbuffer_ = nullptr;
}
