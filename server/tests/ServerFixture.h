#pragma once
// A data directory with a small flat scenery and a server situation, a
// server bound to 127.0.0.1 on a free port with a clock the test drives,
// and a raw ENet peer served on the test's own thread, so that what arrives
// in which pass is decided by the test, not by timing.

#include <enet/enet.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KbxDataBuf.h"
#include "TestSupport.h"
#include "VskNetMessages.h"
#include "VskServer.h"

namespace vttest {

// Writes a flat terrain file set of 2 x 2 cells of 0.01 degrees at the
// south-west corner into dir (created).
void buildFlatSet(std::string const& dir, double lat, double lon, double height);

// A data directory: scenery/flat (one block BLK045N006E01) and
// servers/<stn> holding the given keys after terrainId, port 0 (ENet picks
// one) and the time 12:00:00.
class ServerData {
public:
    ServerData();
    std::string writeSituation(std::string const& stn, std::string const& keys) const;
    std::string const& dir() const { return tmp_.path(); }
    std::string file(std::string const& name) const { return tmp_.file(name); }
    std::string log() const { return readFile(tmp_.file("vtserver.log")); }

private:
    TempDir tmp_;
};

// The server of one test: started with -datadir and -stn, its clock at
// `now_ms`, its exit recorded.
class TestServer {
public:
    explicit TestServer(ServerData const& data);
    bool init(std::string const& stn, std::vector<std::string> extra = {});
    // One turn of the main loop after moving the clock on.
    void step(int advance_ms, unsigned timeout_ms = 0);

    VskServer server;
    int now_ms = 12 * 3600 * 1000;
    int exits = 0;
    int exit_status = -1;

private:
    ServerData const& data_;
};

// A client host with one peer to the server, served by pump(). Another
// loopback address (127.0.0.2) stands for another computer.
class RawPeer {
public:
    explicit RawPeer(char const* address = nullptr);
    ~RawPeer();
    RawPeer(RawPeer const&) = delete;
    RawPeer& operator=(RawPeer const&) = delete;

    // Connects, serving the server in between; true once both ends know.
    bool connect(TestServer& ts);
    void send(VskNet::Message const& m);
    // Bytes as they are, on the channel of their kind.
    void sendRaw(std::vector<unsigned char> const& bytes, bool reliable);
    void disconnect(TestServer& ts);
    // Serves the client host until it has been quiet for a few calls.
    void pump();
    // LOGIN with this machine id and nick; the id given, or -1.
    int login(TestServer& ts, std::uint32_t machine_id, std::string const& nick);
    std::vector<VskNet::Message> received;
    std::vector<bool> reliable;  // per received message: came on the reliable channel
    void clear() {
        received.clear();
        reliable.clear();
    }
    std::vector<std::uint8_t> opcodes() const;
    // The received messages of one kind.
    template <class T>
    std::vector<T> all() const {
        std::vector<T> v;
        for (auto const& m : received)
            if (auto const* t = std::get_if<T>(&m)) v.push_back(*t);
        return v;
    }

    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
};

}  // namespace vttest
