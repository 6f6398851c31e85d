#pragma once
// A flight joined to the small ENet server of the tests on 127.0.0.1: the
// situation that points at the server, and the server's CONNECT_OK
// answered until the flight knows it is connected.

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EnetTestServer.h"
#include "KbxDataBuf.h"
#include "VskNetMessages.h"
#include "VskSituation.h"
#include "flight/VskFlightModule.h"

namespace vttest {

// A shared flight on 127.0.0.1:port as the given player.
inline VskSituation sharedSituation(int port, int player_id) {
    VskSituation s;
    s.mp_server = "127.0.0.1";
    s.mp_port = port;
    s.mp_player_id = player_id;
    return s;
}

// Waits for the flight's CONNECT, answers it with ok and steps the flight's
// multiplayer, 0.02 s a pass, until it is connected (up to 10 s of passes
// on a loaded machine); false when either never came.
inline bool answerConnect(VskFlightModule& flight, EnetTestServer& server, VskNet::ConnectOk const& ok) {
    if (!server.waitFor([&] { return server.receivedCount(true) >= 1; }, 5000)) return false;
    KbxDataBuf buf;
    EXPECT_TRUE(VskNet::build(VskNet::Message(ok), buf));
    server.send(std::vector<unsigned char>(buf.data(), buf.data() + buf.size()), true);
    for (int i = 0; i < 2000 && !flight.connected_; ++i) {
        flight.frame_time_ = 0.02;
        flight.updateMultiplayer();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return flight.connected_;
}

}  // namespace vttest
