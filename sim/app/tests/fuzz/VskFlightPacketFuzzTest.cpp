// Seeded damaged packets from a server: valid messages of every kind with
// bytes flipped, cut or appended, and raw noise. The flight never crashes
// and its peer tables only ever hold aircraft that are in the flight.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "InstantPeerLoads.h"
#include "VskClient.h"
#include "VskMPAircraft.h"
#include "VskNetMessages.h"
#include "flight/VskFlightModule.h"

namespace {

std::vector<VskNet::Message> samples() {
    VskNet::AircraftInfo info;
    info.player_id = 3;
    info.aircraft_id = "ask21";
    info.nick = "Bob";
    info.launch.method = VskNet::LaunchData::AEROTOW;
    info.launch.towplane_id = "pawnee";
    info.launch.rope_length = 40;
    VskNet::AircraftUpdate update;
    update.player_id = 3;
    update.state.time_ = 100.0;
    update.state.latitude_ = 45.0;
    update.state.longitude_ = 6.0;
    update.state.altitude_ = 1000.0;
    update.state.v_north_ = 25.0;
    VskNet::Thermal thermal;
    thermal.latitude = 45.0f;
    thermal.longitude = 6.0f;
    thermal.radius = 300.0;
    thermal.strength = 2.0;
    thermal.duration = 600.0;
    thermal.height = 1500.0;
    VskNet::TaskUpdate task;
    task.player_id = 3;
    VskNet::Voice voice;
    voice.player_id = 3;
    voice.packets = {{1, 2, 3}, {4, 5}};
    VskNet::ConnectOk ok;
    ok.server_time = 40000.0f;
    return {info,
            update,
            VskNet::PlayerNotice{VskNet::AIRCRAFT_INACTIVE, 3},
            VskNet::PlayerNotice{VskNet::AIRCRAFT_DISCONNECT, 3},
            VskNet::PlayerNotice{VskNet::TOWPLANE_INACTIVE, 3},
            thermal,
            VskNet::Chat{3, "hi"},
            VskNet::SystemMsg{"motd"},
            VskNet::ServerSync{1234.0f},
            task,
            voice,
            ok,
            VskNet::Code{VskNet::UNKNOWN_PLAYER}};
}

TEST(VskFlightPacketFuzz, DamagedPacketsLeaveTheTablesConsistent) {
    std::mt19937 rng(1610);
    VskFlightModule flight(nullptr);
    flight.resizeEvent(800, 600);
    flight.client_ = std::make_unique<VskClient>();
    flight.peer_loader_ = instantPeerLoads();
    auto const messages = samples();
    for (int i = 0; i < 20000; ++i) {
        KbxDataBuf good;
        ASSERT_TRUE(VskNet::build(messages[rng() % messages.size()], good));
        std::vector<unsigned char> bytes(good.data(), good.data() + good.size());
        switch (rng() % 5) {
            case 0: break;  // intact
            case 1:
                for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k)
                    if (!bytes.empty()) bytes[rng() % bytes.size()] = static_cast<unsigned char>(rng());
                break;
            case 2: bytes.resize(rng() % (bytes.size() + 1)); break;
            case 3:
                for (int k = static_cast<int>(rng() % 40); k > 0; --k) bytes.push_back(static_cast<unsigned char>(rng()));
                break;
            default:
                bytes.assign(rng() % 64, 0);
                for (auto& b : bytes) b = static_cast<unsigned char>(rng());
        }
        KbxDataBuf damaged;
        for (unsigned char b : bytes) damaged.addUInt8(b);
        flight.parsePacket(damaged);
        if (i % 50 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            flight.updateMultiplayer();
        }
        auto const& list = flight.aircraftList();
        for (auto const* table : {&flight.mp_aircraft_, &flight.mp_towplanes_})
            for (VskMPAircraft* a : *table) {
                if (a) {
                    ASSERT_NE(std::find(list.begin(), list.end(), a), list.end());
                }
            }
    }
}

}  // namespace
