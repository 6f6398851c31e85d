#include "VskCloud.h"

#include <GL/gl.h>

#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxTextureEnv.h"
#include "VskOptions.h"

VskCloudDrawOptions VskCloudDrawOptions::fromOptions(VskOptions const& options) {
    VskCloudDrawOptions o;
    o.impostor_dist = options.cloud_impostor_dist;
    o.clipping_dist = options.cloud_clipping_dist;
    o.impostor_tol = options.cloud_impostor_tol;
    o.impostor_res = options.cloud_impostor_res;
    o.use_fog = options.use_fog;
    return o;
}

VskCloud::VskCloud(NyxScene* scene, VskCloudGroup* group, VskCloudDrawOptions const& options)
    : NyxRenderNode(scene), group_(group), options_(options) {
    color_tab_.heights_.assign(4, 0.0f);
    color_tab_.colors_.assign(4, NyxColor4f(0, 0, 0, 0));
    render_state_.disable(GL_LIGHTING);
    render_state_.enableTexture(GL_TEXTURE_2D, 0);
    render_state_.getTextureUnit(0)->environment_ = new NyxTextureEnv(GL_MODULATE);
    color_ = new NyxColorAttribute(NyxColor4f(1, 1, 1, 1));
    render_state_.addAttribute(color_.get());
    if (options_.use_fog)
        render_state_.enable(GL_FOG);
    else
        render_state_.disable(GL_FOG);
    render_state_.enable(GL_BLEND);
    KbxRef<NyxBlendFunc> blend = new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    render_state_.addAttribute(blend.get());
    render_state_.enable(GL_ALPHA_TEST);
    KbxRef<NyxAlphaFunc> alpha = new NyxAlphaFunc(GL_GREATER, 0);
    render_state_.addAttribute(alpha.get());
}

VskCloud::~VskCloud() = default;

void VskCloud::setDirty(bool dirty) {
    for (auto& entry : cache_) entry.second.dirty = dirty;
}

void VskCloud::recalcBSphere() {
    float radius = 0;
    for (auto const& p : particles_) {
        AmxVector3f const v(p.position_.x, p.position_.y, p.position_.z);
        radius = std::max(radius, v.length() + p.size_);
    }
    bs_center_ = AmxPoint3f(0, 0, 0);
    bs_radius_ = radius;
    bsphere_dirty_ = false;
}

bool VskCloud::cullStep(double) { return false; }
void VskCloud::cull(double) {}
bool VskCloud::checkImpostor(NyxCamera const&, AmxTransform3f const&) { return false; }
bool VskCloud::isValid(NyxCamera const&, AmxTransform3f const&, AmxTransform3f const&) { return false; }
void VskCloud::updateImpostor(NyxCamera const&, AmxTransform3f const&, AmxTransform3f const&) {}
void VskCloud::drawImpostor(NyxCamera const&) {}
void VskCloud::redraw(NyxCamera const&, AmxTransform3f const&) {}
