// vt_replay: replays IGC flights over a scenery with the viewer's screens.
//
//   vt_replay [-datadir=DIR] [-stn=FILE] [FILE.igc ...]
//
// The situation (the options' default unless -stn names one) gives the
// scenery, the time and the weather, and its replayed flights; each IGC
// file named joins them from its first fix. The keys are those of
// keyboard.dat's viewing and replay bindings; the remote-control port, when
// the options switch it on, takes the viewer's command words. With
// VT_ALERTS=stderr in the environment, start-up failures are written to
// standard error instead of a message box.

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "NyxAlert.h"
#include "VskReplayApp.h"

namespace {

void alertToStderr(char const* title, char const* message) { std::fprintf(stderr, "%s: %s\n", title, message); }

}  // namespace

int main(int argc, char** argv) {
    if (char const* alerts = std::getenv("VT_ALERTS"); alerts && std::strcmp(alerts, "stderr") == 0)
        Nyx::setAlertHandler(alertToStderr);
    VskReplayApp app;
    if (!app.init(argc, argv)) _exit(1);
    app.run();
    return 0;
}
