#pragma once
// The program log into a file for one scope, at debug level unless another
// is given; text() gives what was written, texts() the messages without
// their time and level. Either ends the capture.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KbxLogger.h"
#include "TestSupport.h"

class LogCapture {
public:
    explicit LogCapture(Kbx::LogLevel level = Kbx::LOG_DEBUG)
        : saved_(Kbx::log.getLogLevel()), path_(dir_.file("log.txt")) {
        EXPECT_TRUE(Kbx::log.open(path_.c_str(), level, false));
    }
    ~LogCapture() { stop(); }
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    std::string text() {
        stop();
        return vttest::readFile(path_);
    }

    std::vector<std::string> texts() {
        std::vector<std::string> out;
        std::string const all = text();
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
