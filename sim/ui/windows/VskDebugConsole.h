#pragma once
// Sink of one-line diagnostics from the pilots. It keeps the newest
// num_lines_ lines, which is none: nothing is shown on screen, but the
// callers need no switch of their own.

#include <list>
#include <string>

class NyxFont;
class NyxOverlay2D;

class VskDebugConsole {
public:
    // Does nothing else. True.
    static bool init(int lines, NyxFont* font);
    // Puts the text in front of lines_, then drops the oldest lines beyond
    // num_lines_.
    static void printLine(char const* text);
    // printf-style; the result is cut to 255 bytes.
    static void printfLine(char const* format, ...) __attribute__((format(printf, 1, 2)));
    // Draws nothing.
    static void redraw(NyxOverlay2D const& overlay);

    static std::list<std::string> lines_;  // newest first
    static int num_lines_;
};
