/*
 * Reports the server and its players to a web directory by HTTP form posts from a thread of its
 * own. run() sleeps on the semaphore; each wake-up sends the server's form and then one form for
 * each player on record. An entry without a directory ID sends its full description, and once an
 * answer brings an ID, later posts send just the changing figures under it. The record methods do
 * not lock mutex_ themselves, while run() holds it through a whole cycle, network waits included,
 * so other threads must hold it when they touch the records.
 */
#include "VskUpdateThread.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "KbxSocket.h"
#include "KbxUtil.h"
#include "VskServer.h"
#include "VskServerAircraft.h"
#include "VskWebReply.h"

namespace {

std::string encoded(std::string const& text) {
    std::string out;
    Kbx::urlEncode(text, out);
    return out;
}

// printf into a string of any length.
template <class... Args>
std::string format(char const* fmt, Args... args) {
    // The first call measures, the second writes. The string is one longer for the closing NUL,
    // which the resize then takes off.
    int const n = std::snprintf(nullptr, 0, fmt, args...);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), fmt, args...);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

// Whole numbers of values that may be anything a float holds.
int whole(double v) {
    // Converting NaN, infinity or a value out of range to int is undefined, hence the test and the
    // clamp: 3e9 becomes 2147483647 and -3.7 becomes -3.
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

}  // namespace

VskUpdateThread::VskUpdateThread() : semaphore_(new KbxSemaphore(0)), player_records_(max_players) {}

VskUpdateThread::~VskUpdateThread() {
    std::fputs("Waiting for server update thread to exit...\n", stderr);
    // A thread that was never started cannot be joined. For one that runs, the join keeps the
    // members alive until run() has returned.
    if (started_) {
        setExitFlag();
        std::fputs("join...", stderr);
        join();
        std::fputs(" - ok\n", stderr);
    }
}

void VskUpdateThread::setExitFlag() {
    // The flag goes up before the post, so the thread woken by it finds it set; without the post
    // it would sleep on in wait().
    exit_flag_ = true;
    semaphore_->post();
}

void VskUpdateThread::run() {
    running_ = true;
    std::fputs("Start server update thread\n", stderr);
    while (!exit_flag_) {
        // Each post on the semaphore pays for one cycle, and the thread does not wake by itself.
        semaphore_->wait();
        {
            std::lock_guard<KbxMutex> lock(mutex_);
            sendServerData();
            sendPlayerData();
        }
        ++cycles_;
    }
    std::fputs(" - data reader exit\n", stderr);
    running_ = false;
}

// ---- records ----

void VskUpdateThread::newPlayer(VskServerAircraft const& a) {
    // player_id_ is the index into the fixed table of max_players slots; an ID beyond it is
    // ignored.
    if (a.player_id_ >= player_records_.size()) return;
    auto p = std::make_unique<Player>();
    p->name = a.pilot_name_;
    p->nick = a.nick_;
    p->aircraft = a.aircraft_id_;
    p->registration = a.registration_;
    p->comp_id = a.comp_id_;
    // Replaces whatever the slot held, so a reused player ID takes over nothing from the player
    // before, the directory's ID included.
    player_records_[a.player_id_] = std::move(p);
}

void VskUpdateThread::updatePlayer(VskServerAircraft const& a) {
    // Figures for a player without a record are dropped; newPlayer() has to come first.
    if (a.player_id_ >= player_records_.size() || !player_records_[a.player_id_]) return;
    Player& p = *player_records_[a.player_id_];
    p.crashed = a.crashed_;
    p.on_ground = a.on_ground_;
    p.idle = a.idle_;
    p.altitude = whole(a.fix_.altitude_);
    p.latitude = static_cast<float>(a.fix_.latitude_);
    p.longitude = static_cast<float>(a.fix_.longitude_);
    p.heading = whole(a.course_);
    p.speed = static_cast<float>(a.ground_speed_);
    // A task of one point is no race: its figures stay as they were.
    if (a.task_.tps_.size() >= 2) {
        // Metres to kilometres.
        p.task_distance = static_cast<float>(a.task_.dist_achieved_ / 1000.0);
        p.task_time = whole(a.task_.task_time_);
        p.finished = a.task_.finished_;
    }
}

void VskUpdateThread::deletePlayer(int id) {
    if (id < 0 || id >= static_cast<int>(player_records_.size())) return;
    // Empties the slot without shrinking the table, so the other players keep their index.
    player_records_[static_cast<std::size_t>(id)].reset();
}

// The pointer is owned by the table and is good until the slot is emptied or filled anew; null for
// an ID out of range or an empty slot.
VskUpdateThread::Player const* VskUpdateThread::player(int id) const {
    if (id < 0 || id >= static_cast<int>(player_records_.size())) return nullptr;
    return player_records_[static_cast<std::size_t>(id)].get();
}

// ---- forms ----

std::string VskUpdateThread::serverForm() const {
    int const id = server_id_.load();
    // Known to the directory: the ID and the two changing figures are enough.
    if (id >= 0) return format("ID=%d&NumPlayers=%d&Uptime=%d", id, num_players_, uptime_);
    std::string body = "Name=" + encoded(srv_name_) + "&Scenery=" + encoded(srv_scenery_) +
                       "&Address=" + encoded(srv_address_) + "&Task=" + encoded(task_desc_) +
                       format("&TaskDist=%.1f&Port=%d&NumPlayers=%d&MaxPlayers=%d&Uptime=%d",
                              static_cast<double>(task_dist_), srv_port_, num_players_, max_players_, uptime_);
    body += "&Description=" + encoded(srv_description_);
    // As in updatePlayer(), a task needs two points; with fewer the TP fields are left out.
    if (task_points_.size() >= 2) {
        for (std::size_t i = 0; i < task_points_.size(); ++i) {
            VskTaskPoint const& tp = task_points_[i];
            // Fields are numbered from TP0. The name is encoded by itself, and the numbers follow
            // it after plain commas.
            body += format("&TP%d=", static_cast<int>(i)) + encoded(tp.name) +
                    format(",%f,%f,%f,%d,%d,%d,%d", tp.latitude, tp.longitude, tp.elevation, whole(tp.radius),
                           whole(tp.angle1), whole(tp.angle2), tp.oz);
        }
    }
    return body;
}

std::string VskUpdateThread::playerForm(Player const& p) const {
    int const sid = server_id_.load();
    // A negative web_id marks a player the directory has not numbered yet, so the form introduces
    // the player and carries no figures.
    if (p.web_id < 0)
        return "Name=" + encoded(p.name) + "&Nick=" + encoded(p.nick) + "&Aircraft=" + encoded(p.aircraft) +
               "&Reg=" + encoded(p.registration) + "&CompID=" + encoded(p.comp_id) + format("&ServerID=%d", sid);
    return format("ID=%d&ServerID=%d&Crashed=%d&OnGround=%d&Idle=%d&Altitude=%d&Latitude=%.5f&Longitude=%.5f"
                  "&Speed=%.1f&Heading=%d&TaskDist=%.1f&TaskTime=%d&Finished=%d",
                  p.web_id, sid, p.crashed ? 1 : 0, p.on_ground ? 1 : 0, p.idle ? 1 : 0, p.altitude,
                  static_cast<double>(p.latitude), static_cast<double>(p.longitude), static_cast<double>(p.speed),
                  p.heading, static_cast<double>(p.task_distance), p.task_time, p.finished ? 1 : 0);
}

// ---- posts ----

bool VskUpdateThread::sendServerData() {
    int id = -1;
    Result const r = post("/multiplayer/server_update/", serverForm(), true, id);
    if (id >= 0) {
        // Turns the next serverForm() into the short form. An answer without an ID leaves
        // server_id_ alone, so an unregistered server sends its full form again in the next cycle.
        server_id_ = id;
        std::fprintf(stderr, "Got Web server ID = %d\n", id);
        VskServer::logPrintf(Kbx::LOG_INFO, "sendServerData(): Got server ID = %d", id);
    }
    return r == Answered;
}

bool VskUpdateThread::sendPlayerData(Player* p) {
    if (!p) return true;
    int id = -1;
    Result const r = post("/multiplayer/player_update/", playerForm(*p), false, id);
    if (id >= 0) {
        p->web_id = id;
        std::fprintf(stderr, "Got Web player ID = %d\n", id);
        VskServer::logPrintf(Kbx::LOG_INFO, "Got web server ID = %d", server_id_.load());
    }
    return r == Answered;
}

bool VskUpdateThread::sendPlayerData() {
    // Stops at the first post that gets no answer, so a dead directory does not cost a time-out
    // for every remaining player.
    for (auto& p : player_records_)
        if (p && !sendPlayerData(p.get())) return false;
    return true;
}

// Sends one form and reads the reply until the directory closes, the time runs out or exit is
// asked for. id is -1 unless the reply had an ID line. NoConnection means the socket could not be
// opened, NoAnswer that sending failed or the reply broke off without an ID.
VskUpdateThread::Result VskUpdateThread::post(char const* path, std::string const& body, bool server, int& id) {
    using Clock = std::chrono::steady_clock;
    id = -1;
    auto socketError = [server](char const* phase) {
        std::fprintf(stderr, "VskUpdateThread client: socket error! (%s)\n", phase);
        if (server)
            VskServer::logPrintf(Kbx::LOG_WARNING, "sendServerData(): socket error! (%s)", phase);
        else
            VskServer::logPrintf(Kbx::LOG_WARNING, "VskUpdateThread client: socket error! (%s)", phase);
    };

    std::unique_ptr<KbxSocketClient> sock;
    try {
        // The callback lets the connection attempt see the exit flag. Failure arrives as a thrown
        // text, not as an exception object.
        sock = std::make_unique<KbxSocketClient>(web_host_, web_port_, connect_timeout_ms_.load(),
                                                 [this] { return exit_flag_.load(); });
    } catch (char const* what) {
        std::fprintf(stderr, "Open client socket failed: %s\n", what);
        if (server) VskServer::logPrintf(Kbx::LOG_WARNING, "sendServerData(): open client socket failed: %s", what);
        return NoConnection;
    }
    int const fd = sock->fd();
    long const answer_ms = answer_timeout_ms_.load();
    // One deadline for sending and receiving together; connecting has its own time-out before it.
    Clock::time_point const deadline = Clock::now() + std::chrono::milliseconds(answer_ms);

    // A directory that reads nothing must not hold the send either.
    timeval tv{answer_ms / 1000, static_cast<suseconds_t>((answer_ms % 1000) * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // Under HTTP/1.0 the end of the reply is the closed connection, which the read loop relies on.
    // Content-Length counts the body without the line end added after it.
    std::string request = std::string("POST ") + path + " HTTP/1.0\r\n" +
                          format("Content-Length: %d\r\n", static_cast<int>(body.size())) + "Host: " + web_host_ +
                          "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + body + "\r\n";
    for (std::size_t sent = 0; sent < request.size();) {
        // A call may take just part of the text, so the loop goes on from the first unsent byte.
        int const n = sock->sendBytes(request.substr(sent));
        if (n <= 0 || Clock::now() >= deadline) {
            socketError("header");
            return NoAnswer;
        }
        sent += static_cast<std::size_t>(n);
    }
    std::fprintf(stderr, "Send params = %s\n", body.c_str());

    // The answer, within the time-out as a whole: a directory that sends a
    // byte now and then gets no longer than one that sends nothing.
    VskWebReply reply;
    bool header_done = false, closed = false;
    while (!closed) {
        // Rounded up, so that a last fraction of a millisecond still counts as time left.
        auto const left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || exit_flag_) {
            socketError(reply.inBody() ? "data" : "header");
            break;
        }
        // Waits in slices of at most 100 ms so that the exit flag is noticed soon, however long
        // the time-out is.
        int const w = sock->waitForData(std::min<long>(static_cast<long>(left), 100));
        if (w == 0) continue;
        if (w < 0) {
            socketError(reply.inBody() ? "data" : "header");
            break;
        }
        char buf[4096];
        // Must not block even if the socket turns out to have no data after all; that case comes
        // back as EAGAIN and returns to the timed wait.
        ssize_t const n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            socketError(reply.inBody() ? "data" : "header");
            break;
        }
        if (n == 0) {
            // The last line may have come without a line end; finish() hands it in.
            reply.finish();
            closed = true;
        } else if (!reply.feed(buf, static_cast<std::size_t>(n))) {
            std::fprintf(stderr, "VskUpdateThread client: answer longer than %zu bytes, rest not read\n",
                         VskWebReply::max_reply);
            // Reaching the size limit counts as a complete answer, and what was read up to there
            // is used.
            closed = true;
        }
        if (!header_done && reply.inBody()) {
            header_done = true;
            std::fputs("Header OK\n", stderr);
        }
    }
    sock->close();
    for (std::string const& line : reply.bodyLines()) std::fprintf(stderr, "Got line: %s\n", line.c_str());
    if (reply.hasId()) id = reply.id();
    // A complete ID line is enough even if the directory then keeps the connection open until the
    // deadline.
    return closed || reply.hasId() ? Answered : NoAnswer;
}
