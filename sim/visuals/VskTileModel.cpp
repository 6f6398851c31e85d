/*
 * Drives windsock and flag animations from the surface wind. The factory gives each model it
 * creates the same wind source, and the model collects its wind nodes once, on construction.
 * render then samples the wind, adds random jitter, smooths it in two filters and sets the nodes'
 * normalised values before the base class draws. The filters carry their state from call to call,
 * so they are stepped by the source's frame time.
 */
#include "VskTileModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Amx.h"
#include "NyxGroup.h"
#include "VskAtmosphere.h"

namespace {

// A layer direction shorter than this has no bearing: between two layers
// of opposite winds, or the still layer a weather file starts with.
constexpr double min_direction = 1e-6;

// Uniform in 0..1 from the process-wide generator.
float draw() { return static_cast<float>(random() & 0x7fff) / 32767.0f; }

}  // namespace

VskWindSource::~VskWindSource() = default;

VskTileModel::VskTileModel(AmxPoint3d const& position, NyxNode* node, VskWindSource const* wind)
    : TzxTileModel(position, node), wind_(wind) {
    if (node) std::fprintf(stderr, "VskTileModel(%s)\n", node->name_.c_str());
    // A null node fails the cast too, so findAnimNodes gets a real group.
    if (dynamic_cast<NyxGroup*>(node)) {
        findAnimNodes(node, "wind_dir", wind_dir_nodes_);
        findAnimNodes(node, "wind_str", wind_str_nodes_);
    }
    for (VskFilter* f : {&strength_filter_, &direction_filter_}) {
        f->tau_ = 3.0;
        f->value_ = 0.0;
    }
}

// Appends to out without clearing it, so the second count printed is the total in out.
void VskTileModel::findAnimNodes(NyxNode* node, char const* name, std::vector<KbxRef<NyxAnimationNode>>& out) {
    std::vector<KbxRef<NyxNode>> found;
    node->findNodeSubstr(name, found);
    std::fprintf(stderr, "%s: Found %zu nodes\n", name, found.size());
    for (auto const& n : found)
        if (auto* anim = dynamic_cast<NyxAnimationNode*>(n.get())) out.emplace_back(anim);
    std::fprintf(stderr, " -> %zu\n", out.size());
}

bool VskTileModel::windBearing(AmxVector3d const& v, double& degrees) {
    double const length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negation so that a NaN length is refused as well.
    if (!(length >= min_direction)) return false;
    // Rounding can push the quotient just past 1, where acos gives NaN. The angle covers 0..180
    // only, so the sign of y picks the half: (0, -1, 0) gives 90, then 270.
    double a = std::acos(std::clamp(v.x / length, -1.0, 1.0)) * Amx::rad_to_deg;
    if (v.y < 0.0) a = 360.0 - a;
    degrees = a;
    return true;
}

void VskTileModel::render(NyxCamera const& camera, AmxTransform3f const& view, AmxPoint3d const& origin, long frame) {
    if (frame == frame_stamp_ || !node_) return;
    if (!wind_) return;
    if (wind_dir_nodes_.empty() && wind_str_nodes_.empty()) {
        TzxTileModel::render(camera, view, origin, frame);
        return;
    }
    VskAtmosphere const* air = wind_->windAtmosphere();
    if (!air) return;
    AmxVector3d v(0.0, 0.0, 0.0);
    double s = 0.0;
    air->getWindLayer(0.0, v, s);
    double const dt = wind_->frameTime();

    // In still air the sock keeps its last bearing: a direction without
    // length has none, and a NaN would stay in the filter for good.
    double a;
    float const jitter = draw() * 60.0f - 30.0f;
    if (windBearing(v, a)) {
        double d = direction_filter_.eval(a + jitter, dt);
        // Jitter can carry a bearing near north out of range: -20 becomes 340.
        if (d < 0.0) d += 360.0;
        if (d > 360.0) d -= 360.0;
        direction_ = d;
    }
    double const strength = strength_filter_.eval(s + (draw() * 10.0f - 5.0f), dt);
    // Full deflection from a filtered strength of 10 upwards; 5 gives 0.5, negative jittered
    // values give 0.
    double const k = std::min(std::max(strength, 0.0) / 10.0, 1.0);
    for (auto const& n : wind_str_nodes_) n->setNormValue(k);
    for (auto const& n : wind_dir_nodes_) n->setNormValue(direction_ / 360.0);
    TzxTileModel::render(camera, view, origin, frame);
}

TzxTileModel* VskTileModelFactory::createTileModel(AmxPoint3d const& position, NyxNode* node) {
    return new VskTileModel(position, node, wind_);
}
