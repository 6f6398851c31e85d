#include "VskCloudGroup.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "KbxLogger.h"
#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxColorAttribute.h"
#include "NyxDepthMask.h"
#include "NyxImage.h"
#include "NyxImageIO.h"
#include "NyxReducedTarget.h"
#include "NyxScratchTexture.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "NyxTextureEnv.h"
#include "VskCloudLink.h"
#include "VskDataDir.h"
#include "VskOptions.h"

namespace {

constexpr double earth_radius = 6378000.0;
constexpr float alpha_ref = 0.01f;  // the particles' alpha test

// Colours times alpha / 255: the clouds blend with GL_ONE,
// GL_ONE_MINUS_SRC_ALPHA. Without an alpha channel the reader gives 255 and
// the colours stay.
void premultiply(NyxImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            NyxColor4i c;
            if (!image.getPixel(x, y, c)) return;
            double const k = c.a / 255.0;
            c.r = static_cast<int>(c.r * k);
            c.g = static_cast<int>(c.g * k);
            c.b = static_cast<int>(c.b * k);
            image.setPixel(x, y, c);
        }
}

}  // namespace

VskCloudGroup::VskCloudGroup(NyxScene* scene) : NyxDistSortedGroup(scene) {
    for (auto& c : cell_cover_) c = {-1, -1, 1, 1};
}

VskCloudGroup::CellCover VskCloudGroup::cellCover(NyxImage const& atlas, float alpha_ref) {
    CellCover cover;
    int const w = atlas.width() / 4, h = atlas.height() / 4;
    if (w <= 0 || h <= 0) {
        cover.fill({-1, -1, 1, 1});
        return cover;
    }
    // Texels whose alpha could pass: a filtered sample is at most its
    // largest texel, and the fixed-point modulation may round up by one.
    float const live = alpha_ref * 255.0f - 1.0f;
    for (int k = 0; k < 16; ++k) {
        int const x0 = (k % 4) * w, y0 = (k / 4) * h;
        int lo[2] = {w + 1, h + 1}, hi[2] = {-2, -2};
        NyxColor4i c;
        // The cell and the ring of texels around it, which linear
        // filtering reaches from inside.
        for (int y = -1; y <= h; ++y)
            for (int x = -1; x <= w; ++x) {
                if (!atlas.getPixel(x0 + x, y0 + y, c)) continue;
                if (!(float(c.a) > live)) continue;
                lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
                lo[1] = std::min(lo[1], y), hi[1] = std::max(hi[1], y);
            }
        if (hi[0] < lo[0]) {
            cover[k] = {1, 1, -1, -1};
            continue;
        }
        // A sample at s reads the texels within a texel of it: from half a
        // texel before the first live texel to half a texel after the last,
        // with a half texel to spare.
        int const n[2] = {w, h};
        float e[4];
        for (int i = 0; i < 2; ++i) {
            e[i] = std::clamp(2.0f * (float(lo[i]) - 1.0f) / float(n[i]) - 1.0f, -1.0f, 1.0f);
            e[i + 2] = std::clamp(2.0f * (float(hi[i]) + 2.0f) / float(n[i]) - 1.0f, -1.0f, 1.0f);
        }
        // Widened to the square whose corners lie on the strip's diagonal
        // b = -a: drawn as four corners, as cheap as the whole one.
        float const a0 = std::min(e[0], -e[3]), a1 = std::max(e[2], -e[1]);
        cover[k] = {a0, -a1, a1, -a0};
    }
    return cover;
}

VskCloudGroup::~VskCloudGroup() = default;

NyxReducedTarget& VskCloudGroup::reducedTarget() {
    if (!reduced_) reduced_ = std::make_unique<NyxReducedTarget>("Clouds");
    return *reduced_;
}

NyxScratchTexture& VskCloudGroup::pictureScratch() {
    if (!scratch_) scratch_ = std::make_unique<NyxScratchTexture>();
    return *scratch_;
}

bool VskCloudGroup::initialize(AmxPoint3d const& origin) {
    origin_ = origin;

    // Clouds are hidden by the terrain, not by one another.
    state_ = new NyxState;
    state_->enable(GL_DEPTH_TEST);
    state_->addAttribute(new NyxDepthMask(false));

    cloud_state_ = new NyxState;
    cloud_state_->enable(GL_BLEND);
    cloud_state_->enable(GL_DEPTH_TEST);
    cloud_state_->disable(GL_LIGHTING);
    cloud_state_->disable(GL_FOG);
    cloud_state_->enableTexture(GL_TEXTURE_2D, 0);
    cloud_state_->addAttribute(new NyxColorAttribute(NyxColor4f(1, 1, 1, 1)));
    // The atlas holds premultiplied colours.
    cloud_state_->addAttribute(new NyxBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA));
    cloud_state_->addAttribute(new NyxAlphaFunc(GL_GREATER, alpha_ref));

    KbxRef<NyxTexture2D> texture = new NyxTexture2D(&scene_->texture_manager_, NyxImage::UNDEF);
    texture->setMinFilter(GL_LINEAR);
    std::string const path = Vsk::data_dir + atlas_file;
    KbxRef<NyxImageIO> reader = NyxImageIO::create(path.c_str(), nullptr);
    if (!reader) {
        Kbx::logError() << "VskCloudGroup: Create image loader failed!" << Kbx::endl;
        return false;
    }
    NyxImage image;
    if (!image.load(*reader)) {
        Kbx::logError() << "couldn't open cumulus texture!" << Kbx::endl;
        return false;
    }
    premultiply(image);
    cell_cover_ = cellCover(image, alpha_ref);
    texture->setImage(image, 0);
    cloud_state_->setTexture(texture.get(), 0);
    cloud_state_->getTextureUnit(0)->environment_ = new NyxTextureEnv(GL_MODULATE);

    loadTemplates();
    return true;
}

void VskCloudGroup::loadTemplates() {
    for (Template const& t : template_files) templates_.push_back(new VskCloudGen(Vsk::data_dir + t.file, t.radius));
}

int VskCloudGroup::templateIndex(double size) const {
    int const last = static_cast<int>(templates_.size()) - 1;
    for (int i = 0; i < last; ++i)
        if (templates_[i]->radius_ > size) return i;
    return last;
}

VskCloud* VskCloudGroup::createCloud(double size, double lat, double lon, double alt, NyxTransform* transform) {
    return createCloudIndex(templateIndex(size), lat, lon, alt, transform);
}

AmxTransform3f VskCloudGroup::placement(double lat, double lon, double alt, AmxPoint3d const& origin) {
    double const la = lat * Amx::deg_to_rad, lo = lon * Amx::deg_to_rad;
    double const R = earth_radius + alt;
    // Row-vector matrices: a turn about y by -pi/2 - lat, then about z by
    // the longitude. Row i is where local axis i goes.
    double const th = -Amx::halfpi - la;
    double const ry[3][3] = {{std::cos(th), 0, -std::sin(th)}, {0, 1, 0}, {std::sin(th), 0, std::cos(th)}};
    double const rz[3][3] = {{std::cos(lo), std::sin(lo), 0}, {-std::sin(lo), std::cos(lo), 0}, {0, 0, 1}};
    AmxTransform3f m;
    m.setIdentity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += ry[i][k] * rz[k][j];
            m(j, i) = static_cast<float>(v);
        }
    m(0, 3) = static_cast<float>(R * std::cos(la) * std::cos(lo) - origin.x);
    m(1, 3) = static_cast<float>(R * std::cos(la) * std::sin(lo) - origin.y);
    m(2, 3) = static_cast<float>(R * std::sin(la) - origin.z);
    return m;
}

VskCloud* VskCloudGroup::createCloudIndex(int index, double lat, double lon, double alt, NyxTransform* transform) {
    if (index < 0 || index >= static_cast<int>(templates_.size()) || !transform) return nullptr;
    transform->setTransMatrix(placement(lat, lon, alt, origin_));
    transform->invalidateBSphere();
    KbxRef<VskCloud> cloud = templates_[index]->createCloud(*this);
    cloud->name_ = "VT_CLOUD_CUMULUS";
    cloud->state_ = cloud_state_;
    cloud->cell_cover_ = cell_cover_.data();
    transform->skip_child_culling_ = true;
    transform->addChild(cloud.get());
    addChild(transform);
    return cloud.get();
}

KbxRef<VskThermalCloud> VskCloudGroup::createCloud(float radius, double lat, double lon, double alt) {
    KbxRef<NyxTransform> transform = new NyxTransform(scene_);
    VskCloud* cloud = createCloud(static_cast<double>(radius), lat, lon, alt, transform.get());
    if (!cloud) return nullptr;
    cloud->visibility_ = 0.0f;
    return KbxRef<VskThermalCloud>(new VskCloudLink(cloud, transform.get()));
}

void VskCloudGroup::deleteCloud(VskThermalCloud* cloud) {
    if (auto* link = dynamic_cast<VskCloudLink*>(cloud)) deleteChild(link->transform_.get());
}

void VskCloudGroup::setLightDirection(AmxVector3f const& direction) {
    light_dir_ = direction;
    if (light_dir_.length2() > 0.0f) light_dir_.normalize();
}

void VskCloudGroup::setOptions(VskOptions const& options) {
    cloud_detail_ = options.cloud_detail;
    draw_options_ = VskCloudDrawOptions::fromOptions(options);
}
