#pragma once
// The server's command line and the name a situation file gives the server.

#include <string>

struct VskServerArgs {
    std::string data_dir;        // empty: <root>/data
    std::string stn;             // under <data>/servers; empty: VTServer.stn
    std::string log_path;        // empty: <data>/vtserver.log
    std::string web_host;        // empty: no web reports
    int web_port = 80;           // from "-web=host:port"
    double web_interval = 60.0;  // s
    int nice = 0;                // applied only when above 0
    int per_address = 4;         // slots and connections one address may hold
};

// Options are read while the arguments begin with "-", each recognised by
// its name anywhere in the argument; other arguments whose second character
// is 'd' (-debug) are ignored. False at the first unknown option, which is
// left in bad.
bool parseServerArgs(int argc, char const* const* argv, VskServerArgs& args, std::string& bad);

// "host" or "host:port" into host and port (80 when left out). False,
// with the port left at 80, when the port is not a number of 1 to 65535.
bool splitWebHost(std::string const& value, std::string& host, int& port);

// The file name after its last '/', cut before its last '.' unless that dot
// leads the name: "Club.cup.stn" gives "Club.cup", ".stn" stays ".stn".
std::string serverNameOf(std::string const& stn);
