#include "KbxLogger.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <new>
#include <sstream>
#include <string>
#include <sys/time.h>

namespace {

// The classic 24-character stamp "Wed Jun 30 21:49:08 1993", always in
// English whatever the program's locale.
std::string timeStamp() {
    static char const* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static char const* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    struct tm t;
    if (!localtime_r(&now, &t)) return "??? ??? ?? ??:??:?? ????";
    char buf[64];
    snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %d", days[(t.tm_wday % 7 + 7) % 7],
             months[(t.tm_mon % 12 + 12) % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
             t.tm_year + 1900);
    return buf;
}

}  // namespace

KbxLogger::KbxLogger(char const* path, Kbx::LogLevel level, bool append)
    : mutex_(KbxMutex::RECURSIVE), console_(stderr), file_(console_), level_(level) {
    if (path) open(path, level, append);
}

KbxLogger::~KbxLogger() {
    if (file_) close();
}

bool KbxLogger::open(char const* path, Kbx::LogLevel level, bool append) {
    FILE* f = path ? fopen(path, append ? "a" : "w") : nullptr;
    int err = errno;
    mutex_.lock();
    if (file_ && file_ != console_) fclose(file_);
    file_ = f ? f : console_;
    if (f) level_ = level;
    mutex_.unlock();
    if (!f) logPrintf(Kbx::LOG_WARNING, "couldn't open log file %s: %s", path ? path : "(null)", strerror(err));
    return f != nullptr;
}

void KbxLogger::close() {
    // Only a log file gets the closing line: a program without one says
    // nothing on standard error when it ends.
    bool const to_file = writesToFile();
    if (to_file) logPuts(Kbx::LOG_INFO, "Log closing");
    mutex_.lock();
    if (file_ && file_ != console_) fclose(file_);
    file_ = console_;
    mutex_.unlock();
}

bool KbxLogger::writesToFile() const {
    mutex_.lock();
    bool const to_file = file_ && file_ != console_;
    mutex_.unlock();
    return to_file;
}

Kbx::LogLevel KbxLogger::getLogLevel() const {
    mutex_.lock();
    Kbx::LogLevel level = level_;
    mutex_.unlock();
    return level;
}

void KbxLogger::setLogLevel(Kbx::LogLevel level) {
    mutex_.lock();
    level_ = level;
    mutex_.unlock();
}

char const* KbxLogger::levelName(int level) {
    switch (level) {
    case Kbx::LOG_DEBUG: return "debug";
    case Kbx::LOG_INFO: return "info";
    case Kbx::LOG_WARNING: return "warning";
    case Kbx::LOG_ERROR: return "error";
    case Kbx::LOG_FATAL: return "fatal";
    default: return "unknown";
    }
}

void KbxLogger::logPuts(Kbx::LogLevel level, char const* text) {
    if (level < getLogLevel()) return;
    // Build the whole line first: one write and one flush per line keeps the
    // lines of different threads (and of other stderr writers) apart.
    std::string line = timeStamp();
    line += " [";
    line += levelName(level);
    line += "]: ";
    line += text ? text : "";
    // The line break is ours: one the message brings along would leave an
    // empty line behind it.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    line += '\n';
    mutex_.lock();
    fwrite(line.data(), 1, line.size(), file_);
    fflush(file_);
    mutex_.unlock();
}

void KbxLogger::logPrintf(Kbx::LogLevel level, char const* format, ...) {
    if (level < getLogLevel()) return;
    char buf[4096];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0) buf[0] = '\0';
    logPuts(level, buf);
}

// --- KbxLogStream ---

KbxLogStream::KbxLogStream(KbxLogger& logger, Kbx::LogLevel level)
    : level_(level), logger_(&logger), text_(new std::ostringstream) {}

KbxLogStream::KbxLogStream(KbxLogStream&& other) noexcept
    : level_(other.level_), logger_(other.logger_), text_(other.text_) {
    other.text_ = nullptr;
}

KbxLogStream::~KbxLogStream() {
    flush();
    delete text_;
}

void KbxLogStream::flush() {
    if (!text_) return;
    auto* s = static_cast<std::ostringstream*>(text_);
    std::string text = s->str();
    if (text.empty()) return;
    logger_->logPuts(level_, text.c_str());
    s->str(std::string());
}

// --- the program's logger ---

namespace {
// Raw storage, bound at compile time, so Kbx::log is usable from any static
// constructor; LogInit builds the logger in it before the first one runs.
union LogStorage {
    constexpr LogStorage() : none() {}
    ~LogStorage() {}
    char none;
    KbxLogger logger;
};
constinit LogStorage g_log_storage;
int g_log_init_count = 0;
}  // namespace

namespace Kbx {

constinit KbxLogger& log = g_log_storage.logger;

LogInit::LogInit() {
    if (g_log_init_count++ == 0) new (&g_log_storage.logger) KbxLogger(nullptr, LOG_INFO, true);
}

LogInit::~LogInit() {
    if (--g_log_init_count == 0) log.~KbxLogger();
}

KbxLogStream logDebug() { return KbxLogStream(log, Kbx::LOG_DEBUG); }
KbxLogStream logInfo() { return KbxLogStream(log, Kbx::LOG_INFO); }
KbxLogStream logWarning() { return KbxLogStream(log, Kbx::LOG_WARNING); }
KbxLogStream logError() { return KbxLogStream(log, Kbx::LOG_ERROR); }

KbxLogStream& endl(KbxLogStream& stream) {
    stream.flush();
    return stream;
}

}  // namespace Kbx
