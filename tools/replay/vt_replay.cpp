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

#include "VskProgramStart.h"
#include "VskReplayApp.h"

int main(int argc, char** argv) { return Vsk::runProgram<VskReplayApp>(argc, argv); }
