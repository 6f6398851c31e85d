#pragma once
// Live-tracking protocol helpers: the password hash a client sends instead of
// the password, and the parser of the server's reply lines
// ({tag}value{/tag}...). Safe to call from any thread.
//
// Neither passwords nor hashes are ever logged.

#include <string>
#include <vector>

class VskVPos {
public:
    // One tag of a reply line and its value.
    struct TagValue {
        std::string tag;
        std::string value;
        bool operator==(TagValue const&) const = default;
    };

    // hash = lower-case hex MD5 of the password followed by the tracking
    // service's salt. The salt is a setting (setSalt, readConfig); without it
    // the hash cannot match the server's and a warning is logged.
    static void cryptPasswd(std::string const& passwd, std::string& hash);
    // hash = lower-case hex MD5 of second followed by first. Callers pass the
    // user name first and the password second.
    static void cryptPasswd(std::string const& first, std::string const& second, std::string& hash);

    // Appends a TagValue for every complete tag pair of the line. False, with a
    // message on standard error, when the line ends in '{'. Every '/' marks a
    // closing tag and is dropped, also inside values.
    static bool parseTags(std::string const& line, std::vector<TagValue>& tags);

    // The salt of the one-argument hash; empty until set.
    static void setSalt(std::string const& salt);
    static bool hasSalt();
    // The tracking service's domain: a host name holding it speaks the
    // service's own hash (the one-argument cryptPasswd), any other host the
    // two-argument one. Empty until set: then no host counts as the service.
    static void setDomain(std::string const& domain);
    static std::string domain();
    // True when the lower-cased host holds the (lower-cased) domain.
    static bool isServiceHost(std::string const& host);

    // Reads the salt from the key "vpos_salt" of a configuration file, and
    // the domain from "vpos_domain" when present. False when the file cannot
    // be read or holds no salt (the salt then stays).
    static bool readConfig(std::string const& path);
};
