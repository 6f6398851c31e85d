#pragma once
// The program log at debug level into a file for one scope; texts() gives
// the messages without their time and level.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KbxLogger.h"
#include "TestSupport.h"

class LogCapture {
public:
    LogCapture() : saved_(Kbx::log.getLogLevel()), path_(dir_.file("log.txt")) {
        EXPECT_TRUE(Kbx::log.open(path_.c_str(), Kbx::LOG_DEBUG, false));
    }
    ~LogCapture() { stop(); }
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    std::vector<std::string> texts() {
        stop();
        std::vector<std::string> out;
        std::string const all = vttest::readFile(path_);
        for (size_t pos = 0, end; pos < all.size(); pos = end + 1) {
            end = all.find('\n', pos);
            if (end == std::string::npos) end = all.size();
            std::string const line = all.substr(pos, end - pos);
            size_t const text = line.find("]: ");
            out.push_back(text == std::string::npos ? line : line.substr(text + 3));
        }
        return out;
    }

private:
    void stop() {
        if (stopped_) return;
        stopped_ = true;
        Kbx::log.setLogLevel(Kbx::LOG_WARNING);  // no "Log closing" line
        Kbx::log.close();
        Kbx::log.setLogLevel(saved_);
    }

    Kbx::LogLevel saved_;
    vttest::TempDir dir_;
    std::string path_;
    bool stopped_ = false;
};
