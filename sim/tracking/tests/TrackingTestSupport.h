#pragma once
// Pieces shared by the tracking client's tests: an aircraft that records
// the fixes handed to it, a track of known fixes and their reply lines,
// gzip data made by the system's gzip, and a client set up for the fake
// server.

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeTrackingServer.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "VskTrackingAircraft.h"
#include "VskVPosClient.h"

namespace tracktest {

constexpr char const* date = "20260717";

struct Fix {
    double lat, lon, alt, time;
    bool operator==(Fix const&) const = default;
};

class RecordingAircraft : public VskTrackingAircraft {
public:
    explicit RecordingAircraft(std::string id, std::string comp = "XY") {
        tracker_id_ = std::move(id);
        comp_id_ = std::move(comp);
    }
    // Records the fixes the aircraft accepts.
    bool addFix(double lat, double lon, double alt, double time) override {
        if (!VskTrackingAircraft::addFix(lat, lon, alt, time)) return false;
        std::lock_guard<std::mutex> lock(m_);
        fixes_.push_back({lat, lon, alt, time});
        return true;
    }
    std::vector<Fix> fixes() const {
        std::lock_guard<std::mutex> lock(m_);
        return fixes_;
    }

private:
    mutable std::mutex m_;
    std::vector<Fix> fixes_;
};

// count fixes every 4 s from t0 along a straight climb north-east; lat and
// lon are written with six decimals, so the parsed numbers are these.
inline std::vector<Fix> knownTrack(double t0, int count) {
    std::vector<Fix> out;
    for (int k = 0; k < count; ++k)
        out.push_back({47.0 + 0.000250 * k, 8.0 + 0.000125 * k, 1200.0 + 0.5 * k, t0 + 4.0 * k});
    return out;
}

inline std::string stamp(double t, std::string const& day = date) {
    long const s = static_cast<long>(t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02ld%02ld%02ld", s / 3600, s / 60 % 60, s % 60);
    return day + buf;
}

inline std::string fixLine(std::string const& id, Fix const& f, std::string const& flag = "1") {
    char buf[128];
    std::snprintf(buf, sizeof buf, ",%.6f,%.6f,%.1f,", f.lat, f.lon, f.alt);
    return id + "," + stamp(f.time) + buf + flag;
}

inline std::string fixLines(std::string const& id, std::vector<Fix> const& fixes) {
    std::string out;
    for (Fix const& f : fixes) out += fixLine(id, f) + "\r\n";
    return out;
}

// text compressed by the system's gzip: with the file name stored in the
// member's header, or without it (-n).
inline std::string gzipped(std::string const& text, bool withName) {
    vttest::TempDir dir;
    std::string const path = dir.write("fixes.txt", text);
    std::vector<std::string> argv{"gzip", "-c"};
    if (!withName) argv.push_back("-n");
    argv.push_back(path);
    std::string out;
    if (vttest::runProgram(argv, out) != 0) return {};
    return out;
}

// The client on the fake server, not started: requests are made by hand.
inline std::unique_ptr<VskVPosClient> clientFor(FakeTrackingServer const& server, int mode = VskVPosClient::Pilot) {
    auto c = std::make_unique<VskVPosClient>();
    vttest::StderrCapture trace;
    c->setLoginHost("pilot", "secret", "127.0.0.1", server.port());
    c->setQueryDate(date);
    c->setMode(mode);
    c->setTimeouts(5000, 5000);
    return c;
}

inline FakeTrackingServer::Reply body(std::string text) {
    FakeTrackingServer::Reply r;
    r.body = std::move(text);
    return r;
}

}  // namespace tracktest
