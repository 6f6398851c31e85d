#include "VskFileTools.h"

namespace Vsk {

std::string oneLine(std::string const& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\r' && c != '\0') out += c;
    return out;
}

}  // namespace Vsk
