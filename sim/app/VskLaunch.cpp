#include "VskLaunch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KbxLogger.h"

namespace Vsk {

std::string programPath(std::string const& root, std::string const& name) { return root + "/bin/" + name; }

bool launchProcess(std::string const& program, std::string const& argument) {
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Launching process: %s", program.c_str());
    // The child writes its exec error here; a successful exec closes the
    // write end, and the parent reads end of file.
    int status_pipe[2];
    if (pipe2(status_pipe, O_CLOEXEC) != 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "launchProcess: can't make a pipe: %s", std::strerror(errno));
        return false;
    }
    pid_t const pid = fork();
    if (pid < 0) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "launchProcess: can't fork");
        close(status_pipe[0]);
        close(status_pipe[1]);
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        close(status_pipe[0]);
        // Descriptors opened without close-on-exec (libraries, the
        // display connection) are closed here; 0 to 2 stay.
        long const max_fd = sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (max_fd > 0 && max_fd < 65536 ? max_fd : 65536); ++fd)
            if (fd != status_pipe[1]) close(fd);
        char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
        execv(program.c_str(), argv);
        int const err = errno;
        ssize_t const written = write(status_pipe[1], &err, sizeof err);
        (void)written;
        _exit(127);
    }
    close(status_pipe[1]);
    int err = 0;
    ssize_t n;
    do {
        n = read(status_pipe[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(status_pipe[0]);
    if (n == static_cast<ssize_t>(sizeof err)) {
        // The child has ended (127); collect it so it leaves no zombie.
        waitpid(pid, nullptr, 0);
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "launchProcess: couldn't start %s: %s", program.c_str(),
                           std::strerror(err));
        return false;
    }
    return true;
}

}  // namespace Vsk
