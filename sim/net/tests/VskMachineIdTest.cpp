// The machine identifier: made once, kept private, the same for every
// program that asks, even for programs that start together.

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "VskMachineId.h"

TEST(MachineId, MadeOncePrivateAndKept) {
    vttest::TempDir dir;
    // The two start out different, so they can only become equal if the calls write them.
    std::uint32_t a = 0, b = 1;
    ASSERT_TRUE(Vsk::getMachineId(dir.path(), a));
    ASSERT_TRUE(Vsk::getMachineId(dir.path(), b));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, 0u);
    struct stat st;
    ASSERT_EQ(::stat(dir.file("machine_id").c_str(), &st), 0);
    // The mask strips the file type from st_mode and leaves the permission bits: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string const text = vttest::readFile(dir.file("machine_id"));
    // Eight hex digits and a line end; stoul stops at the line end.
    ASSERT_EQ(text.size(), 9u);
    EXPECT_EQ(std::stoul(text, nullptr, 16), a);
    // Nothing left behind but the file itself.
    int files = 0;
    for (auto const& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "machine_id");
        ++files;
    }
    EXPECT_EQ(files, 1);

    // Another data directory, another computer: another number.
    vttest::TempDir other;
    // Starts equal to a, so a call that succeeds without writing c fails the comparison below.
    std::uint32_t c = a;
    ASSERT_TRUE(Vsk::getMachineId(other.path(), c));
    EXPECT_NE(c, a);
}

// Two kinds of trouble with different outcomes: a file that is merely readable by others keeps its
// value and gets its mode tightened, while unreadable content is replaced by a new value with a
// message.
TEST(MachineId, DamagedOrLooseFilesAreMended) {
    vttest::TempDir dir;
    std::string const path = dir.write("machine_id", "00c0ffee\n");
    ::chmod(path.c_str(), 0644);
    std::uint32_t id = 0;
    ASSERT_TRUE(Vsk::getMachineId(dir.path(), id));
    EXPECT_EQ(id, 0x00c0ffeeu);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // No content, no hex digits, ten digits and seven digits: the length must be exactly eight.
    for (char const* damaged : {"", "xyz", "00c0ffee00\n", "0C0FFEE\n"}) {
        dir.write("machine_id", damaged);
        vttest::StderrCapture log;
        ASSERT_TRUE(Vsk::getMachineId(dir.path(), id)) << damaged;
        std::string const logged = log.text();
        EXPECT_NE(logged.find("damaged"), std::string::npos);
        // The value itself is never logged.
        char hex[16];
        // Padded to eight digits like the file, so that the search would also find a value with
        // leading zeros.
        std::snprintf(hex, sizeof hex, "%08x", id);
        EXPECT_EQ(logged.find(hex), std::string::npos);
        std::uint32_t again = 0;
        ASSERT_TRUE(Vsk::getMachineId(dir.path(), again));
        // The replacement must have been saved, not just returned: a second call reads the same
        // value.
        EXPECT_EQ(again, id);
    }
    EXPECT_EQ(Vsk::maskMachineId(0x12345678u), "******78");
}

TEST(MachineId, ProgramsStartingTogetherReadTheSameValue) {
    for (int round = 0; round < 5; ++round) {
        vttest::TempDir dir;
        // go holds the children back until the start, out brings their values to the parent.
        int go[2], out[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(out), 0);
        int const n = 8;
        for (int i = 0; i < n; ++i) {
            pid_t const pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // The child must close its own copy of the write end first; while that is open,
                // its read would never see the end of file.
                char c;
                ::close(go[1]);
                // Every child waits until the parent lets all go at once.
                if (::read(go[0], &c, 1) != 0) ::_exit(2);
                std::uint32_t id = 0;
                // _exit runs no destructors or exit handlers of the copied test process. The codes
                // 2, 3 and 4 tell which step failed.
                if (!Vsk::getMachineId(dir.path(), id)) ::_exit(3);
                ::_exit(::write(out[1], &id, sizeof id) == sizeof id ? 0 : 4);
            }
        }
        ::close(go[0]);
        ::close(out[1]);
        ::close(go[1]);  // the start signal: end of file for everyone
        // The loop ends once the last child has exited, because the parent has closed its own
        // write end of out. Writes this small are not split or mixed in a pipe.
        std::set<std::uint32_t> seen;
        std::uint32_t id;
        while (::read(out[0], &id, sizeof id) == sizeof id) seen.insert(id);
        ::close(out[0]);
        for (int i = 0; i < n; ++i) {
            int status = 0;
            ::wait(&status);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // A set, so eight equal values leave one element; two would mean that programs kept
        // different numbers.
        ASSERT_EQ(seen.size(), 1u) << "round " << round;
        std::uint32_t file = 0;
        ASSERT_TRUE(Vsk::getMachineId(dir.path(), file));
        EXPECT_EQ(file, *seen.begin());
    }
}
