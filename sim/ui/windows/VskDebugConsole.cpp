/*
 * Pushes new lines onto the front of one shared list and trims its tail to num_lines_; at the
 * initial 0, a line leaves again at once.
 */
#include "windows/VskDebugConsole.h"

#include <cstdarg>
#include <cstdio>

std::list<std::string> VskDebugConsole::lines_;
int VskDebugConsole::num_lines_ = 0;

bool VskDebugConsole::init(int, NyxFont*) { return true; }

void VskDebugConsole::printLine(char const* text) {
    lines_.emplace_front(text ? text : "");
    while (lines_.size() > static_cast<std::size_t>(num_lines_ > 0 ? num_lines_ : 0)) lines_.pop_back();
}

void VskDebugConsole::printfLine(char const* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    printLine(buf);
}

void VskDebugConsole::redraw(NyxOverlay2D const&) {}
