/*
 * Fills a CommandLine in one pass from argument 1, as argument 0 is the program's name. A repeated
 * option keeps its last value, and one not given leaves its field alone. A refusal ends the pass
 * at once, with the fields set so far left filled.
 */
#include "VskCommandLine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Vsk {

namespace {

// Everything after the argument's first '='.
std::string valueOf(char const* arg) {
    // Later '=' signs stay in the value: -stn=a=b gives "a=b".
    char const* eq = std::strchr(arg, '=');
    return eq ? std::string(eq + 1) : std::string();
}

}  // namespace

char const* usageText() {
    return "usage: ventsim [-stn=<situation file> -datadir=<path> -gui=<program> -resume -movie_path=<path> "
           "-movie_fps=<frames per second>]";
}

bool parseCommandLine(int argc, char const* const* argv, CommandLine& line) {
    for (int i = 1; i < argc; ++i) {
        char const* arg = argv[i];
        if (!arg || arg[0] != '-') break;
        if (std::strstr(arg, "-datadir=")) {
            line.data_dir = valueOf(arg);
        } else if (std::strstr(arg, "-stn=")) {
            line.situation = valueOf(arg);
        } else if (std::strcmp(arg, "-resume") == 0) {
            line.resume = true;
        } else if (std::strstr(arg, "-gui=")) {
            line.gui = valueOf(arg);
        } else if (std::strstr(arg, "-movie_path=")) {
            line.movie_path = valueOf(arg);
            // Tells an empty -movie_path= from none at all.
            line.movie_path_set = true;
        } else if (std::strstr(arg, "-movie_fps=")) {
            // A divisor: only a positive finite number will do.
            std::string const text = valueOf(arg);
            char* end = nullptr;
            double const fps = std::strtod(text.c_str(), &end);
            // The number must use up the text: "25x" stops at the x and "1e999" becomes infinite,
            // so both are refused. Empty text already stands at its end, hence its own test.
            if (text.empty() || *end != '\0' || !std::isfinite(fps) || fps <= 0.0) {
                line.bad_argument = arg;
                return false;
            }
            line.movie_fps = fps;
        } else {
            line.bad_argument = arg;
            return false;
        }
    }
    return true;
}

}  // namespace Vsk
