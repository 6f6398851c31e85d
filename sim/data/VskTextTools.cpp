#include "VskTextTools.h"

namespace {

bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits into value; false when there is none.
bool readDigits(char const*& p, double& value) {
    if (!isDigit(*p)) return false;
    value = 0.0;
    while (isDigit(*p)) value = value * 10.0 + (*p++ - '0');
    return true;
}

// Digits, optionally followed by '.' and more digits.
bool readDecimal(char const*& p, double& value, bool& had_point) {
    had_point = false;
    if (!readDigits(p, value)) return false;
    if (*p != '.') return true;
    had_point = true;
    ++p;
    double scale = 0.1;
    while (isDigit(*p)) {
        value += (*p++ - '0') * scale;
        scale *= 0.1;
    }
    return true;
}

}  // namespace

char* skipWhiteSpace(char* p) {
    if (!p) return nullptr;
    while (isWhite(*p)) ++p;
    return *p ? p : nullptr;
}

char const* skipWhiteSpace(char const* p) {
    return skipWhiteSpace(const_cast<char*>(p));
}

double parseDMS(char const* text) {
    if (!text) return 0.0;
    char const* p = text;
    while (isWhite(*p)) ++p;

    double sign = 1.0;
    if (*p == '-' || *p == '+') {
        if (*p == '-') sign = -1.0;
        ++p;
    }

    double deg = 0.0, min = 0.0, sec = 0.0;
    bool point = false;
    if (!readDigits(p, deg) || *p++ != ':') return 0.0;
    if (!readDecimal(p, min, point)) return 0.0;
    if (!point) {
        // Whole minutes need the seconds after them.
        if (*p++ != ':' || !readDecimal(p, sec, point)) return 0.0;
    }

    while (isWhite(*p)) ++p;
    if (*p == 'S' || *p == 's' || *p == 'W' || *p == 'w') sign = -sign;

    return sign * (deg + min / 60.0 + sec / 3600.0);
}

double parseDMS(std::string const& text) { return parseDMS(text.c_str()); }
