#include "KbxStderrLog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

#include "KbxLogger.h"

namespace {

FILE* original = nullptr;  // stderr before the copy
FILE* routed = nullptr;    // the copying stream while installed
std::string pending;       // the start of a line not yet ended (under the stream's lock)
bool exit_hook = false;

// std::cerr and std::clog write to the stdio stream of their start; while
// the copy is on they go through whatever `stderr` is now.
class StderrBuf : public std::streambuf {
protected:
    int overflow(int c) override {
        if (c != traits_type::eof() && std::fputc(c, stderr) == EOF) return traits_type::eof();
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(char const* s, std::streamsize n) override {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), stderr));
    }
    int sync() override { return std::fflush(stderr) == 0 ? 0 : -1; }
};
StderrBuf stream_buf;
std::streambuf* cerr_buf = nullptr;
std::streambuf* clog_buf = nullptr;

void logLine(std::string const& line) {
    if (Kbx::log.writesToFile()) Kbx::log.logPuts(Kbx::LOG_INFO, line.c_str());
}

// Called by stdio under the stream's own lock: to descriptor 2 first,
// whole, then each finished line to the log.
ssize_t copyWrite(void*, char const* buf, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t const n = ::write(STDERR_FILENO, buf + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // a closed terminal must not stop the log's copy
        done += static_cast<size_t>(n);
    }
    for (size_t i = 0; i < size; ++i) {
        if (buf[i] == '\n') {
            logLine(pending);
            pending.clear();
        } else {
            pending += buf[i];
        }
    }
    return static_cast<ssize_t>(size);
}

}  // namespace

namespace Kbx {

bool copyStderrToLog() {
    if (routed) return true;
    cookie_io_functions_t const io{nullptr, copyWrite, nullptr, nullptr};
    FILE* f = fopencookie(nullptr, "w", io);
    if (!f) return false;
    // Unbuffered: each write reaches the terminal when made, as before.
    setvbuf(f, nullptr, _IONBF, 0);
    fflush(stderr);
    std::cerr.flush();
    original = stderr;
    routed = f;
    stderr = f;
    cerr_buf = std::cerr.rdbuf(&stream_buf);
    clog_buf = std::clog.rdbuf(&stream_buf);
    // Before the log itself goes at exit.
    if (!exit_hook) exit_hook = std::atexit(restoreStderr) == 0;
    return true;
}

void restoreStderr() {
    if (!routed) return;
    std::cerr.rdbuf(cerr_buf);
    std::clog.rdbuf(clog_buf);
    fflush(routed);
    stderr = original;
    fclose(routed);
    routed = nullptr;
    if (!pending.empty()) logLine(pending);
    pending.clear();
}

}  // namespace Kbx
