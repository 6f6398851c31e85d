/*
 * Moves one box between a cloud file and memory, and scatters its particles into a cloud. Reading
 * and writing pass the same thirteen values in the same order. Generation takes the corners,
 * weights and count as they stand, appends to the cloud's particle list and widens its height
 * range, so several boxes can fill one cloud in turn.
 */
#include "VskCloudBox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "KbxLogger.h"
#include "VskCloud.h"
#include "VskCloudFileIO.h"

namespace {

// One uniform draw in [0, 1], both ends possible.
float uniform() { return static_cast<float>((random() & 0x7FFF) / 32767.0); }

}  // namespace

VskCloudBox::~VskCloudBox() { Kbx::logDebug() << "~VskCloudBox()" << Kbx::endl; }

bool VskCloudBox::readData(FILE* file) {
    // This order is the file's layout and must match writeData. Six floats and seven 32-bit
    // integers make the 52 bytes of record_bytes, which loadCloud uses to check the box count.
    float* const corners[6] = {&x0_, &y0_, &z0_, &x1_, &y1_, &z1_};
    for (float* c : corners)
        if (!VskCloudFile::read(file, *c) || !std::isfinite(*c)) return false;
    // The extents too: particles are placed along them.
    if (!std::isfinite(x1_ - x0_) || !std::isfinite(y1_ - y0_) || !std::isfinite(z1_ - z0_)) return false;
    std::int32_t* const ints[7] = {&base_in_, &base_out_, &core_in_, &core_out_, &fluff_in_, &fluff_out_, &count_};
    for (std::int32_t* v : ints)
        if (!VskCloudFile::read(file, *v)) return false;
    return true;
}

bool VskCloudBox::writeData(FILE* file) const {
    float const corners[6] = {x0_, y0_, z0_, x1_, y1_, z1_};
    for (float c : corners)
        if (!VskCloudFile::write(file, c)) return false;
    std::int32_t const ints[7] = {base_in_, base_out_, core_in_, core_out_, fluff_in_, fluff_out_, count_};
    for (std::int32_t v : ints)
        if (!VskCloudFile::write(file, v)) return false;
    return true;
}

void VskCloudBox::setGeometry(int x, int y, int z, int w, int l, int h) {
    // The halves are taken in double, so odd sides keep their half metre: x = 10 and w = 5 give
    // 7.5 and 12.5.
    x0_ = static_cast<float>(x - 0.5 * w);
    x1_ = static_cast<float>(x + 0.5 * w);
    y0_ = static_cast<float>(y - 0.5 * l);
    y1_ = static_cast<float>(y + 0.5 * l);
    z0_ = static_cast<float>(z);
    z1_ = static_cast<float>(static_cast<double>(z) - h);
}

float VskCloudBox::calcVolume() const { return (x1_ - x0_) * (y1_ - y0_) * (z1_ - z0_); }

int VskCloudBox::getBaseTex() {
    static constexpr int cells[2] = {0, 1};
    return cells[rand() % 2];
}

int VskCloudBox::getCoreTex() {
    static constexpr int cells[4] = {4, 5, 6, 7};
    return cells[rand() % 4];
}

int VskCloudBox::getFluffTex() {
    static constexpr int cells[4] = {8, 9, 10, 11};
    return cells[rand() % 4];
}

void VskCloudBox::genParticles(float min_size, float size_range, VskCloud& cloud, double detail) const {
    float const dx = x1_ - x0_, dy = y1_ - y0_, dz = z1_ - z0_;
    float const cx = x0_ + 0.5f * dx, cy = y0_ + 0.5f * dy, cz = z0_ + 0.5f * dz;
    // Distance of the box centre from the cloud origin, the limit between the inside and outside
    // odds. A box centred on the origin has r = 0, so all its particles use the outside odds.
    float const r = std::sqrt(cx * cx + cy * cy + cz * cz);

    // Odds per group; a group without weight gives fluff only.
    auto odds = [](std::int64_t base, std::int64_t core, std::int64_t fluff, float& p_base, float& p_core) {
        // Weights 1, 2, 1 give 0.25 for base and 0.5 for core; fluff takes the rest. The 64-bit
        // sum cannot overflow.
        auto const total = static_cast<float>(base + core + fluff);
        p_base = total != 0.0f ? static_cast<float>(base) / total : 0.0f;
        p_core = total != 0.0f ? static_cast<float>(core) / total : 0.0f;
    };
    float p_base, p_core, q_base, q_core;
    odds(base_in_, core_in_, fluff_in_, p_base, p_core);
    odds(base_out_, core_out_, fluff_out_, q_base, q_core);

    // Held within int before the cast; a template's counts are checked on
    // loading, the detail factor is the user's.
    double const wanted = std::clamp(static_cast<double>(count_) * detail, 0.0, 2147483647.0);
    int const n = std::max(1, static_cast<int>(wanted));
    cloud.particles_.reserve(cloud.particles_.size() + static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        float const px = x0_ + uniform() * dx;
        float const py = y0_ + uniform() * dy;
        float const pz = z0_ + uniform() * dz;
        float const t = uniform();
        bool const inside = r > std::sqrt(px * px + py * py + pz * pz);
        float const b = inside ? p_base : q_base;
        float const c = inside ? p_core : q_core;
        // With b = 0.25 and c = 0.5, t = 0.1 picks base, 0.6 core and 0.9 fluff.
        int const cell = b > t ? getBaseTex() : (b + c > t ? getCoreTex() : getFluffTex());
        float const size = uniform() * size_range + min_size;
        cloud.particles_.emplace_back(AmxPoint3f(px, py, pz), size, cell);
        // Height is -z and size is half the side: pz = -900 with size 40 spans 860 to 940.
        cloud.lowest_ = std::min(cloud.lowest_, -pz - size);
        cloud.highest_ = std::max(cloud.highest_, size - pz);
    }
}
