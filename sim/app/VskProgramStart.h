#pragma once
// The start of a program built on the application object. The simulator and
// the replay viewer begin the same way and end with the same statuses.

#include <unistd.h>

#include "VskApplication.h"

namespace Vsk {

// With VT_ALERTS=stderr in the environment, start-up failures go to
// standard error instead of a message box (unattended runs); otherwise the
// alert handler is left as it is.
void alertsFromEnvironment();

// Builds App, starts it up and runs its event loop: 0 after the loop. A
// failed start-up has shown its message; the process ends at once with
// status 1, without the destructors of a half-built application.
template <class App>
int runProgram(int argc, char** argv) {
    alertsFromEnvironment();
    App app;
    if (!app.init(argc, argv)) _exit(1);
    app.run();
    return 0;
}

}  // namespace Vsk
