/*
 * Runs a real server and raw ENet clients on the calling thread, so network traffic moves when a
 * test serves one end or the other. ServerData lays out the directory, a test writes a situation
 * into it, and TestServer::init starts the server on that situation by name. RawPeer then
 * alternates between serving its own host and calling the server's processNetworkEvents, because
 * neither end can answer while the other is being served. The server's clock reads now_ms, which
 * stands still during connect, login and pump, so time limits move on when step() is called.
 */
#include "ServerFixture.h"

#include <sys/stat.h>

#include "TzxTerrainBuilder.h"

namespace vttest {

void buildFlatSet(std::string const& dir, double lat, double lon, double height) {
    TzxBuildParams p;
    p.lat0 = lat;
    p.lon0 = lon;
    p.dlat = p.dlon = 0.01;
    p.levels = 2;
    p.tin_levels = 2;
    p.tex_size = 0;
    p.threads = 1;
    std::string error;
    EXPECT_TRUE(buildTerrain(TzxPlaneField(lat, lon, height, 0.0, 0.0), p, dir, error)) << error;
}

ServerData::ServerData() {
    buildFlatSet(tmp_.file("scenery/flat/BLK045N006E01"), 45.0, 6.0, 500.0);
    ::mkdir(tmp_.file("servers").c_str(), 0755);
}

std::string ServerData::writeSituation(std::string const& stn, std::string const& keys) const {
    return tmp_.write("servers/" + stn, "terrainId = flat\nmp_server_port = 0\ntime = 12:00:00\n" + keys);
}

TestServer::TestServer(ServerData const& data) : data_(data) {
    // Both hooks capture this, so a TestServer has to stay at its address for as long as its
    // server can call them.
    server.setClock([this] { return now_ms; });
    server.setExitHook([this](int status) {
        ++exits;
        exit_status = status;
    });
    server.setBindHost("127.0.0.1");
}

bool TestServer::init(std::string const& stn, std::vector<std::string> extra) {
    std::vector<std::string> args{"vtserver", "-datadir=" + data_.dir(), "-stn=" + stn};
    args.insert(args.end(), extra.begin(), extra.end());
    // The pointers go into the strings of args, so args must be complete before this loop: a later
    // insertion could move the strings.
    std::vector<char const*> argv;
    for (auto const& a : args) argv.push_back(a.c_str());
    if (!server.init(static_cast<int>(argv.size()), argv.data())) return false;
    server.startLoop();
    return true;
}

void TestServer::step(int advance_ms, unsigned timeout_ms) {
    // Wraps like a time of day: 86399500 ms plus 1000 gives 500. A negative advance past midnight
    // would leave a negative time.
    now_ms = (now_ms + advance_ms) % (24 * 3600 * 1000);
    server.loopStep(timeout_ms);
}

RawPeer::RawPeer(char const* address) {
    ENetAddress a;
    a.host = ENET_HOST_ANY;
    a.port = 0;
    if (address) enet_address_set_host(&a, address);
    // One peer and two channels, matching send(): channel 0 for reliable messages, channel 1 for
    // the others. Without an address the host is left unbound.
    host = enet_host_create(address ? &a : nullptr, 1, 2, 0, 0);
}

RawPeer::~RawPeer() {
    if (host) enet_host_destroy(host);
}

bool RawPeer::connect(TestServer& ts) {
    ENetAddress a;
    enet_address_set_host(&a, "127.0.0.1");
    a.port = static_cast<enet_uint16>(ts.server.port());
    peer = enet_host_connect(host, &a, 2, 0);
    if (!peer) return false;
    for (int i = 0; i < 500; ++i) {
        ENetEvent e;
        // A timeout of 0 keeps the client from waiting for a server that cannot run until this
        // loop moves on.
        while (enet_host_service(host, &e, 0) > 0)
            if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        ts.server.processNetworkEvents(2);
        if (peer->state == ENET_PEER_STATE_CONNECTED) {
            // Stop-and-go serving makes round trips swing, which ENet would
            // answer by dropping unreliable packets on both sides.
            enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 2, 0);
            return true;
        }
    }
    return false;
}

void RawPeer::send(VskNet::Message const& m) {
    KbxDataBuf b;
    ASSERT_TRUE(VskNet::build(m, b));
    // Reliability is looked up as for a simulator's message, so a test's packet travels the way
    // the real client's would.
    bool const reliable = VskNet::isReliable(VskNet::opcodeOf(m), VskNet::Sender::simulator);
    ENetPacket* p =
        enet_packet_create(b.data(), static_cast<std::size_t>(b.size()), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    enet_peer_send(peer, reliable ? 0 : 1, p);
}

void RawPeer::sendRaw(std::vector<unsigned char> const& bytes, bool rel) {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), rel ? ENET_PACKET_FLAG_RELIABLE : 0);
    enet_peer_send(peer, rel ? 0 : 1, p);
}

void RawPeer::disconnect(TestServer& ts) {
    // This call just queues the request; the rounds below carry it to the server and the
    // acknowledgement back. Packets arriving meanwhile are destroyed and do not show up in
    // received.
    enet_peer_disconnect(peer, 0);
    for (int i = 0; i < 200 && peer->state != ENET_PEER_STATE_DISCONNECTED; ++i) {
        ENetEvent e;
        while (enet_host_service(host, &e, 0) > 0)
            if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        ts.server.processNetworkEvents(2);
    }
    // The server's side of it.
    for (int i = 0; i < 5; ++i) ts.server.processNetworkEvents(2);
}

void RawPeer::pump() {
    // Five calls in a row without an event end the loop, about 10 ms of silence; any event starts
    // the count again. An error counts as quiet, so a failing host cannot keep the loop running.
    for (int quiet = 0; quiet < 5;) {
        ENetEvent e;
        if (enet_host_service(host, &e, 2) <= 0) {
            ++quiet;
            continue;
        }
        quiet = 0;
        if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
        VskNet::Message m;
        KbxDataBuf const b(e.packet->data, static_cast<int>(e.packet->dataLength));
        if (VskNet::read(b, m)) {
            // The two vectors grow together, so reliable[i] belongs to received[i]. Bytes that do
            // not parse are dropped from both.
            received.push_back(m);
            reliable.push_back((e.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0);
        }
        enet_packet_destroy(e.packet);
    }
}

int RawPeer::login(TestServer& ts, std::uint32_t machine_id, std::string const& nick) {
    send(VskNet::Login{VskNet::VT_PROTOCOL_MAJ, VskNet::VT_PROTOCOL_MIN, machine_id, "Pilot " + nick, nick});
    enet_host_flush(host);
    for (int i = 0; i < 200; ++i) {
        ts.server.processNetworkEvents(2);
        pump();
        // Searches from the oldest message, so a second login on the same peer needs clear()
        // first, or the earlier SERVER_INFO would be returned.
        for (auto const& m : received)
            if (auto const* info = std::get_if<VskNet::ServerInfo>(&m)) return info->player_id;
    }
    return -1;
}

std::vector<std::uint8_t> RawPeer::opcodes() const {
    std::vector<std::uint8_t> v;
    for (auto const& m : received) v.push_back(VskNet::opcodeOf(m));
    return v;
}

}  // namespace vttest
