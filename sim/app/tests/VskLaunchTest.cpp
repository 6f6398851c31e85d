// Starting another program of the suite: its argument, our descriptors
// closed in it, and a failed exec reported.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "TestSupport.h"
#include "VskLaunch.h"

namespace {

// Waits (bounded) until the file exists and returns its text.
std::string waitForFile(std::string const& path) {
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(path);
        if (in) {
            std::stringstream s;
            s << in.rdbuf();
            return s.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

TEST(LaunchProcess, StartsTheProgramWithItsArgumentAndNoneOfOurDescriptors) {
    vttest::TempDir dir;
    std::string const out = dir.path() + "/out.txt";
    std::string const program = Vsk::programPath(dir.path(), "vt_gui");
    ASSERT_EQ(program, dir.path() + "/bin/vt_gui");
    ASSERT_EQ(mkdir((dir.path() + "/bin").c_str(), 0755), 0);
    // The stand-in records its argument and its open descriptors.
    {
        std::ofstream s(program);
        s << "#!/bin/sh\n"
          << "{ echo \"arg=$1\"; ls /proc/$$/fd | sort -n | tr '\\n' ' '; echo; } > '" << out << ".tmp'\n"
          << "mv '" << out << ".tmp' '" << out << "'\n";
    }
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    // A descriptor of ours without close-on-exec, at a number the shell's
    // own descriptors never take.
    int const opened = open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    int const leaked = fcntl(opened, F_DUPFD, 123);
    close(opened);
    ASSERT_GE(leaked, 123);

    ASSERT_TRUE(Vsk::launchProcess(program, "-a"));
    std::string const text = waitForFile(out);
    close(leaked);
    EXPECT_NE(text.find("arg=-a\n"), std::string::npos) << text;
    // The shell itself may hold a descriptor of its own script; none of
    // ours reaches it.
    EXPECT_EQ(text.find(" " + std::to_string(leaked) + " "), std::string::npos) << text;
}

TEST(LaunchProcess, AFailedExecIsReported) {
    vttest::TempDir dir;
    EXPECT_FALSE(Vsk::launchProcess(dir.path() + "/bin/no_such_program", "-a"));
    // Not executable.
    std::string const plain = dir.path() + "/plain";
    std::ofstream(plain) << "text\n";
    EXPECT_FALSE(Vsk::launchProcess(plain, "-a"));
}

}  // namespace
