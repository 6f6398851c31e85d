#include "objects/TzxTileModel.h"

#include <GL/gl.h>

#include "NyxCamera.h"
#include "NyxColorAttribute.h"
#include "NyxContext.h"
#include "NyxRenderVisitor.h"
#include "NyxShadowMapVisitor.h"
#include "objects/TzxTileModelFactory.h"

TzxTileModel::TzxTileModel(AmxPoint3d const& position, NyxNode* node) : position_(position), node_(node) {}

TzxTileModel::~TzxTileModel() = default;

bool TzxTileModel::beginDraw(AmxTransform3f const& view, AmxPoint3d const& origin, long frame, AmxTransform3f& m) {
    if (frame == frame_stamp_ || !node_) return false;
    AmxVector3d const dd = position_ - origin;
    AmxVector3f const d(static_cast<float>(dd.x), static_cast<float>(dd.y), static_cast<float>(dd.z));
    AmxTransform3f t;
    t.setTranslate(d);
    // The product divides by its corner itself.
    m = view * t;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(d.x, d.y, d.z);
    return true;
}

void TzxTileModel::render(NyxCamera const& camera, AmxTransform3f const& view, AmxPoint3d const& origin, long frame) {
    AmxTransform3f m;
    if (!beginDraw(view, origin, frame, m)) return;
    // The tile's texture is still bound: a model without texture
    // coordinates would take the colour of one of its texels. Models with
    // textures switch theirs on in their own states.
    if (NyxContext* ctx = NyxContext::getCurrent()) ctx->disableTexture(GL_TEXTURE_2D, 0);
    {
        NyxRenderVisitor visitor(&camera);
        visitor.matrix_ = m;
        node_->accept(visitor);
        visitor.processRenderBins();
    }
    glPopMatrix();
}

void TzxTileModel::renderShadow(NyxCamera const& camera, AmxTransform3f const& view, AmxPoint3d const& origin,
                                long frame) {
    AmxTransform3f m;
    if (!beginDraw(view, origin, frame, m)) return;
    {
        NyxShadowMapVisitor visitor(&camera, m);
        // Only the colour: the visitor's own state would switch off the
        // shadow texture the tile has bound.
        visitor.shadow_state_.setNewColor(NyxColor4f(1, 1, 1, 1));
        if (NyxContext* ctx = NyxContext::getCurrent()) ctx->setColor(NyxColor4f(1, 1, 1, 1));
        node_->accept(visitor);
    }
    glPopMatrix();
}

TzxTileModelFactory::~TzxTileModelFactory() = default;

TzxTileModel* TzxTileModelFactory::createTileModel(AmxPoint3d const& position, NyxNode* node) {
    return new TzxTileModel(position, node);
}
