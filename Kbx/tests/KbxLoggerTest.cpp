/*
 * Exercises a line logger through what it leaves behind: the tests log by printf-style calls,
 * whole strings or stream objects, then read the file or the captured standard error back. File
 * contents pass through lines() and parse(), which split them and check the stamp and level before
 * the text is compared. Because the logger can add a closing line when it shuts down, tests that
 * count lines raise the threshold first or expect that line. The last two tests run several
 * threads against one logger, with and without files being switched under them, and account for
 * every line written.
 */
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KbxLogger.h"
#include "TestSupport.h"

namespace {

// Splits on line feeds only. A final line feed adds no empty element, so "a\n" and "a" both give
// one line, while "a\n\nb" gives three with an empty one in the middle.
std::vector<std::string> lines(std::string const& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// Group 3 is the level and group 4 the text; groups 1 and 2 hold the weekday and month. The day is
// padded with a space, not a zero, and the seconds range admits a leap second of 60. In this regex
// grammar a dot does not match a carriage return, so a "\r" left at the end of a line makes the
// match fail.
std::regex const line_pattern(
    R"(^(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
    R"([ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4} \[([a-z]+)\]: (.*)$)");

// When ok is false both strings are empty, so level and text mean something only after ok has been
// checked.
struct Parsed {
    bool ok;
    std::string level, text;
};

// The match results point into line, so the two groups are copied into strings before returning.
// The match must cover the whole line; a stamp with something in front of it is rejected.
Parsed parse(std::string const& line) {
    std::smatch m;
    if (!std::regex_match(line, m, line_pattern)) return {false, "", ""};
    return {true, m[3], m[4]};
}

TEST(KbxLoggerTest, LineLayoutAndLevelNames) {
    vttest::TempDir dir;
    std::string path = dir.file("log.txt");
    {
        KbxLogger log(path.c_str(), Kbx::LOG_DEBUG, false);
        // Levels 0 to 4 have names of their own. The cast lets the out-of-range numbers 7 and 5
        // through, and both must come out as "unknown" instead of being dropped or read past a
        // table.
        for (int level : {0, 1, 2, 3, 4, 7, 5}) log.logPrintf(static_cast<Kbx::LogLevel>(level), "message %d", level);
        log.setLogLevel(Kbx::LOG_WARNING);  // no closing line at this threshold
    }
    auto got = lines(vttest::readFile(path));
    char const* names[] = {"debug", "info", "warning", "error", "fatal", "unknown", "unknown"};
    // Stops the test on a wrong count, because the loop below uses the same index for the seven
    // names.
    ASSERT_EQ(got.size(), 7u) << vttest::readFile(path);
    for (size_t i = 0; i < got.size(); ++i) {
        Parsed p = parse(got[i]);
        ASSERT_TRUE(p.ok) << got[i];
        EXPECT_EQ(p.level, names[i]);
    }
    EXPECT_EQ(parse(got[5]).text, "message 7");
    // The stamp is exactly the classic 24 characters.
    EXPECT_EQ(got[0].find(" [debug]: "), 24u);
}

TEST(KbxLoggerTest, ThresholdFiltersPrintfAndStreams) {
    vttest::TempDir dir;
    std::string path = dir.file("log.txt");
    KbxLogger log(path.c_str(), Kbx::LOG_INFO, false);
    // The info level has the number 1, so a debug message, number 0, falls below the threshold.
    EXPECT_EQ(log.getLogLevel(), 1);
    log.logPrintf(Kbx::LOG_DEBUG, "hidden printf");
    KbxLogStream(log, Kbx::LOG_DEBUG) << "hidden stream" << Kbx::endl;
    log.logPuts(Kbx::LOG_DEBUG, "hidden puts");
    // The logger is still open here. An empty file shows that neither opening nor a filtered
    // message writes anything.
    EXPECT_EQ(vttest::readFile(path), "");

    // The threshold is looked up when a message is logged, so lowering it affects the next call on
    // the same open logger.
    log.setLogLevel(Kbx::LOG_DEBUG);
    log.logPrintf(Kbx::LOG_DEBUG, "shown printf");
    KbxLogStream(log, Kbx::LOG_DEBUG) << "shown stream " << 42 << Kbx::endl;
    // Reading before the logger is destroyed requires that finished lines have already reached the
    // file and are not waiting in a buffer for close.
    auto got = lines(vttest::readFile(path));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(parse(got[0]).text, "shown printf");
    EXPECT_EQ(parse(got[1]).text, "shown stream 42");
}

TEST(KbxLoggerTest, PrintfCutsAt4095ButPutsDoesNot) {
    vttest::TempDir dir;
    std::string path = dir.file("log.txt");
    KbxLogger log(path.c_str(), Kbx::LOG_DEBUG, false);
    // The 5000 characters come back as 4095 from logPrintf but whole from logPuts. The later
    // string of exactly 4095 must survive uncut, which fixes the limit from both sides.
    std::string longText(5000, 'x');
    log.logPrintf(Kbx::LOG_INFO, "%s", longText.c_str());
    log.logPuts(Kbx::LOG_INFO, longText.c_str());
    std::string exact(4095, 'y');
    log.logPrintf(Kbx::LOG_INFO, "%s", exact.c_str());
    auto got = lines(vttest::readFile(path));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(parse(got[0]).text, std::string(4095, 'x'));
    EXPECT_EQ(parse(got[1]).text, longText);
    EXPECT_EQ(parse(got[2]).text, exact);
}

TEST(KbxLoggerTest, StreamFlushing) {
    vttest::TempDir dir;
    std::string path = dir.file("log.txt");
    KbxLogger log(path.c_str(), Kbx::LOG_DEBUG, false);
    { KbxLogStream s(log, Kbx::LOG_WARNING); }                         // nothing written: no line
    // The first endl writes the pending text and leaves nothing behind, so the second has nothing
    // to write and must not produce an empty line.
    KbxLogStream(log, Kbx::LOG_INFO) << "one" << Kbx::endl << Kbx::endl;  // one line
    KbxLogStream(log, Kbx::LOG_ERROR) << "no endl";                  // written when it dies
    // The hex setting stays on for later numbers: 255 becomes ff and 10 becomes a. After endl the
    // same stream starts a second line, "next", which is written when the temporary dies at the
    // end of the statement.
    KbxLogStream(log, Kbx::LOG_INFO) << "hex " << std::hex << 255u << " " << 10ul << Kbx::endl << "next";
    auto got = lines(vttest::readFile(path));
    ASSERT_EQ(got.size(), 4u) << vttest::readFile(path);
    EXPECT_EQ(parse(got[0]).text, "one");
    EXPECT_EQ(parse(got[1]).level, "error");
    EXPECT_EQ(parse(got[1]).text, "no endl");
    EXPECT_EQ(parse(got[2]).text, "hex ff a");
    EXPECT_EQ(parse(got[3]).text, "next");
}

TEST(KbxLoggerTest, TrailingLineBreaksAndClosingLine) {
    vttest::TempDir dir;
    std::string path = dir.file("log.txt");
    {
        KbxLogger log(path.c_str(), Kbx::LOG_INFO, false);
        log.logPuts(Kbx::LOG_INFO, "with newline\n");
        // The whole run of trailing carriage returns and line feeds is dropped, not just one
        // character.
        log.logPrintf(Kbx::LOG_INFO, "printf %s\r\n\n", "too");
        // Here std::endl only puts a line feed into the pending text; Kbx::endl is what ends the
        // log line, and the line feed is stripped like the others.
        KbxLogStream(log, Kbx::LOG_INFO) << "stream" << std::endl << Kbx::endl;
        log.logPuts(Kbx::LOG_INFO, "inner\nbreak");
        // Text that is nothing but a break still yields a stamped line, with empty text.
        log.logPuts(Kbx::LOG_INFO, "\n");
    }
    std::string text = vttest::readFile(path);
    auto got = lines(text);
    // Five calls give six physical lines, since "inner\nbreak" takes two, and the closing line
    // makes seven.
    ASSERT_EQ(got.size(), 7u) << text;
    EXPECT_EQ(parse(got[0]).text, "with newline");
    EXPECT_EQ(parse(got[1]).text, "printf too");
    EXPECT_EQ(parse(got[2]).text, "stream");
    EXPECT_EQ(parse(got[3]).text, "inner") << "a break inside the text stays";
    // The second half of a broken message carries no stamp, so it is compared raw instead of being
    // parsed.
    EXPECT_EQ(got[4], "break");
    EXPECT_EQ(parse(got[5]).text, "");
    EXPECT_EQ(parse(got[6]).text, "Log closing");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find("\n\n"), std::string::npos) << text;
}

TEST(KbxLoggerTest, NoClosingLineWithoutALogFile) {
    vttest::TempDir dir;
    // Declared outside both inner scopes so that it also catches what the loggers' destructors
    // write.
    vttest::StderrCapture err;
    {
        KbxLogger log;
        log.logPuts(Kbx::LOG_WARNING, "on standard error");
        // The explicit close and the destructor that follows are both chances to write a closing
        // line, and neither may do so on standard error.
        log.close();
    }
    {
        // Back on standard error after a file: its closing line went there.
        std::string const path = dir.file("log.txt");
        KbxLogger log(path.c_str(), Kbx::LOG_INFO, false);
        log.close();
        EXPECT_NE(vttest::readFile(path).find("[info]: Log closing\n"), std::string::npos);
    }
    std::string const captured = err.text();
    EXPECT_NE(captured.find("[warning]: on standard error\n"), std::string::npos) << captured;
    EXPECT_EQ(captured.find("Log closing"), std::string::npos) << captured;
}

// EXPECT_EXIT runs the statement in a child process and matches that process's standard error.
// std::exit runs the destructors of static objects, so requiring the output to end with the
// message shows that destroying the global logger adds nothing after it.
TEST(KbxLoggerDeathTest, AProgramWithoutALogFileEndsSilently) {
    // The program's own logger, destroyed at exit.
    EXPECT_EXIT(
        {
            Kbx::log.logPuts(Kbx::LOG_WARNING, "last words");
            std::exit(0);
        },
        testing::ExitedWithCode(0), testing::EndsWith("[warning]: last words\n"));
}

TEST(KbxLoggerTest, AppendOrTruncate) {
    vttest::TempDir dir;
    std::string path = dir.write("log.txt", "old line\n");
    {
        // With true as the last argument the existing content stays. The error threshold keeps the
        // info-level closing line out, so exactly two lines remain.
        KbxLogger log(path.c_str(), Kbx::LOG_ERROR, true);
        log.logPuts(Kbx::LOG_ERROR, "appended");
    }
    auto got = lines(vttest::readFile(path));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "old line");
    {
        // With false the file is emptied on opening, so both earlier lines must be gone.
        KbxLogger log(path.c_str(), Kbx::LOG_ERROR, false);
        log.logPuts(Kbx::LOG_ERROR, "fresh");
    }
    got = lines(vttest::readFile(path));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(parse(got[0]).text, "fresh");
}

TEST(KbxLoggerTest, OpenFailureFallsBackToStderr) {
    vttest::TempDir dir;
    std::string first = dir.file("first.txt");
    std::string bad = dir.file("missing/dir/log.txt");
    KbxLogger log(first.c_str(), Kbx::LOG_INFO, false);
    vttest::StderrCapture err;
    // The parent directories do not exist, so the file cannot be created.
    EXPECT_FALSE(log.open(bad.c_str(), Kbx::LOG_DEBUG, false));
    // The failed call asked for the debug level, but the threshold must stay at the info level set
    // before.
    EXPECT_EQ(log.getLogLevel(), 1);
    log.logPrintf(Kbx::LOG_INFO, "after failure");
    // The fallback to standard error belongs to the logger, not to the thread that saw the
    // failure, so a second thread must end up there too.
    std::thread other([&] { log.logPrintf(Kbx::LOG_ERROR, "from another thread"); });
    other.join();
    std::string captured = err.text();
    EXPECT_NE(captured.find("[info]: after failure\n"), std::string::npos) << captured;
    EXPECT_NE(captured.find("[error]: from another thread\n"), std::string::npos) << captured;
    EXPECT_NE(captured.find(bad), std::string::npos) << "the reason names the file";
    // The failed open has left the earlier file behind: later messages do not go to it, and it
    // received no closing line.
    EXPECT_EQ(vttest::readFile(first), "");
    log.setLogLevel(Kbx::LOG_WARNING);
}

TEST(KbxLoggerTest, GlobalLoggerAndStreamHelpers) {
    vttest::TempDir dir;
    std::string path = dir.file("global.txt");
    // This logger is shared by the whole test program, so its level is saved here and put back
    // below.
    Kbx::LogLevel oldLevel = Kbx::log.getLogLevel();
    EXPECT_EQ(oldLevel, 1);
    ASSERT_TRUE(Kbx::log.open(path.c_str(), Kbx::LOG_INFO, false));
    Kbx::logDebug() << "hidden" << Kbx::endl;
    Kbx::logInfo() << "info " << 1 << Kbx::endl;
    Kbx::logWarning() << "warning" << Kbx::endl;
    Kbx::logError() << "Mass missing end bracket." << Kbx::endl;
    Kbx::log.setLogLevel(Kbx::LOG_DEBUG);
    Kbx::logDebug() << "debug now" << Kbx::endl;
    // Raising the threshold before close keeps the closing line out of the file, which leaves four
    // lines. Close must come before the level is restored, or that line would be written.
    Kbx::log.setLogLevel(Kbx::LOG_WARNING);
    Kbx::log.close();
    Kbx::log.setLogLevel(oldLevel);
    auto got = lines(vttest::readFile(path));
    ASSERT_EQ(got.size(), 4u) << vttest::readFile(path);
    EXPECT_EQ(parse(got[0]).level, "info");
    EXPECT_EQ(parse(got[1]).level, "warning");
    EXPECT_EQ(parse(got[2]).text, "Mass missing end bracket.");
    EXPECT_EQ(parse(got[3]).text, "debug now");
}

TEST(KbxLoggerTest, ConcurrentLinesStayWhole) {
    vttest::TempDir dir;
    std::string path = dir.file("log.txt");
    constexpr int thread_count = 4;
    constexpr int line_count = 500;
    {
        KbxLogger log(path.c_str(), Kbx::LOG_DEBUG, false);
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < line_count; ++i) {
                    // Lengths vary so partial writes would show.
                    std::string pad(static_cast<size_t>((i * 37 + t * 11) % 300), static_cast<char>('a' + t));
                    // Alternates between the two ways of logging, so they compete with each other
                    // as well as between threads.
                    if (i % 2)
                        log.logPrintf(static_cast<Kbx::LogLevel>(t), "t%d n%d %s", t, i, pad.c_str());
                    else
                        KbxLogStream(log, static_cast<Kbx::LogLevel>(t)) << "t" << t << " n" << i << " " << pad << Kbx::endl;
                }
            });
        for (auto& th : threads) th.join();
        log.setLogLevel(Kbx::LOG_WARNING);
    }
    auto got = lines(vttest::readFile(path));
    ASSERT_EQ(got.size(), static_cast<size_t>(thread_count * line_count));
    // Holds the number expected next from each thread. Lines of different threads may mix freely,
    // but within one thread they must count up from 0 without gaps.
    std::vector<int> next(thread_count, 0);
    // The padding may be empty, as for t = 0 and i = 0, where the text ends in a space.
    std::regex const body(R"(^t([0-3]) n([0-9]+) ([a-d]*)$)");
    for (std::string const& line : got) {
        Parsed p = parse(line);
        ASSERT_TRUE(p.ok) << line;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(p.text, m, body)) << line;
        int t = std::stoi(m[1]);
        int i = std::stoi(m[2]);
        EXPECT_EQ(i, next[t]++) << "lines of one thread keep their order";
        EXPECT_EQ(m[3].str(), std::string(static_cast<size_t>((i * 37 + t * 11) % 300), static_cast<char>('a' + t)));
        // The thread number was also used as the level, so threads 0 to 3 must show debug to
        // error.
        EXPECT_EQ(p.level, KbxLogger::levelName(t));
    }
}

TEST(KbxLoggerTest, LinesStayWholeWhileTheLogIsReopened) {
    // Opening another file and changing the threshold while other threads
    // log: every line lands whole in one of the files, none is lost.
    vttest::TempDir dir;
    constexpr int thread_count = 3;
    constexpr int line_count = 400;
    constexpr int file_count = 20;
    {
        KbxLogger log(dir.file("log0.txt").c_str(), Kbx::LOG_INFO, false);
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < line_count; ++i) log.logPrintf(Kbx::LOG_INFO, "t%d n%d", t, i);
            });
        for (int f = 1; f < file_count; ++f) {
            // The threshold moves between info and debug only. Both let info messages through, so
            // a missing line cannot be blamed on filtering.
            log.setLogLevel(f % 2 ? Kbx::LOG_INFO : Kbx::LOG_DEBUG);
            EXPECT_TRUE(log.open(dir.file("log" + std::to_string(f) + ".txt").c_str(), Kbx::LOG_INFO, false));
        }
        for (auto& th : threads) th.join();
        log.setLogLevel(Kbx::LOG_WARNING);
    }
    std::vector<int> count(thread_count, 0);
    std::regex const body(R"(^t([0-2]) n([0-9]+)$)");
    for (int f = 0; f < file_count; ++f) {
        for (std::string const& line : lines(vttest::readFile(dir.file("log" + std::to_string(f) + ".txt")))) {
            Parsed p = parse(line);
            ASSERT_TRUE(p.ok) << line;
            std::smatch m;
            // A closing line would fail this match, so switching to another file must not write
            // one into the file being left.
            ASSERT_TRUE(std::regex_match(p.text, m, body)) << line;
            ++count[static_cast<size_t>(std::stoi(m[1]))];
        }
    }
    // Which file a line landed in does not matter; over the 20 files each thread must reach 400.
    for (int t = 0; t < thread_count; ++t) EXPECT_EQ(count[static_cast<size_t>(t)], line_count) << t;
}

}  // namespace
