/*
 * Carries a light through the scene: place() takes the node's position or direction into eye space
 * with the given modelview, stores it in the light and applies the light on a unit. The unit is
 * the light's index in the context's list.
 */
#include "NyxLightSource.h"

#include <algorithm>

#include "NyxContext.h"
#include "NyxNodeVisitor.h"

NyxLightSource::NyxLightSource(NyxScene* scene, NyxLight* light)
    : NyxNode(scene), light_(light ? light : new NyxLight) {
    type_ = Type();
    bsphere_dirty_ = false;
}

void NyxLightSource::accept(NyxNodeVisitor& visitor) { visitor.visitLightSource(*this); }

void NyxLightSource::place(AmxTransform3f const& modelview, NyxContext& context) {
    if (!light_) return;
    float const* m = modelview.m_;
    float const x = position_[0], y = position_[1], z = position_[2], w = position_[3];
    float* out = light_->position_;
    if (w > 0) {
        // w only says "a point": the point is (x, y, z) whatever w's value.
        float const h = m[3] * x + m[7] * y + m[11] * z + m[15];
        out[0] = (m[0] * x + m[4] * y + m[8] * z + m[12]) / h;
        out[1] = (m[1] * x + m[5] * y + m[9] * z + m[13]) / h;
        out[2] = (m[2] * x + m[6] * y + m[10] * z + m[14]) / h;
        out[3] = 1;
    } else {
        // A direction ignores translation, so m[12] to m[14] stay out; a negative w lands here
        // too.
        out[0] = m[0] * x + m[4] * y + m[8] * z;
        out[1] = m[1] * x + m[5] * y + m[9] * z;
        out[2] = m[2] * x + m[6] * y + m[10] * z;
        out[3] = 0;
    }
    light_->changed_ = true;
    auto& lights = context.lights();
    auto const unit = std::find(lights.begin(), lights.end(), light_);
    // Taken before push_back, which may invalidate the iterator. For a new light it equals the old
    // size, the slot filled next.
    int const index = static_cast<int>(unit - lights.begin());
    if (unit == lights.end()) lights.push_back(light_);
    light_->apply(index);
}
