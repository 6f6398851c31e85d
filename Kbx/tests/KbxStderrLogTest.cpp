// Standard error copied into the log: lines of stdio and of std::cerr and
// std::clog reach descriptor 2 and the log file alike, pieces of a line are
// logged as one, lines of threads stay whole, and nothing is copied before
// a log file is open or after restore.

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KbxLogger.h"
#include "KbxStderrLog.h"
#include "TestSupport.h"

namespace {

int countOf(std::string const& text, std::string const& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

}  // namespace

TEST(KbxStderrLog, LinesReachTheTerminalAndTheLog) {
    vttest::TempDir dir;
    std::string const path = dir.file("log.txt");
    vttest::StderrCapture terminal;
    Kbx::LogLevel const saved = Kbx::log.getLogLevel();
    // Before a log file: the terminal only (no copy to the console twice).
    ASSERT_TRUE(Kbx::copyStderrToLog());
    std::fputs("before the log\n", stderr);
    ASSERT_TRUE(Kbx::log.open(path.c_str(), Kbx::LOG_DEBUG, false));
    std::fprintf(stderr, "Towplane: turning away with %d\n", 29);
    std::fputs("in two", stderr);
    std::fputs(" pieces\n", stderr);
    std::cerr << "VskThermalMap: failed to open " << 7 << std::endl;
    std::clog << "clog line\n";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) std::fprintf(stderr, "thread %d line %d of a longer text\n", t, i);
        });
    for (auto& th : threads) th.join();
    Kbx::log.logPuts(Kbx::LOG_INFO, "a log line");
    Kbx::restoreStderr();
    std::fputs("after the restore\n", stderr);
    Kbx::log.close();
    Kbx::log.setLogLevel(saved);
    std::string const out = terminal.text();
    std::string const log = vttest::readFile(path);

    for (char const* line : {"before the log\n", "Towplane: turning away with 29\n", "in two pieces\n",
                             "VskThermalMap: failed to open 7\n", "clog line\n",
                             "thread 3 line 49 of a longer text\n", "after the restore\n"})
        EXPECT_EQ(countOf(out, line), 1) << line;
    EXPECT_EQ(countOf(out, "a log line"), 0);
    for (char const* line : {"[info]: Towplane: turning away with 29\n", "[info]: in two pieces\n",
                             "[info]: VskThermalMap: failed to open 7\n", "[info]: clog line\n",
                             "[info]: thread 0 line 0 of a longer text\n", "[info]: thread 3 line 49 of a longer text\n",
                             "[info]: a log line\n"})
        EXPECT_EQ(countOf(log, line), 1) << line;
    EXPECT_EQ(countOf(log, "of a longer text\n"), 200);
    EXPECT_EQ(countOf(log, "before the log"), 0);
    EXPECT_EQ(countOf(log, "after the restore"), 0);
}

TEST(KbxStderrLog, AnUnendedLineIsLoggedAtRestore) {
    vttest::TempDir dir;
    std::string const path = dir.file("log.txt");
    vttest::StderrCapture terminal;
    Kbx::LogLevel const saved = Kbx::log.getLogLevel();
    ASSERT_TRUE(Kbx::log.open(path.c_str(), Kbx::LOG_DEBUG, false));
    ASSERT_TRUE(Kbx::copyStderrToLog());
    ASSERT_TRUE(Kbx::copyStderrToLog());  // once is enough
    std::fputs("no line end", stderr);
    Kbx::restoreStderr();
    Kbx::log.close();
    Kbx::log.setLogLevel(saved);
    EXPECT_EQ(terminal.text(), "no line end");
    EXPECT_EQ(countOf(vttest::readFile(path), "[info]: no line end\n"), 1);
}
