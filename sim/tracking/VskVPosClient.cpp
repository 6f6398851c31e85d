/*
 * Polls a tracking server over HTTP and feeds the fixes it returns to the registered aircraft.
 * run() repeats the server and banner queries until a server reply has been understood, then asks
 * for new fixes at the data interval. Each request uses its own connection: send a GET, skip the
 * header, read the body; fix lines end in parseFixLine(), which finds the aircraft by tracker id.
 * State shared with other threads, such as the delay, the time difference, the banners and the
 * stop flag, is guarded by mutex_. The login, the query settings and the aircraft map are read
 * without it, so they must be complete before the thread starts.
 */
#include "VskVPosClient.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <unistd.h>

#include "KbxLogger.h"
#include "KbxSocket.h"
#include "KbxTime.h"
#include "KbxUtil.h"
#include "NyxImageIO.h"
#include "VskDataDir.h"
#include "VskGzip.h"
#include "VskHttpReader.h"
#include "VskTrackingAircraft.h"
#include "VskVPos.h"

namespace {

// Longest data delay a server may announce, in minutes (one day).
constexpr long max_delay_minutes = 24 * 60;

// Extensions a banner may have: the image reader picks its format by it.
constexpr char const* banner_extensions[] = {"png", "jpg", "gif", "bmp"};

std::string lowerCase(std::string s) {
    // The cast matters: tolower() is undefined for a negative char other than EOF.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string urlEncoded(std::string const& s) {
    std::string out;
    Kbx::urlEncode(s, out);
    return out;
}

// Percent-encodes a path: unreserved characters and '/' stay.
std::string pathEncoded(std::string const& s) {
    static char const hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half of the byte first: a blank, 0x20, gives 2 and 0 and so "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string withoutLineBreak(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

bool allDigits(std::string const& s, std::size_t from, std::size_t count) {
    // A range that runs past the end is no match, so s[i] stays within the string.
    if (from + count > s.size()) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// Both characters must exist and be digits; parseFixLine() makes sure of that with allDigits()
// first. "07" gives 7.
int twoDigits(std::string const& s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

bool onlyBlanks(char const* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return *p == '\0';
}

// The whole field as a finite real number (blanks around it allowed).
bool readReal(std::string const& field, double& value) {
    if (field.empty()) return false;
    char* end = nullptr;
    // strtod() sets errno on a range error but does not clear it on success, so an old value would
    // reject a good field.
    errno = 0;
    value = std::strtod(field.c_str(), &end);
    // strtod() also accepts "inf" and "nan", hence the finite check. It skips leading blanks
    // itself; onlyBlanks() deals with what follows the number, so "1.5 " passes and "1.5x" does
    // not.
    return end != field.c_str() && errno == 0 && std::isfinite(value) && onlyBlanks(end);
}

// The whole field as an integer (blanks around it allowed).
bool readInteger(std::string const& field, long long& value) {
    if (field.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(field.c_str(), &end, 10);
    return end != field.c_str() && errno == 0 && onlyBlanks(end);
}

// The extension of the last path component, lower-cased, if it is one a
// banner may have.
bool bannerExtension(std::string const& name, std::string& ext) {
    // The dot is searched after the last slash, so one in a directory name does not count:
    // "ads.png/logo" has no extension, while "ads/Logo.PNG" yields "png".
    std::string const base = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    std::size_t const dot = base.find_last_of('.');
    if (dot == std::string::npos) return false;
    ext = lowerCase(base.substr(dot + 1));
    return std::find_if(std::begin(banner_extensions), std::end(banner_extensions),
                        [&](char const* e) { return ext == e; }) != std::end(banner_extensions);
}

bool writeAll(int fd, std::string const& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t const n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal before anything was written is no failure. A short write is none either: the
        // loop goes on with the remaining bytes.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

VskVPosClient::VskVPosClient() = default;

VskVPosClient::~VskVPosClient() {
    // The flag must be set before the join, or the join would wait for a loop that has no reason
    // to end. The join then keeps the members alive until the thread has finished with them.
    stop();
    join();
}

void VskVPosClient::setTimeouts(long connectMs, long readMs) {
    connect_timeout_ms_ = connectMs;
    read_timeout_ms_ = readMs;
}

void VskVPosClient::setLoginHost(std::string const& user, std::string const& password, std::string const& host,
                                 int port) {
    // Kept URL-encoded, so the queries can join it in as it stands.
    user_ = urlEncoded(user);
    tracking_host_ = lowerCase(host);
    tracking_port_ = port;
    // Both hashes are taken from the plain texts.
    bool const service = VskVPos::isServiceHost(tracking_host_);
    if (service)
        VskVPos::cryptPasswd(password, crypt_password_);
    else
        VskVPos::cryptPasswd(user, password, crypt_password_);
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Tracking server: %s:%d%s", tracking_host_.c_str(), tracking_port_,
                       service ? " (vPos Protocol)" : " (VT Protocol)");
    std::fputs(user_.empty() ? "VPOS: user = (none)\n" : "VPOS: user = (set)\n", stderr);
}

void VskVPosClient::setContest(std::string const& name) {
    contest_ = urlEncoded(name);
    std::fprintf(stderr, "VPOS: contest = %s\n", contest_.c_str());
}

void VskVPosClient::setDate(int day, int month, int year) {
    char buf[64];
    // Day and month are padded to two digits: 7, 3, 2024 gives "20240307". The text is compared as
    // it is with the server's date and with the front of each fix's time stamp, so its form must
    // match theirs.
    std::snprintf(buf, sizeof buf, "%d%02d%02d", year, month, day);
    query_date_ = buf;
}

void VskVPosClient::addAircraft(VskTrackingAircraft* aircraft) {
    if (!aircraft || aircraft->tracker_id_.empty()) return;
    // A second aircraft with the same id takes the place of the first. The test above ignores a
    // null pointer and an aircraft without an id.
    aircraft_map_[aircraft->tracker_id_] = aircraft;
    std::fprintf(stderr, "VPOS: add aircraft, tracker id = %s\n", aircraft->tracker_id_.c_str());
}

VskTrackingAircraft* VskVPosClient::findAircraft(std::string const& trackerId) const {
    auto it = aircraft_map_.find(trackerId);
    return it == aircraft_map_.end() ? nullptr : it->second;
}

void VskVPosClient::stop() {
    std::lock_guard<KbxMutex> lock(mutex_);
    // Only raises the flag. The loop, the connecting socket and the readers ask for it through
    // isDone(), so the thread ends a little later; join() waits for that.
    done_ = true;
}

bool VskVPosClient::isDone() const {
    std::lock_guard<KbxMutex> lock(mutex_);
    return done_;
}

bool VskVPosClient::isLiveTracking() const {
    std::lock_guard<KbxMutex> lock(mutex_);
    return live_tracking_;
}

void VskVPosClient::setLiveTracking(bool live) {
    std::lock_guard<KbxMutex> lock(mutex_);
    live_tracking_ = live;
}

int VskVPosClient::getDataDelay() const {
    std::lock_guard<KbxMutex> lock(mutex_);
    return data_delay_;
}

void VskVPosClient::setDataDelay(int seconds) {
    std::lock_guard<KbxMutex> lock(mutex_);
    data_delay_ = seconds;
}

long VskVPosClient::getServerTimeDiff() const {
    std::lock_guard<KbxMutex> lock(mutex_);
    return server_time_diff_;
}

void VskVPosClient::setServerTimeDiff(long diff) {
    std::lock_guard<KbxMutex> lock(mutex_);
    server_time_diff_ = diff;
}

float VskVPosClient::copyBanners(std::vector<KbxRef<NyxImage>>& images) const {
    std::lock_guard<KbxMutex> lock(mutex_);
    // Only ever appended to: the same count is the same list.
    if (images.size() != banners_.size()) images = banners_;
    return banner_time_;
}

VskScriptAircraft* VskVPosClient::getStartAircraft() const {
    std::lock_guard<KbxMutex> lock(mutex_);
    return start_aircraft_;
}

double VskVPosClient::getServerTime() const {
    double const t = KbxTime::epoch();
    // The fraction is set aside so that the day's remainder is taken in whole seconds, and is
    // added back at the end. At epoch 86410.5 with a difference of -20 the result is 86390.5,
    // shortly before midnight.
    double const whole = std::floor(t);
    long long s = (static_cast<long long>(whole) + getServerTimeDiff()) % 86400;
    // The remainder takes the sign of the dividend, so a negative one is moved up by a day to stay
    // within 0 to 86399.
    if (s < 0) s += 86400;
    return static_cast<double>(s) + (t - whole);
}

// Makes a copy of the request for the logs in which the values of the login parameters read "***".
// It walks the query parameter by parameter; a path without '?' comes back unchanged.
std::string VskVPosClient::maskTarget(std::string const& target) {
    std::string out = target;
    std::size_t const query = out.find('?');
    if (query == std::string::npos) return out;
    std::size_t pos = query + 1;
    while (pos <= out.size()) {
        std::size_t amp = out.find('&', pos);
        if (amp == std::string::npos) amp = out.size();
        std::size_t const eq = out.find('=', pos);
        if (eq != std::string::npos && eq < amp) {
            std::string const key = lowerCase(out.substr(pos, eq - pos));
            if (key == "username" || key == "password" || key == "cpassword") {
                out.replace(eq + 1, amp - eq - 1, "***");
                // The replacement may have changed the length, so the end of this parameter is set
                // anew. In "?username=jo&x=1" the '=' is at 9 and the '&' at 12; with three stars
                // the '&' moves to 13, which is eq + 4.
                amp = eq + 4;
            }
        }
        pos = amp + 1;
    }
    return out;
}

std::string VskVPosClient::timeStamp(double secondsOfDay) const {
    // Clamped to one day, so a value of 86400 or more becomes 235959 and does not run into a 24th
    // hour. 45296.7 is floored to 45296 and gives 123456, that is 12:34:56, behind the query date.
    long s = static_cast<long>(std::clamp(std::floor(secondsOfDay), 0.0, 86399.0));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02ld%02ld%02ld", s / 3600, s / 60 % 60, s % 60);
    return query_date_ + buf;
}

std::string VskVPosClient::loginQuery() const { return "&username=" + user_ + "&cpassword=" + crypt_password_; }

KbxSocketClient* VskVPosClient::openConnection(bool traceStderr) {
    try {
        // The constructor reports failure by throwing a text; here that becomes a null pointer.
        // The caller owns the socket, and it must outlive the reader built on it, which keeps a
        // reference.
        return new KbxSocketClient(tracking_host_, tracking_port_, connect_timeout_ms_, [this] { return isDone(); });
    } catch (char const* e) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Open client socket failed: %s", e);
        if (traceStderr) std::fprintf(stderr, "Open client socket failed: %s\n", e);
    }
    return nullptr;
}

bool VskVPosClient::sendAndSkipHeader(KbxSocketClient& socket, VskHttpReader& reader, std::string const& target,
                                      bool detailedErrors, bool logHeaders) {
    // With HTTP/1.0 the server closes the connection after its reply, and the body readers take
    // that close as the end of the data.
    std::string const request = "GET " + target + " HTTP/1.0\r\nhost: " + tracking_host_ + "\r\n\r\n";
    if (socket.sendBytes(request) != static_cast<int>(request.size())) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VPos client socket error: (send)");
        return false;
    }
    std::string line;
    for (int n = 0;; ++n) {
        // Tested before each read, so the blank line has to be among the first max_header_lines
        // lines; a header without end cannot hold the thread.
        if (n == max_header_lines) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "VPos client socket error: (header) more than %d lines",
                               max_header_lines);
            return false;
        }
        VskHttpReader::Result const r = reader.readLine(line);
        // The reader remembers the close, so the caller's next read reports End at once and finds
        // an empty body.
        if (r == VskHttpReader::End) return true;  // no body
        // A stop is not an error and leaves no entry in the log.
        if (r == VskHttpReader::Stopped) return false;
        if (r != VskHttpReader::Ok) {
            if (detailedErrors)
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "VPos client socket error: (header) %s",
                                   r == VskHttpReader::Failed ? std::strerror(reader.error())
                                                              : VskHttpReader::resultName(r));
            else
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "VPos client socket error: (header)");
            return false;
        }
        // The blank line ends the header. The reader now stands at the first byte of the body,
        // part of which may already be in its buffer.
        if (line.empty() || line[0] == '\n' || line[0] == '\r') return true;
        if (logHeaders) Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Got header: %s", withoutLineBreak(line).c_str());
    }
}

// Asks for the server's date and clock. True means only that the header was passed; whether the
// reply made sense is told by server_info_ok_, which run() looks at.
bool VskVPosClient::getServerInfo() {
    std::string const target = "/getprotocolinfo.php?username=" + user_ + "&cpassword=" + crypt_password_;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Connect to host: %s:%d", tracking_host_.c_str(), tracking_port_);
    std::unique_ptr<KbxSocketClient> socket(openConnection(false));
    if (!socket) return false;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Send HTTP Query: %s", maskTarget(target).c_str());
    VskHttpReader reader(*socket, [this] { return isDone(); }, read_timeout_ms_);
    if (!sendAndSkipHeader(*socket, reader, target, true, true)) return false;

    std::string line;
    std::vector<VskVPos::TagValue> tags;
    for (std::size_t lines = 0;; ++lines) {
        VskHttpReader::Result const r = reader.readLine(line);
        if (r == VskHttpReader::End || r == VskHttpReader::Stopped) break;
        if (r != VskHttpReader::Ok || lines == Vsk::gz_max_lines || reader.received() > Vsk::gz_max_bytes) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "VPos client socket error: (data)");
            break;
        }
        std::string const text = withoutLineBreak(line);
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Got line: %s", text.c_str());
        tags.clear();
        if (!VskVPos::parseTags(text, tags)) continue;
        for (VskVPos::TagValue const& t : tags) {
            if (t.tag == "date") {
                // The server's date being the one queried is what makes the flight live.
                // getNewData() uses this to decide whether aircraft without a fix count.
                bool const live = t.value == query_date_;
                setLiveTracking(live);
                Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Server date : %s, query date: %s", t.value.c_str(),
                                   query_date_.c_str());
                if (live) Kbx::log.logPuts(Kbx::LOG_DEBUG, "(Live tracking)");
            } else if (t.tag == "time") {
                long long server = 0;
                // The upper bound keeps the subtraction below far from overflow; a value outside
                // the range leaves the old difference in place.
                if (!readInteger(t.value, server) || server < 0 || server > (1LL << 40)) continue;
                // Positive when the server is ahead: server time 1000 against a local 940.7 gives
                // 1000 - 940 = 60. getServerTime() adds it to the local clock.
                long const diff = static_cast<long>(server - static_cast<long long>(std::floor(KbxTime::epoch())));
                setServerTimeDiff(diff);
                Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Server time diff: %ld", diff);
            }
        }
        // One line that parses as tags is enough to end the repeated queries in run(), whichever
        // tags it holds.
        server_info_ok_ = true;
    }
    return true;
}

// Works in two steps: first the list of names and the display time are read, then each new banner
// is fetched. The inner block closes the list's connection before the downloads open their own.
bool VskVPosClient::getBannerInfo() {
    std::string const target = "/getbannerinfo.php";
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Connect to host: %s:%d", tracking_host_.c_str(), tracking_port_);
    std::vector<std::string> names;
    {
        std::unique_ptr<KbxSocketClient> socket(openConnection(false));
        if (!socket) return false;
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Send HTTP Query: %s", target.c_str());
        VskHttpReader reader(*socket, [this] { return isDone(); }, read_timeout_ms_);
        if (!sendAndSkipHeader(*socket, reader, target, true, true)) return false;
        std::string line;
        std::vector<VskVPos::TagValue> tags;
        for (std::size_t lines = 0;; ++lines) {
            VskHttpReader::Result const r = reader.readLine(line);
            if (r == VskHttpReader::End) break;
            if (r == VskHttpReader::Stopped) return false;
            if (r != VskHttpReader::Ok || lines == Vsk::gz_max_lines || reader.received() > Vsk::gz_max_bytes) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "VPos client socket error: (data)");
                // The names read before the error are kept and still fetched below; a stop, in
                // contrast, gives up the whole list.
                break;
            }
            std::string const text = withoutLineBreak(line);
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Got line: %s", text.c_str());
            tags.clear();
            if (!VskVPos::parseTags(text, tags)) continue;
            for (VskVPos::TagValue const& t : tags) {
                if (t.tag == "banner") {
                    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Found a banner tag with val = %s", t.value.c_str());
                    // Each name once, and no more than the list may hold.
                    if (names.size() < max_banners && std::find(names.begin(), names.end(), t.value) == names.end())
                        names.push_back(t.value);
                } else if (t.tag == "time") {
                    double v = 0.0;
                    if (readReal(t.value, v) && v > 0.0 && v < 86400.0) {
                        // copyBanners() reads this value under the same lock, possibly from
                        // another thread.
                        std::lock_guard<KbxMutex> lock(mutex_);
                        banner_time_ = static_cast<float>(v);
                        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Banner timer set to %g seconds.", v);
                    }
                }
            }
        }
    }
    for (std::string const& name : names) {
        // Read without the lock, since the list grows only here, further down in this loop. The
        // cap covers banners from earlier calls too.
        if (isDone() || banners_.size() >= max_banners) break;
        if (banner_names_.count(name)) continue;
        KbxRef<NyxImage> image;
        // The download runs without the lock, as it may take as long as the network does;
        // copyBanners() would otherwise wait for it. Only the insertion below is locked.
        if (getBanner(name, image)) {
            std::lock_guard<KbxMutex> lock(mutex_);
            banners_.push_back(image);
            // Entered only after success, so a banner whose download failed may be tried again by
            // a later call. A name with an unsuitable extension is entered by getBanner() itself.
            banner_names_.insert(name);
        }
    }
    return true;
}

namespace {

// A file of ours with the given extension in a fresh directory only this
// user can enter; both go when it is destroyed.
class BannerFile {
public:
    BannerFile(std::string const& base, std::string const& ext) : dir_(base + "/banners-XXXXXX") {
        // mkdtemp() overwrites the X's in place, hence the writable data(), and gives the
        // directory access for its owner only.
        if (!::mkdtemp(dir_.data())) {
            // An empty name tells the destructor that there is nothing to remove; the same goes
            // for path_ below.
            dir_.clear();
            return;
        }
        path_ = dir_ + "/bannerXXXXXX." + ext;
        // The suffix length includes the dot: 4 for ".png". mkstemps() replaces the six X's in
        // front of it and leaves the extension intact.
        fd_ = ::mkstemps(path_.data(), static_cast<int>(ext.size() + 1));
        if (fd_ < 0) path_.clear();
    }
    ~BannerFile() {
        // The order counts: the file has to be unlinked first, because rmdir() removes only an
        // empty directory.
        close();
        if (!path_.empty()) ::unlink(path_.c_str());
        if (!dir_.empty()) ::rmdir(dir_.c_str());
    }
    BannerFile(BannerFile const&) = delete;
    BannerFile& operator=(BannerFile const&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::string const& path() const { return path_; }
    bool write(std::string const& bytes) { return fd_ >= 0 && writeAll(fd_, bytes); }
    bool close() {
        if (fd_ < 0) return true;
        int const rc = ::close(fd_);
        // Makes a second close harmless. The destructor closes again after an explicit close, and
        // by then the number could belong to another descriptor.
        fd_ = -1;
        // Some file systems report a failed write only on closing, so getBanner() looks at this
        // result before it uses the file.
        return rc == 0;
    }

private:
    std::string dir_;
    std::string path_;
    int fd_ = -1;
};

}  // namespace

// Downloads a banner to a temporary file, checks its size from the header and then decodes it. The
// file is a local object, so each return below also deletes it. image is changed only on success.
bool VskVPosClient::getBanner(std::string const& name, KbxRef<NyxImage>& image) {
    std::string ext;
    if (!bannerExtension(name, ext)) {
        // Never asked for again.
        banner_names_.insert(name);
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "Banner %s skipped: not a png, jpg, gif or bmp image", name.c_str());
        return false;
    }

    // The reader picks the format by the file's extension, so the file needs
    // one; the name itself is ours, made in a directory only we can enter.
    std::string base = banner_base_;
    // The first directory that is set wins: banner_base_, the data directory, TMPDIR, then /tmp.
    if (base.empty()) base = Vsk::data_dir;
    if (base.empty()) {
        char const* tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    BannerFile file(base, ext);
    if (!file.ok()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Banner %s skipped: no download file in %s: %s", name.c_str(),
                           base.c_str(), std::strerror(errno));
        return false;
    }

    // Leading slashes are dropped and one is put back, so "//ads/a.png" and "ads/a.png" both ask
    // for "/ads/a.png".
    std::size_t const first = name.find_first_not_of('/');
    std::string const target = "/" + pathEncoded(first == std::string::npos ? std::string() : name.substr(first));
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Connect to host: %s:%d", tracking_host_.c_str(), tracking_port_);
    {
        std::unique_ptr<KbxSocketClient> socket(openConnection(false));
        if (!socket) return false;
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Send HTTP Query: %s", target.c_str());
        VskHttpReader reader(*socket, [this] { return isDone(); }, read_timeout_ms_);
        if (!sendAndSkipHeader(*socket, reader, target, true, true)) return false;
        std::string chunk;
        for (;;) {
            // The picture goes to the file piece by piece, so it is not held in memory as a whole
            // while it arrives.
            VskHttpReader::Result const r = reader.readSome(chunk);
            if (r == VskHttpReader::End) break;
            if (r == VskHttpReader::Stopped) return false;
            // received() counts the header's bytes as well, so the limit applies to the reply as a
            // whole.
            if (r != VskHttpReader::Ok || reader.received() > Vsk::gz_max_bytes) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "VPos client socket error: (data)");
                return false;
            }
            if (!file.write(chunk)) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "Banner %s skipped: could not be written", name.c_str());
                return false;
            }
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Got %zu bytes.", chunk.size());
        }
    }
    if (!file.close()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Banner %s skipped: could not be written", name.c_str());
        return false;
    }
    // The header first: a picture too large for the screen is never decoded.
    {
        KbxRef<NyxImageIO> reader = NyxImageIO::create(file.path().c_str(), nullptr);
        NyxImage header;
        bool const read = reader && reader->open(NyxImageIO::READ) && reader->readHeader(header);
        // Also needed when reading the header failed, and done before load() opens the same file
        // again.
        if (reader) reader->close();
        if (!read) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "Banner %s skipped: the image does not load", name.c_str());
            return false;
        }
        // Widened before multiplying: 100000 x 100000 is 10,000,000,000, which does not fit in 32
        // bits.
        if (static_cast<std::int64_t>(header.width()) * header.height() > max_banner_pixels) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "Banner %s skipped: %d x %d pixels are too many", name.c_str(),
                               header.width(), header.height());
            return false;
        }
    }
    KbxRef<NyxImage> loaded(new NyxImage);
    if (!loaded->load(file.path().c_str())) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "Banner %s skipped: the image does not load", name.c_str());
        return false;
    }
    image = loaded;
    return true;
}

// Asks once for the fixes of all aircraft, from the second after prev up to endTime. In a
// competition getContestData() sends a query for each aircraft instead.
bool VskVPosClient::getNewData(double endTime) {
    if (mode_ == Competition) return getContestData(endTime);

    bool counted = false;
    unsigned prev = 0;
    bool const live = isLiveTracking();
    for (auto const& [id, aircraft] : aircraft_map_) {
        unsigned const newest = aircraft->getNewestFixTime();
        // Away from live tracking, an aircraft without a fix would pull the start back to the
        // beginning of the day on each poll, so it is left out. When live it counts.
        if (!live && newest == 0) continue;
        std::fprintf(stderr, "%s: Newest fix = %u\n", aircraft->comp_id_.c_str(), newest);
        // The start follows the aircraft furthest behind: with newest fixes at 100 and 250, prev
        // is 100 and the query starts at 101, so the second aircraft gets some fixes again.
        // counted keeps the initial 0 from winning the minimum.
        prev = counted ? std::min(prev, newest) : newest;
        counted = true;
    }
    std::fprintf(stderr, "Prev time = %u\n", prev);
    if (endTime <= prev) return true;

    std::string const target = std::string(mode_ == Viewer ? "/getviewerdata.php?" : "/getpilotdata.php?") +
                               "querytype=getintfixes" + loginQuery() + "&starttime=" + timeStamp(prev + 1.0) +
                               "&endtime=" + timeStamp(endTime) +
                               "&compression=" + (use_compression_ ? "gzip" : "none");
    return fetchFixes(target, "Send HTTP Query: %s");
}

bool VskVPosClient::getContestData(double endTime) {
    bool ok = true;
    for (auto const& [id, aircraft] : aircraft_map_) {
        if (isDone()) break;
        double const newest = aircraft->getNewestFixTime();
        // The request stands before "&& ok", so a failure with one aircraft is remembered but does
        // not keep the others from being asked.
        if (endTime > newest) ok = getTrackerData(aircraft, newest, endTime) && ok;
    }
    return ok;
}

bool VskVPosClient::getTrackerData(VskTrackingAircraft* aircraft, double fromTime, double toTime) {
    std::string const target = "/gettrackerdata.php?querytype=getintfixes&contestname=" + contest_ +
                               "&trackerid=" + urlEncoded(aircraft->tracker_id_) + loginQuery() + "&starttime=" +
                               timeStamp(fromTime + 1.0) + "&endtime=" + timeStamp(toTime) +
                               "&compression=" + (use_compression_ ? "gzip" : "none");
    return fetchFixes(target, "getTrackerdata: Send HTTP Query: %s");
}

// Sends one query for fixes and parses the reply. logPrefix is a printf format with exactly one
// %s, for the masked target. True means that the header was passed, even if the body then breaks
// off.
bool VskVPosClient::fetchFixes(std::string const& target, char const* logPrefix) {
    std::fputs("Connect...\n", stderr);
    std::unique_ptr<KbxSocketClient> socket(openConnection(true));
    if (!socket) return false;
    std::fputs(" - ok\n", stderr);
    // For the logs only; the request itself needs the real login and is sent from target.
    std::string const masked = maskTarget(target);
    std::fprintf(stderr, "send: GET %s HTTP/1.0\n", masked.c_str());
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, logPrefix, masked.c_str());
    VskHttpReader reader(*socket, [this] { return isDone(); }, read_timeout_ms_);
    if (!sendAndSkipHeader(*socket, reader, target, false, false)) return false;
    std::fputs(" - ok\n", stderr);
    // Has to agree with the compression parameter in target, which both callers build from this
    // same member.
    if (use_compression_)
        readGzipFixBody(reader);
    else
        readFixBody(reader);
    return true;
}

// Parses each line as it arrives, so the fixes read before a stop, an error or the limit stay with
// their aircraft.
void VskVPosClient::readFixBody(VskHttpReader& reader) {
    std::string line;
    for (std::size_t lines = 0;; ++lines) {
        VskHttpReader::Result const r = reader.readLine(line);
        if (r == VskHttpReader::End || r == VskHttpReader::Stopped) return;
        if (r != VskHttpReader::Ok) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "VPos client socket error: (data)");
            return;
        }
        // Counted from 0 and tested after the read: a reply of exactly gz_max_lines lines passes,
        // and the first line beyond that is dropped.
        if (lines == Vsk::gz_max_lines || reader.received() > Vsk::gz_max_bytes) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "VPos client: reply cut after %zu lines, %zu bytes", lines,
                               reader.received());
            return;
        }
        parseFixLine(line);
    }
}

// Needs the whole reply before it can unpack. Unlike the plain body, one that is damaged or too
// large yields no fixes at all, even if part of its text came out.
void VskVPosClient::readGzipFixBody(VskHttpReader& reader) {
    std::string raw;
    VskHttpReader::Result const r = reader.readAll(raw, Vsk::gz_max_bytes);
    if (r == VskHttpReader::Stopped) return;
    if (r != VskHttpReader::Ok) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VPos client socket error: (data)");
        return;
    }
    std::string text;
    int const rc = gzDecompress(raw, text);
    if (rc != 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "zlib uncompress failed: %s: in = %zu bytes, out = %zu bytes",
                           gzErrorName(rc), raw.size(), text.size());
        return;
    }
    std::vector<std::string> lines;
    Kbx::splitString(text, "\n", lines);
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "zlib uncompress: src = %zu bytes, dst = %zu bytes, %zu lines", raw.size(),
                       text.size(), lines.size());
    for (std::string const& line : lines) {
        // One reply can hold very many lines, so a stop is looked for between them as well.
        if (isDone()) return;
        parseFixLine(line);
    }
}

// Takes one line of a reply, which is either a tag line starting with '{' or a fix of six fields:
// tracker id, time stamp, latitude, longitude, altitude and a flag. A line that fails a check is
// skipped without ending the reply.
void VskVPosClient::parseFixLine(std::string const& raw) {
    std::string const line = withoutLineBreak(raw);
    if (line.empty()) return;
    if (line[0] == '{') {
        std::vector<VskVPos::TagValue> tags;
        if (!VskVPos::parseTags(line, tags)) return;
        for (VskVPos::TagValue const& t : tags) {
            if (t.tag != "datadelay") continue;
            long long minutes = 0;
            // Checked before the multiplication below, so the seconds are at most 1440 * 60 =
            // 86400 and fit an int.
            if (!readInteger(t.value, minutes) || minutes < 0 || minutes > max_delay_minutes) {
                Kbx::log.logPrintf(Kbx::LOG_WARNING, "Data delay ignored: not 0 to %ld minutes", max_delay_minutes);
                continue;
            }
            int const delay = static_cast<int>(minutes * 60);
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Data delay changed to: %d seconds", delay);
            setDataDelay(delay);
        }
        return;
    }

    std::vector<std::string> f;
    Kbx::splitString(line, ",", f);
    if (f.size() != 6) return;
    std::string const& stamp = f[1];
    std::size_t const dateLen = query_date_.size();
    // The stamp must be the query date followed by six digits; other days are skipped. The length
    // test also keeps twoDigits() within the string. For the date 20240307, the stamp
    // 20240307123456 gives 12, 34 and 56, and addFix() gets 45296 seconds.
    if (dateLen == 0 || stamp.size() != dateLen + 6 || stamp.compare(0, dateLen, query_date_) != 0 ||
        !allDigits(stamp, dateLen, 6))
        return;
    int const h = twoDigits(stamp, dateLen), m = twoDigits(stamp, dateLen + 2), s = twoDigits(stamp, dateLen + 4);
    if (h > 23 || m > 59 || s > 59) return;
    long long flag = 0;
    // A fix whose flag is 0 is dropped, as is one whose flag is not a whole number.
    if (!readInteger(f[5], flag) || flag == 0) return;
    double lat = 0.0, lon = 0.0, alt = 0.0;
    if (!readReal(f[2], lat) || !readReal(f[3], lon) || !readReal(f[4], alt)) return;
    VskTrackingAircraft* aircraft = findAircraft(f[0]);
    if (!aircraft) return;
    // The aircraft takes its own lock; ours is not held meanwhile.
    if (!aircraft->addFix(lat, lon, alt, h * 3600.0 + m * 60.0 + s)) return;
    std::lock_guard<KbxMutex> lock(mutex_);
    // Moves with each accepted fix, so it ends up at the aircraft that took one last.
    start_aircraft_ = aircraft;
}

void VskVPosClient::run() {
    // Starting at the full interval makes the first poll due as soon as the server has answered.
    // With an interval of 5 and an answer in round 1, the counter is 6; round 2 polls and sets it
    // to 1, rounds 3 to 6 raise it to 5, and round 7 polls again.
    unsigned counter = data_interval_;
    while (!isDone()) {
        if (!server_info_ok_) {
            ++counter;
            getServerInfo();
            // Asked in the same round, because this branch is not entered again once the server
            // has answered.
            if (!isDone()) getBannerInfo();
        } else if (counter < data_interval_) {
            ++counter;
        } else {
            counter = 1;
            // 86399 is 23:59:59, so each poll asks for everything up to the end of the day. The
            // result is not needed: after a failure the newest fix times stand where they were,
            // and the next poll asks for the same span.
            getNewData(86399.0);
        }
        // One second, in slices so a stop is seen at once.
        for (int i = 0; i < 10 && !isDone(); ++i) KbxThread::usleep(100000);
    }
}
