#pragma once
// Peer loads for the multiplayer tests: a bare peer at once, with a bare
// tug when the player starts on aerotow and a bare winch when it starts on
// a winch with a model.

#include <memory>

#include "VskMPAircraft.h"
#include "VskNetMessages.h"
#include "multiplayer/VskPeerLoader.h"

inline std::unique_ptr<VskPeerLoader> instantPeerLoads() {
    return std::make_unique<VskPeerLoader>([](VskPeerLoader::Request const& r) {
        VskPeerLoader::Result result;
        result.aircraft = std::make_unique<VskMPAircraft>();
        result.aircraft->nickname_ = r.nick;
        if (r.method == VskNet::LaunchData::AEROTOW) {
            result.towplane = std::make_unique<VskMPAircraft>();
            result.rope_length = r.rope_length;
        } else if (r.method == VskNet::LaunchData::WINCH && !r.winch_model.empty()) {
            result.winch = std::make_unique<VskWinch>();
            result.winch->cable_length_ = r.rope_length;
        }
        return result;
    });
}
