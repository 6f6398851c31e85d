#pragma once
// What the output tests share: a flight state to write, the Python readers
// of tests/data, a socat pty pair and reads with a time-out.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunProgram.h"
#include "TestSupport.h"

namespace outputtest {

// Runs tests/data/<script> on the file; its lines, or none with ok false.
inline std::vector<std::string> runReader(std::string const& script, std::string const& file, bool& ok) {
    std::string out;
    int const rc = vttest::runProgram({"python3", std::string(VT_TEST_DATA) + "/" + script, file}, out);
    ok = rc == 0;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

inline std::vector<std::string> split(std::string const& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!s.empty() && s.back() == sep) parts.push_back("");
    return parts;
}

// Reads from fd until the text holds `lines` line feeds or `ms` passed.
inline std::string readLines(int fd, int lines, int ms) {
    std::string text;
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    auto count = [&] {
        int n = 0;
        for (char c : text) n += c == '\n';
        return n;
    };
    while (count() < lines) {
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buf[4096];
        ssize_t const n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

// Everything readable now (non-blocking descriptor).
inline std::string drain(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    return text;
}

// Two ptys joined by socat, as a null-modem cable between two serial ports:
// a and b are links to them in a temporary directory.
class SocatPair {
public:
    explicit SocatPair(vttest::TempDir const& dir) : a_(dir.file("a")), b_(dir.file("b")) {
        if (vttest::findProgram("socat").empty()) return;
        std::string const left = "pty,raw,echo=0,link=" + a_, right = "pty,raw,echo=0,link=" + b_;
        pid_ = fork();
        if (pid_ == 0) {
            int const null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            execlp("socat", "socat", left.c_str(), right.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        struct stat st;
        for (int i = 0; i < 500; ++i) {
            if (lstat(a_.c_str(), &st) == 0 && lstat(b_.c_str(), &st) == 0) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~SocatPair() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    SocatPair(SocatPair const&) = delete;
    SocatPair& operator=(SocatPair const&) = delete;

    bool ready() const { return ready_; }
    std::string const& a() const { return a_; }
    std::string const& b() const { return b_; }

private:
    std::string a_, b_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace outputtest
