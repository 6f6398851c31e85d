/*
 * Checks that KbxLogOnce writes the first message, only counts the later ones, and sums up the
 * repeats in one line on report(), reset() or destruction. LogFile sends the global Kbx::log to a
 * temporary file, and texts() returns its lines for comparison. It must be created before the
 * KbxLogOnce under test, so that it is still open when that object's destructor reports.
 */
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KbxLogOnce.h"
#include "KbxLogger.h"
#include "TestSupport.h"

namespace {

// The texts of the program log's lines while alive, read from a file.
class LogFile {
public:
    // The level is saved before open() is given LOG_DEBUG, and dir_ is declared first so that the
    // directory exists by then.
    LogFile() : level_(Kbx::log.getLogLevel()) { Kbx::log.open(dir_.file("log.txt").c_str(), Kbx::LOG_DEBUG, false); }
    ~LogFile() {
        Kbx::log.setLogLevel(Kbx::LOG_WARNING);
        Kbx::log.close();
        // Restored last, after the close, so that the next test finds the level it would have had
        // without this one.
        Kbx::log.setLogLevel(level_);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        std::istringstream in(vttest::readFile(dir_.file("log.txt")));
        std::string line;
        while (std::getline(in, line)) {
            // Cuts off everything up to and including the first "]: ", 3 characters long; a line
            // without it is kept whole.
            std::string::size_type const colon = line.find("]: ");
            out.push_back(colon == std::string::npos ? line : line.substr(colon + 3));
        }
        return out;
    }

private:
    vttest::TempDir dir_;
    Kbx::LogLevel level_;
};

TEST(KbxLogOnceTest, LogsTheFirstAndCountsTheRest) {
    LogFile log;
    {
        KbxLogOnce once;
        EXPECT_TRUE(once.log("No tile found at %d", 1));
        for (int i = 2; i <= 5; ++i) EXPECT_FALSE(once.log("No tile found at %d", i));
        EXPECT_EQ(once.count(), 5);
        // Five occurrences less the one already logged gives 4. The summary repeats the first
        // text, "at 1", not the latest.
        once.report();
        once.report();  // nothing new
        EXPECT_FALSE(once.log("No tile found at %d", 6));
        // The destructor reports the one repeat since.
    }
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"No tile found at 1", "No tile found at 1 (repeated 4 more times)",
                                                      "No tile found at 1 (repeated 1 more time)"}));
}

TEST(KbxLogOnceTest, ResetStartsOverAndASingleOccurrenceIsNotReported) {
    LogFile log;
    {
        KbxLogOnce once(Kbx::LOG_ERROR);
        once.log("past the end of the data");
        once.log("past the end of the data");
        // Reports the pending repeat before the count goes to 0, so that line comes ahead of
        // "again".
        once.reset();
        EXPECT_EQ(once.count(), 0);
        EXPECT_TRUE(once.log("again"));
    }
    {
        KbxLogOnce quiet;
        quiet.log("only once");
    }
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"past the end of the data",
                                                      "past the end of the data (repeated 1 more time)", "again",
                                                      "only once"}));
}

TEST(KbxLogOnceTest, ThreadsCountEveryOccurrence) {
    LogFile log;
    KbxLogOnce once;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&once, t] {
            for (int i = 0; i < 1000; ++i) once.log("step warning from %d", t);
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(once.count(), 4000);
    once.report();
    auto const texts = log.texts();
    ASSERT_EQ(texts.size(), 2u);
    // Which thread logs first is open, so the summary is compared with whatever the first line
    // says: 4 times 1000 occurrences less that one.
    EXPECT_EQ(texts[1], texts[0] + " (repeated 3999 more times)");
}

}  // namespace
