#pragma once
// The web directory's answer to a status post, read as it arrives: header
// lines up to the first empty one (not interpreted), then body lines, of
// which one of the form "ID=<number>" gives the id the directory assigned.
// Lines and the whole answer are bounded; an over-long line is skipped.

#include <cstddef>
#include <string>
#include <vector>

class VskWebReply {
public:
    static constexpr std::size_t max_line = 4096;        // bytes of one line
    static constexpr std::size_t max_reply = 64 * 1024;  // bytes read of one answer

    // Takes the next bytes; false once the answer is longer than
    // max_reply (the rest is not read).
    bool feed(char const* data, std::size_t n);
    // The connection closed: a last line without its line end counts.
    void finish();

    bool inBody() const { return in_body_; }
    bool hasId() const { return has_id_; }
    int id() const { return id_; }
    // The body lines read so far, line ends removed.
    std::vector<std::string> const& bodyLines() const { return body_; }

    // "ID=" and a whole number of 0 to the largest int, blanks and the
    // line end after it allowed; id receives it.
    static bool parseIdLine(std::string const& line, int& id);

private:
    void endLine();

    std::string line_;
    bool overlong_ = false;
    bool in_body_ = false;
    bool has_id_ = false;
    int id_ = -1;
    std::size_t total_ = 0;
    std::vector<std::string> body_;
};
