#pragma once
// Standard error copied into the program log: every line a program (or a
// library it calls) writes to stderr still reaches the terminal at once and
// also lands in the log file, so the log alone tells the whole story.
//
// The stdio stream `stderr` and std::cerr and std::clog are routed; raw
// writes to descriptor 2 (a sanitizer's report, say) go straight to the
// terminal as before.

namespace Kbx {

// Routes stderr through the copy; lines are logged at info level while the
// log writes to a file. Idempotent; undone by restoreStderr and at exit.
bool copyStderrToLog();
// Back to the plain stream; a line still without its end is logged first.
void restoreStderr();

}  // namespace Kbx
