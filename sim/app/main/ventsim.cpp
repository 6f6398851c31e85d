// ventsim: the glider flight simulator.
//
//   ventsim [-datadir=DIR] [-stn=FILE] [-resume] [-gui=PROGRAM]
//           [-movie_path=DIR] [-movie_fps=N]
//
// With VT_ALERTS=stderr in the environment, start-up failures are written to
// standard error instead of a message box (unattended runs). Once the log
// file is open, whatever is written to standard error is copied into it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "KbxStderrLog.h"
#include "NyxAlert.h"
#include "VskApplication.h"

namespace {

void alertToStderr(char const* title, char const* message) { std::fprintf(stderr, "%s: %s\n", title, message); }

}  // namespace

int main(int argc, char** argv) {
    if (char const* alerts = std::getenv("VT_ALERTS"); alerts && std::strcmp(alerts, "stderr") == 0)
        Nyx::setAlertHandler(alertToStderr);
    Kbx::copyStderrToLog();
    VskApplication app;
    if (!app.init(argc, argv)) _exit(1);
    app.run();
    return 0;
}
