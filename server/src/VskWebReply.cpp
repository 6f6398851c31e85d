/*
 * Takes an HTTP reply in pieces of any size, splits it into lines, skips the header and picks the
 * ID out of the body. feed() collects bytes and passes each full line to endLine(); finish() must
 * follow the last piece to hand in a line without a line end.
 */
#include "VskWebReply.h"

#include <climits>

// "ID= +17" gives 17; "ID=", "ID=-1" and "ID=17x" are refused and leave id untouched.
bool VskWebReply::parseIdLine(std::string const& line, int& id) {
    // Exactly two fields around one '=', the first "ID".
    std::size_t const eq = line.find('=');
    if (eq == std::string::npos || line.compare(0, eq, "ID") != 0 || line.find('=', eq + 1) != std::string::npos)
        return false;
    std::size_t i = eq + 1;
    auto blank = [&line](std::size_t k) {
        return line[k] == ' ' || line[k] == '\t' || line[k] == '\r' || line[k] == '\n';
    };
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] == '+') ++i;
    long long v = 0;
    std::size_t const first = i;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        v = v * 10 + (line[i] - '0');
        // Checked after each digit, so v cannot overflow however long the number is.
        if (v > INT_MAX) return false;
    }
    if (i == first) return false;
    for (; i < line.size(); ++i)
        if (!blank(i)) return false;
    id = static_cast<int>(v);
    return true;
}

void VskWebReply::endLine() {
    std::string line;
    line.swap(line_);
    bool const overlong = overlong_;
    overlong_ = false;
    // A line over max_line is dropped whole, since its kept start could pass for something else.
    if (overlong) return;
    if (!in_body_) {
        // The header ends at an empty line (or one that starts a new line).
        if (line.empty() || line[0] == '\r' || line[0] == '\n') in_body_ = true;
        return;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    int id = 0;
    if (parseIdLine(line, id)) {
        // With several ID lines the last one counts.
        id_ = id;
        has_id_ = true;
    }
    body_.push_back(std::move(line));
}

bool VskWebReply::feed(char const* data, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        if (++total_ > max_reply) return false;
        char const c = data[k];
        if (c == '\n') {
            endLine();
            continue;
        }
        if (line_.size() >= max_line)
            overlong_ = true;
        else
            line_ += c;
    }
    return true;
}

void VskWebReply::finish() {
    if (!line_.empty() || overlong_) endLine();
}
