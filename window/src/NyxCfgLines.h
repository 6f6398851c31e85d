#pragma once
// Significant lines of a configuration file with one line of look-ahead, for
// the joystick files' block readers. KbxCfgFile::getStartBlock reads the line
// after a block key that has no brace and drops it when it is no brace;
// here that line comes back as the next line, so a stray key never eats a
// closing brace or a name.

#include <string>

class KbxCfgFile;

class NyxCfgLines {
public:
    explicit NyxCfgLines(KbxCfgFile& cfg) : cfg_(cfg) {}

    // The next significant line into line (KbxCfgFile::bufsize bytes).
    bool next(char* line);

    // True when line opens the block key: the key as a word (after the line
    // start or white space, followed by white space) and a '{' on the line,
    // or a '{' first on the next significant line, which is then consumed
    // and stored in brace_line (else emptied).
    bool startBlock(char const* line, char const* key, std::string& brace_line);

private:
    KbxCfgFile& cfg_;
    std::string pending_;
    bool has_pending_ = false;
};

// The line without trailing white space (a CRLF file leaves '\r' at the end
// of each line the reader delivers).
std::string nyxTrimRight(char const* line);
