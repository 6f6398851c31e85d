#pragma once
// Live-tracking client: a thread that polls a tracking server over plain
// HTTP/1.0 for the fixes of the tracked gliders of the flight and hands
// each accepted fix to its VskTrackingAircraft. It also learns whether the
// server's date is the query date (live), the server's clock offset, the
// data delay, and fetches the server's banner images.
//
// Set up (login, date, mode, aircraft) before start(); afterwards the main
// thread only calls the locked getters and stop(). A stop is seen within
// a fraction of a second whatever the server does: connects, waits and
// reads all run in short slices.
//
// The user name and password are never logged; in every trace of a request
// the values of username and cpassword are masked.

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KbxMutex.h"
#include "KbxRef.h"
#include "KbxThread.h"
#include "NyxImage.h"

class KbxSocketClient;
class VskHttpReader;
class VskScriptAircraft;
class VskTrackingAircraft;

class VskVPosClient : public KbxThread {
public:
    enum Mode { Pilot = 0, Viewer = 1, Competition = 2 };

    // Caps on what one reply may hold.
    static constexpr int max_header_lines = 100;
    static constexpr std::size_t max_banners = 16;
    // Pixels of one banner, checked in its header before decoding.
    static constexpr std::int64_t max_banner_pixels = 2048LL * 2048LL;

    VskVPosClient();
    // Stops and joins the thread if it still runs.
    ~VskVPosClient() override;

    // Stores the URL-encoded user, the host lower-cased and the port, picks
    // the password hash by the server kind (VskVPos::isServiceHost) and
    // forgets the password itself.
    void setLoginHost(std::string const& user, std::string const& password, std::string const& host, int port);
    void setContest(std::string const& name);
    void setDate(int day, int month, int year);
    // The day whose fixes are asked for, eight digits (year, month, day).
    void setQueryDate(std::string const& date) { query_date_ = date; }
    std::string const& queryDate() const { return query_date_; }
    void setMode(int mode) { mode_ = mode; }
    void setDataInterval(unsigned seconds) { data_interval_ = seconds; }
    void setUseCompression(bool on) { use_compression_ = on; }
    // Connect and read time-outs (ms); 10 s each by default.
    void setTimeouts(long connectMs, long readMs);
    // Where the private directory for banner downloads is made; the data
    // directory by default, else $TMPDIR.
    void setBannerBaseDir(std::string const& dir) { banner_base_ = dir; }

    // Registers the aircraft under its tracker id (a later one with the same
    // id replaces it); an empty id is not registered. Before start() only.
    void addAircraft(VskTrackingAircraft* aircraft);
    VskTrackingAircraft* findAircraft(std::string const& trackerId) const;

    void stop();
    bool isDone() const;
    bool isLiveTracking() const;
    void setLiveTracking(bool live);
    int getDataDelay() const;
    void setDataDelay(int seconds);
    long getServerTimeDiff() const;
    void setServerTimeDiff(long diff);
    // The aircraft that received the most recent fix; null until one did.
    VskScriptAircraft* getStartAircraft() const;
    // The server's time of day in seconds.
    double getServerTime() const;

    void run() override;

    // Requests, each on a connection of its own; on the client thread.
    bool getServerInfo();
    bool getBannerInfo();
    bool getBanner(std::string const& name, KbxRef<NyxImage>& image);
    // Fixes from one second after the oldest newest fix to endTime
    // (seconds of the day).
    bool getNewData(double endTime);
    bool getContestData(double endTime);
    bool getTrackerData(VskTrackingAircraft* aircraft, double fromTime, double toTime);
    // One line of a fix reply: a tag line or a six-field fix line; anything
    // else, or a fix that does not fit, is ignored.
    void parseFixLine(std::string const& line);

    bool serverInfoOk() const { return server_info_ok_; }
    // The client thread's own view, or anyone's once it has ended.
    std::vector<KbxRef<NyxImage>> const& banners() const { return banners_; }
    float bannerTime() const { return banner_time_; }
    // For other threads while it runs: the banners loaded so far into
    // images (left alone when it holds as many: the list only grows) and
    // their display time in seconds, under the lock.
    float copyBanners(std::vector<KbxRef<NyxImage>>& images) const;

    // The request target with the values of username, password and
    // cpassword replaced by "***", for traces.
    static std::string maskTarget(std::string const& target);
    // A stamp of the query date and a time of day, "YYYYMMDDhhmmss".
    std::string timeStamp(double secondsOfDay) const;

private:
    KbxSocketClient* openConnection(bool traceStderr);
    // Sends the request and reads the header; false (logged) when that
    // fails. logHeaders: the request's header lines go to the log.
    bool sendAndSkipHeader(KbxSocketClient& socket, VskHttpReader& reader, std::string const& target,
                           bool detailedErrors, bool logHeaders);
    // The fix reply of one request: body lines, or a gzip body.
    bool fetchFixes(std::string const& target, char const* logPrefix);
    void readFixBody(VskHttpReader& reader);
    void readGzipFixBody(VskHttpReader& reader);
    std::string loginQuery() const;

    std::string tracking_host_;
    int tracking_port_ = 80;
    std::string user_;
    std::string crypt_password_;
    std::string query_date_;
    std::map<std::string, VskTrackingAircraft*> aircraft_map_;
    std::string contest_;
    int mode_ = Pilot;
    bool done_ = false;
    bool live_tracking_ = false;
    long server_time_diff_ = 0;
    int data_delay_ = 900;
    VskScriptAircraft* start_aircraft_ = nullptr;
    unsigned data_interval_ = 30;
    bool server_info_ok_ = false;
    mutable KbxMutex mutex_;
    std::vector<KbxRef<NyxImage>> banners_;
    std::set<std::string> banner_names_;  // loaded or refused: never fetched again
    float banner_time_ = 10.0f;
    bool use_compression_ = false;
    long connect_timeout_ms_ = 10000;
    long read_timeout_ms_ = 10000;
    std::string banner_base_;
};
