/*
 * Fills a VskServerArgs from the command line and takes apart two kinds of text, a web host with
 * its port and a file path. parseServerArgs tests each argument for an option's text, converts
 * what follows the first '=' and pulls numbers into their range instead of refusing them. It ends
 * with success at the first argument without a leading '-'; an unknown option ends it with false
 * and that argument in bad.
 */
#include "VskServerArgs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The text after the argument's first '='.
std::string valueOf(char const* arg) {
    char const* eq = std::strchr(arg, '=');
    return eq ? std::string(eq + 1) : std::string();
}

}  // namespace

bool parseServerArgs(int argc, char const* const* argv, VskServerArgs& args, std::string& bad) {
    for (int i = 1; i < argc; ++i) {
        char const* a = argv[i];
        if (a[0] != '-') break;
        if (std::strstr(a, "-datadir=")) {
            args.data_dir = valueOf(a);
        } else if (std::strstr(a, "-stn=")) {
            args.stn = valueOf(a);
        } else if (std::strstr(a, "-log=")) {
            args.log_path = valueOf(a);
        } else if (std::strstr(a, "-web=")) {
            splitWebHost(valueOf(a), args.web_host, args.web_port);
        } else if (std::strstr(a, "-web_interval=")) {
            // A zero, negative or absurd interval would post without pause.
            double const v = std::strtod(valueOf(a).c_str(), nullptr);
            // Text that is no number reads as 0 and so becomes 1 second, while "inf" and "nan"
            // give 60.
            args.web_interval = std::isfinite(v) ? std::clamp(v, 1.0, 86400.0) : 60.0;
        } else if (std::strstr(a, "-nice=")) {
            long const v = std::strtol(valueOf(a).c_str(), nullptr, 10);
            args.nice = static_cast<int>(std::clamp(v, -20L, 19L));
        } else if (std::strstr(a, "-per_address=")) {
            // Not a number: the default stands rather than locking all out.
            std::string const text = valueOf(a);
            char* end = nullptr;
            long const v = std::strtol(text.c_str(), &end, 10);
            // strtol leaves end at the start when it found no digits; 0 becomes 1 and 300 becomes
            // 255.
            if (end != text.c_str()) args.per_address = static_cast<int>(std::clamp(v, 1L, 255L));
        } else if (a[1] == 'd') {
            // Other options that begin with "-d" are passed over without an error.
            continue;
        } else {
            bad = a;
            return false;
        }
    }
    return true;
}

bool splitWebHost(std::string const& value, std::string& host, int& port) {
    port = 80;
    std::size_t const colon = value.rfind(':');
    // Without a colon the count is npos, so the whole value is the host and port stays 80. The
    // host is set even when the port is refused below.
    host = value.substr(0, colon);
    if (colon == std::string::npos) return true;
    std::string const digits = value.substr(colon + 1);
    // Five digits at most keep atoi within an int: 99999 gets through here and fails the range
    // test.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int const p = std::atoi(digits.c_str());
    if (p < 1 || p > 65535) return false;
    port = p;
    return true;
}

std::string serverNameOf(std::string const& stn) {
    std::size_t const slash = stn.rfind('/');
    std::string name = slash == std::string::npos ? stn : stn.substr(slash + 1);
    std::size_t const dot = name.rfind('.');
    // "a/race.stn" gives "race"; a dot in first place stays, so ".race" is not cut to nothing.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}
