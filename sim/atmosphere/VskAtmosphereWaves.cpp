// Lee-wave areas: one background finder per cell of the wave grid near the
// aircraft, whose waves join the quad tree when the search is done.

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "KbxLogger.h"
#include "VskAtmosphere.h"
#include "VskQuadTree.h"
#include "VskWaveGen.h"

VskWaveGen* VskAtmosphere::findCreateWaveArea(int i, int j) {
    for (auto const& g : wave_gens_)
        if (g->north_index_ == i && g->east_index_ == j) return g.get();
    KbxRef<VskWaveGen> gen = new VskWaveGen(this, i, j);
    wave_gens_.push_back(gen);
    AmxVector3d d(0.0, 0.0, 0.0);
    double s = 0.0;
    getWindLayer(1000.0, d, s);
    double const heading = std::atan2(d.y, d.x) * Amx::rad_to_deg;
    Kbx::logDebug() << "Starting new wave generator (" << i << ", " << j << ")" << Kbx::endl;
    gen->setWindDir(heading);
    if (!startWaveFinder(*gen)) {
        // Otherwise the cell would wait for a search that never comes, and
        // never be dropped.
        Kbx::logError() << "Wave generator (" << i << ", " << j << ") could not start its thread" << Kbx::endl;
        gen->finishUnsearched();
    }
    return gen.get();
}

bool VskAtmosphere::startWaveFinder(VskWaveGen& gen) { return gen.start(); }

void VskAtmosphere::updateWaves(double lat, double lon) {
    // Only a position on the globe names cells; anything else would overflow
    // the cell indices.
    if (!quad_tree_ || !(std::fabs(lat) <= 90.0) || !(std::fabs(lon) <= 360.0)) return;
    AmxVector3d d(0.0, 0.0, 0.0);
    double s = 0.0;
    getWindLayer(1000.0, d, s);
    // In weaker wind nothing is started, taken over or dropped.
    if (!(s >= 8.0)) return;

    double const now = wallSeconds();
    double const clamped = std::fmin(std::fmax(now, 0.0), 4294967295.0);
    auto const stamp = static_cast<std::uint32_t>(clamped);
    double const dn = VskWaveGen::getDN(), de = VskWaveGen::getDE();
    int const i0 = static_cast<int>((lat - 0.3 * dn + 90.0) / dn);
    // No row of cells lies beyond the north pole.
    int const i1 = std::min(static_cast<int>((lat + 0.3 * dn + 90.0) / dn), static_cast<int>(180.0 / dn) - 1);
    int const j0 = static_cast<int>((lon - 0.3 * de + 180.0) / de);
    int const j1 = static_cast<int>((lon + 0.3 * de + 180.0) / de);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) findCreateWaveArea(i, j)->last_use_ = stamp;

    for (auto it = wave_gens_.begin(); it != wave_gens_.end();) {
        VskWaveGen* g = it->get();
        if (!g->isDone()) {
            ++it;
            continue;
        }
        if (!g->handed_over_) {
            Kbx::logDebug() << " - got " << g->waves_.size() << " waves" << Kbx::endl;
            for (auto const& w : g->waves_) {
                w->initGraphics();
                quad_tree_->addItem(w.get());
            }
            g->handed_over_ = true;
            ++it;
        } else if (now - 900.0 > static_cast<double>(g->last_use_)) {
            Kbx::logDebug() << " - deleting " << g->waves_.size() << " waves" << Kbx::endl;
            for (auto const& w : g->waves_) quad_tree_->removeItem(w.get());
            // Done is its last write, but the thread may still be on its way out.
            g->join();
            it = wave_gens_.erase(it);
        } else {
            ++it;
        }
    }
}

void VskAtmosphere::stopWaveFinders() {
    for (auto const& g : wave_gens_) g->requestStop();
    for (auto const& g : wave_gens_) {
        g->join();
        if (quad_tree_ && g->handed_over_)
            for (auto const& w : g->waves_) quad_tree_->removeItem(w.get());
    }
    wave_gens_.clear();
}
