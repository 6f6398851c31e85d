// The vtserver program as the server launcher runs it: its exit status on
// bad input, its defaults without arguments, and its end by control file.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "TestSupport.h"

// Starts the real vtserver binary as a child process and judges it from outside, by its exit
// status, standard error, log and the files it leaves. Program spawns the child on construction,
// wait() collects its status, and the destructor kills a child that has not been reaped. The tests
// write their files before the spawn, and the shutdown test polls the log before it asks the child
// to end.
extern char** environ;

namespace {

bool has(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }
bool exists(std::string const& path) { return ::access(path.c_str(), F_OK) == 0; }

// A UDP port nobody holds at the moment.
int freePort() {
    int const fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reads
    // back; if either call fails the result stays 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// The program with arguments and extra environment; its standard error
// goes to err_path.
class Program {
public:
    Program(std::vector<std::string> args, std::vector<std::string> env, std::string const& err_path) {
        std::vector<std::string> all{std::string(VT_BIN_DIR) + "/vtserver"};
        all.insert(all.end(), args.begin(), args.end());
        // argv and envp hold pointers into the strings of all and env_, so neither may change
        // before posix_spawn has returned.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (char** e = environ; *e; ++e) env_.emplace_back(*e);
        env_.insert(env_.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& e : env_) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The file is truncated for each child, so cases that share one err.txt see only their own
        // output.
        posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        // posix_spawn does not search PATH, so argv[0] has to be the full path built above.
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Program() {
        // status_ stays negative until wait() has reaped the child; after that the pid may belong
        // to another process and must not be signalled.
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status, or -1 when it has not ended within the time-out.
    int wait(int timeout_ms) {
        // Polls every 20 ms, so wait(20000) gives up after about 20 s. Once a status is stored,
        // further calls return it at once.
        for (int waited = 0; pid_ > 0 && status_ < 0 && waited <= timeout_ms; waited += 20) {
            int st = 0;
            // A child ended by a signal is stored as 128, which tells a crash from the exit codes
            // expected here and from a time-out.
            if (::waitpid(pid_, &st, WNOHANG) == pid_)
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }

private:
    std::vector<std::string> env_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// Waits until the file holds the text.
bool waitForText(std::string const& path, std::string const& text, int timeout_ms) {
    for (int waited = 0; waited <= timeout_ms; waited += 50) {
        if (has(vttest::readFile(path), text)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(VtServerProgram, BadInputExitsWithOne) {
    vttest::ServerData data;
    data.writeSituation("noscenery.stn", "terrainId = nowhere\n");
    struct Case {
        std::vector<std::string> args;
        char const* err;
    } const cases[] = {
        {{"-x"}, "unknown option: -x"},
        {{"-datadir=" + data.dir(), "-stn=missing.stn"}, nullptr},
        {{"-datadir=" + data.dir(), "-stn=noscenery.stn"}, "Init terrain model: nowhere failed!"},
    };
    for (Case const& c : cases) {
        std::string const err = data.file("err.txt");
        Program p(c.args, {}, err);
        EXPECT_EQ(p.wait(20000), 1) << c.args[0];
        // A null err checks the exit status alone; the log check after the loop covers that case.
        if (c.err) {
            EXPECT_TRUE(has(vttest::readFile(err), c.err)) << vttest::readFile(err);
        }
    }
    EXPECT_TRUE(has(data.log(), "Couldn't open situation file: "));
}

TEST(VtServerProgram, DefaultsAndShutdownByControlFile) {
    // Without arguments: <root>/data/servers/VTServer.stn and
    // <root>/data/vtserver.log, the root from VT2_HOME.
    vttest::TempDir root;
    vttest::buildFlatSet(root.file("data/scenery/flat/BLK045N006E01"), 45.0, 6.0, 500.0);
    int const port = freePort();
    ASSERT_GT(port, 0);
    root.write("data/servers/VTServer.stn", "terrainId = flat\nmp_server_port = " + std::to_string(port) + "\n");
    // Put there beforehand, so that its absence at the end shows a removal.
    root.write("data/servers/VTServer.pid", "1\n");
    std::string const log = root.file("data/vtserver.log");
    Program p({}, {"VT2_HOME=" + root.path()}, root.file("err.txt"));
    // The kill file is written only once the main loop runs, so the test covers a shutdown from
    // there and not an aborted start.
    ASSERT_TRUE(waitForText(log, "Starting main loop", 30000)) << vttest::readFile(root.file("err.txt"));
    EXPECT_TRUE(has(vttest::readFile(log), "server name: VTServer"));
    root.write("data/servers/VTServer.kill", "0\n");
    EXPECT_EQ(p.wait(30000), 0);
    EXPECT_FALSE(exists(root.file("data/servers/VTServer.kill")));
    EXPECT_FALSE(exists(root.file("data/servers/VTServer.pid")));
    std::string const text = vttest::readFile(log);
    EXPECT_TRUE(has(text, "Shutdown: 0 min, msg = (no message)"));
    EXPECT_TRUE(has(text, "Server Shutdown"));
    EXPECT_TRUE(has(text, "Log closing"));
}

}  // namespace
