#pragma once
// The web directory the server reports to, played by a small Python
// program (tests/data/fake_directory.py) on 127.0.0.1: it records every
// request as it came, decodes its form with urllib.parse.parse_qs, and
// answers as the test tells it (ids, no id, silence, a byte a second, a
// dropped connection).

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace vttest {

class FakeDirectory {
public:
    struct Request {
        int n = 0;  // connection number, from 1
        std::string request_line;
        std::map<std::string, std::string> headers;
        std::string body;
        std::vector<std::pair<std::string, std::string>> fields;  // decoded, in order
        std::string answer;
        bool closed = false;
        // The decoded value of a field, or "(none)".
        std::string field(std::string const& key) const;
        bool has(std::string const& key) const;
    };

    // Starts the directory; ok() tells whether it is listening.
    FakeDirectory();
    ~FakeDirectory();
    FakeDirectory(FakeDirectory const&) = delete;
    FakeDirectory& operator=(FakeDirectory const&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    // How the next connections are answered: answer, noid, silent,
    // trickle or drop.
    void setMode(std::string const& mode, int server_id = 17);
    // Connections so far (their requests once read), by number.
    std::vector<Request> requests() const;
    // Waits up to the given real seconds for the condition on the
    // connections; true when it held. The default leaves room for a
    // loaded machine: a wait that holds ends at once.
    bool waitFor(std::function<bool(std::vector<Request> const&)> const& until, double seconds = 120.0) const;

private:
    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace vttest
