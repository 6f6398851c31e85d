#pragma once
// The program log: one line per message, "<time> [<level>]: <text>", written to
// a file or, until one is opened, to standard error. Shared by all threads.
//
//   Kbx::log.logPrintf(Kbx::LOG_WARNING, "couldn't read %s", name);
//   Kbx::logError() << "Mass missing end bracket." << Kbx::endl;

#include <cstdio>
#include <ios>
#include <ostream>

#include "KbxMutex.h"
#include "KbxObject.h"

namespace Kbx {

// The level of a message, and the threshold below which messages are
// dropped. An int underneath: the options file carries the threshold as a
// number.
enum LogLevel : int { LOG_DEBUG = 0, LOG_INFO = 1, LOG_WARNING = 2, LOG_ERROR = 3, LOG_FATAL = 4 };

}  // namespace Kbx

class KbxLogger : public KbxObject {
public:
    explicit KbxLogger(char const* path = nullptr, Kbx::LogLevel level = Kbx::LOG_INFO, bool append = true);
    ~KbxLogger() override;
    KbxLogger(KbxLogger const&) = delete;
    KbxLogger& operator=(KbxLogger const&) = delete;

    // Opens the log file ("a" when appending, else "w"). On failure the output
    // becomes standard error, the threshold is kept and the result is false.
    bool open(char const* path, Kbx::LogLevel level, bool append);
    // Writes "Log closing" to the log file, if one is open, and goes back to
    // standard error.
    void close();

    // True while a log file is open (not standard error).
    bool writesToFile() const;

    Kbx::LogLevel getLogLevel() const;
    void setLogLevel(Kbx::LogLevel level);

    // Writes the text as one line if level >= the threshold; line breaks at
    // its end are dropped (the logger ends the line itself).
    void logPuts(Kbx::LogLevel level, char const* text);
    // Same, formatted printf-style; output beyond 4095 characters is cut.
    void logPrintf(Kbx::LogLevel level, char const* format, ...) __attribute__((format(printf, 3, 4)));

    // Name written for a level ("debug" ... "fatal", else "unknown").
    static char const* levelName(int level);

private:
    mutable KbxMutex mutex_;
    // Standard error as it was when the logger was made: the fallback stays
    // the console even when the program later routes stderr elsewhere.
    FILE* console_;
    FILE* file_;
    Kbx::LogLevel level_;
};

// Collects one message and hands it to the logger when flushed or destroyed.
class KbxLogStream {
public:
    KbxLogStream(KbxLogger& logger, Kbx::LogLevel level);
    KbxLogStream(KbxLogStream&& other) noexcept;
    ~KbxLogStream();
    KbxLogStream(KbxLogStream const&) = delete;
    KbxLogStream& operator=(KbxLogStream const&) = delete;
    KbxLogStream& operator=(KbxLogStream&&) = delete;

    template <class T>
    KbxLogStream& operator<<(T const& value) {
        if (text_) *text_ << value;
        return *this;
    }
    KbxLogStream& operator<<(KbxLogStream& (*func)(KbxLogStream&)) { return func(*this); }
    KbxLogStream& operator<<(std::ios_base& (*manip)(std::ios_base&)) {
        if (text_) manip(*text_);
        return *this;
    }
    KbxLogStream& operator<<(std::ostream& (*manip)(std::ostream&)) {
        if (text_) manip(*text_);
        return *this;
    }

    // Writes the collected text as one line (nothing when empty) and empties it.
    void flush();

    Kbx::LogLevel level() const { return level_; }

private:
    Kbx::LogLevel level_;
    KbxLogger* logger_;
    std::ostream* text_;
};

namespace Kbx {

// The program's logger: standard error, threshold 1, until a file is opened.
// It is built before and destroyed after every static object of a file that
// includes this header.
extern KbxLogger& log;

KbxLogStream logDebug();
KbxLogStream logInfo();
KbxLogStream logWarning();
KbxLogStream logError();

KbxLogStream& endl(KbxLogStream& stream);

struct LogInit {
    LogInit();
    ~LogInit();
};
static LogInit s_log_init;

}  // namespace Kbx
