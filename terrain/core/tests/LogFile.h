#pragma once
// The program log sent to a file of a temporary directory while alive, at
// the given threshold; back to standard error at its old threshold after.

#include <string>

#include "KbxLogger.h"
#include "TestSupport.h"

class LogFile {
public:
    explicit LogFile(Kbx::LogLevel level = Kbx::LOG_DEBUG) : saved_(Kbx::log.getLogLevel()) {
        Kbx::log.open(dir_.file("log.txt").c_str(), level, false);
    }
    ~LogFile() {
        Kbx::log.close();
        Kbx::log.setLogLevel(saved_);
    }
    LogFile(LogFile const&) = delete;
    LogFile& operator=(LogFile const&) = delete;

    // What was logged so far.
    std::string text() const { return vttest::readFile(dir_.file("log.txt")); }

private:
    vttest::TempDir dir_;
    Kbx::LogLevel saved_;
};
