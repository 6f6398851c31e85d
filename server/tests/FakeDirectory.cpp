/*
 * Runs the Python directory as a child process and talks to it through files in a temporary
 * directory: it writes its port and a record of the connections, and reads its orders from a
 * control file. The constructor returns once the port is known or the start has failed. Tests then
 * set a mode, let the server post and use waitFor(), which parses the record afresh on each try.
 */
#include "FakeDirectory.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "RunProgram.h"

extern char** environ;

namespace vttest {

namespace {

// Undoes the record's escapes, which keep a value on one line: backslash with r or n gives the
// control character, with another character that character itself. A lone backslash at the end
// stays.
std::string unescape(std::string const& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char const c = s[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    }
    return out;
}

}  // namespace

std::string FakeDirectory::Request::field(std::string const& key) const {
    // The first match counts when a key occurs more than once; fields itself keeps them all.
    for (auto const& f : fields)
        if (f.first == key) return f.second;
    return "(none)";
}

bool FakeDirectory::Request::has(std::string const& key) const {
    for (auto const& f : fields)
        if (f.first == key) return true;
    return false;
}

FakeDirectory::FakeDirectory() {
    std::string const python = findProgram("python3");
    // On this and the other early returns port_ stays 0, so ok() is false.
    if (python.empty()) return;
    std::string const script = std::string(VT_TEST_DATA) + "/fake_directory.py";
    std::vector<std::string> args{python, script, dir_.file("port"), dir_.file("record"), dir_.file("control")};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn; the
    // list has to end in null.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, python.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        return;
    }
    // Python's start took over 10 s on a loaded machine: wait long, but
    // not for a directory that has already died.
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (port_ == 0) {
        std::ifstream in(dir_.file("port"));
        if (in >> port_) break;
        // A failed read can leave a value other than 0 behind, which would end the loop.
        port_ = 0;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has already collected the child, so the destructor must not signal that
            // process number again.
            pid_ = -1;
            return;
        }
        if (std::chrono::steady_clock::now() >= end) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

FakeDirectory::~FakeDirectory() {
    // Waiting after the signal leaves no zombie, and the child is gone before dir_ is destroyed.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

void FakeDirectory::setMode(std::string const& mode, int server_id) {
    // Written aside and then renamed over the old file, so the directory reads either the old
    // orders or the new, never half of them. The inner block closes the file before the rename.
    std::string const tmp = dir_.file("control.tmp");
    {
        std::ofstream out(tmp);
        out << "mode=" << mode << "\nserver_id=" << server_id << "\n";
    }
    std::rename(tmp.c_str(), dir_.file("control").c_str());
}

std::vector<FakeDirectory::Request> FakeDirectory::requests() const {
    // Lines of different connections may be mixed in the record; the map gathers them by number
    // and puts them in order.
    std::map<int, Request> by_n;
    // Only whole lines: the directory may be writing the next one.
    std::string text = readFile(dir_.file("record"));
    text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string kind;
        int n = 0;
        if (!(ls >> kind >> n)) continue;
        std::string rest;
        std::getline(ls, rest);
        // Takes off just the separating space; further spaces belong to the value.
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        Request& r = by_n[n];
        r.n = n;
        if (kind == "PATH") {
            r.request_line = rest;
        } else if (kind == "HEADER") {
            auto const colon = rest.find(": ");
            if (colon != std::string::npos) r.headers[rest.substr(0, colon)] = unescape(rest.substr(colon + 2));
        } else if (kind == "BODY") {
            r.body = unescape(rest);
        } else if (kind == "FIELD") {
            auto const eq = rest.find('=');
            if (eq != std::string::npos) r.fields.emplace_back(unescape(rest.substr(0, eq)), unescape(rest.substr(eq + 1)));
        } else if (kind == "ANSWER") {
            r.answer = unescape(rest);
        } else if (kind == "CLOSED") {
            r.closed = true;
        }
    }
    std::vector<Request> v;
    for (auto& [n, r] : by_n) v.push_back(std::move(r));
    return v;
}

bool FakeDirectory::waitFor(std::function<bool(std::vector<Request> const&)> const& until, double seconds) const {
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Tested before the clock, so the condition gets at least one try even with 0 seconds.
        if (until(requests())) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace vttest
