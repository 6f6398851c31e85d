// ventsim: the glider flight simulator.
//
//   ventsim [-datadir=DIR] [-stn=FILE] [-resume] [-gui=PROGRAM]
//           [-movie_path=DIR] [-movie_fps=N]
//
// With VT_ALERTS=stderr in the environment, start-up failures are written to
// standard error instead of a message box (unattended runs). Once the log
// file is open, whatever is written to standard error is copied into it.

#include "KbxStderrLog.h"
#include "VskProgramStart.h"

int main(int argc, char** argv) {
    Kbx::copyStderrToLog();
    return Vsk::runProgram<VskApplication>(argc, argv);
}
