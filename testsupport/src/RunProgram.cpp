/*
 * Looks up programs along PATH and runs them without a shell, collecting their standard output.
 */
#include "RunProgram.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vttest {

std::string findProgram(std::string const& name) {
    char const* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry stands for the current directory.
        std::string const candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

int runProgram(std::vector<std::string> const& argv, std::string& out) {
    out.clear();
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (std::string const& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the program; the copy made by dup2
    // does not inherit the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t const pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        dup2(fds[1], 1);
        execvp(args[0], args.data());
        // 127 is the shell's code for a command not found. _exit skips the parent's exit handlers
        // and buffered output copied by fork.
        _exit(127);
    }
    // While the parent holds a write end, read would never report the end of the output.
    close(fds[1]);
    char buf[65536];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // A program ended by a signal has no exit code and gives -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace vttest
