#pragma once
// Reader of the line-oriented text syntax shared by all configuration and
// definition files: "key = value" lines, '#' comments in column one, lists
// in square brackets (possibly over several lines), named blocks in braces
// and include lines. The reader knows no keys; each configurable class tests
// the delivered lines against its own keys with the parsers below.
//
// Diagnostics go to standard error, never to the program log.

#include <fstream>
#include <memory>
#include <string>
#include <vector>

class KbxCfgFile : public std::ifstream {
public:
    // Size of the line buffer every caller provides; a line holds at most
    // bufsize - 1 characters.
    static constexpr int bufsize = 512;
    // Include files nest at most this deep; a deeper include fails.
    static constexpr int max_include_depth = 32;

    KbxCfgFile();
    // Opens path for reading; the stream's fail state tells whether it opened.
    explicit KbxCfgFile(char const* path);
    explicit KbxCfgFile(std::string const& path);
    ~KbxCfgFile() override;

    KbxCfgFile(KbxCfgFile const&) = delete;
    KbxCfgFile& operator=(KbxCfgFile const&) = delete;

    // Opens path (mode plus input). Clears the state on success, sets the
    // fail state on failure. Any include files still open are dropped.
    void open(char const* path, std::ios_base::openmode mode = std::ios_base::in);
    void open(std::string const& path, std::ios_base::openmode mode = std::ios_base::in);
    // Closes the file and every include file still open.
    void close();
    // Starts reading the file again from its first line, also when reading
    // stopped inside an include file or after a failed include. Clearing
    // the state and seeking to 0 does the same once the input has ended.
    void rewind();

    // Directory against which relative include paths are resolved.
    std::string const& dir() const { return dir_; }

    // Next significant line into buf (at most size - 1 characters). Comment
    // and empty lines are skipped, include lines are followed. False at the
    // end of the input and after a failed include.
    bool getLine(char* buf, int size);

    // Scalar parsers: true when the key matches and a value was read; the
    // destination is unchanged on false.
    bool getIntVal(char const* line, char const* key, int& value);
    bool getRealVal(char const* line, char const* key, double& value);
    bool getBoolVal(char const* line, char const* key, bool& value);
    // dst must hold bufsize bytes, or max bytes when max is positive.
    bool getStringVal(char const* line, char const* key, char* dst, int max = -1);

    // List parsers. They may read further lines into line, which must hold
    // bufsize bytes. The vector is emptied once the key and '[' are found;
    // on false it keeps the elements read so far.
    bool getIntArray(char* line, char const* key, std::vector<int>& values);
    bool getRealArray(char* line, char const* key, std::vector<double>& values);
    bool getStringArray(char* line, char const* key, std::vector<std::string>& values);

    // True when line opens the block key; when the brace is not on the line,
    // the next line is read into line (bufsize bytes) and consumed.
    bool getStartBlock(char* line, char const* key);
    // True when line holds a '}'.
    bool getEndBlock(char const* line);
    // Reads on until the line "[name]" (followed by whitespace) is found.
    bool findSection(char const* name);

    // First non-whitespace character at or after p; null when only
    // whitespace remains.
    static char* skipWhiteSpace(char* p);
    static char const* skipWhiteSpace(char const* p);
    // Skips whitespace in the current input, leaving the next character unread.
    void skipWhiteSpace();

    // True when the first word of line is key: the key, after any leading
    // whitespace, followed by whitespace, '=' or the end of the line. Unlike
    // the parsers' key match, a value word equal to the key never counts,
    // and "key=" counts too, so a reader can refuse a malformed value of
    // its key instead of skipping the line.
    static bool isFirstWordKey(char const* line, char const* key);

private:
    enum class ElemKind { Int, Real, String };

    void setDir(char const* path);
    void resetIncludes();
    bool include(char const* line);
    bool nextElementLine(char* line, char const*& p);
    bool readArray(char* line, char const* key, ElemKind kind, std::vector<int>* ints,
                   std::vector<double>* reals, std::vector<std::string>* strings);

    std::string dir_;
    // Stream lines are read from: this reader, the innermost include file,
    // or null after a failed include.
    std::istream* current_;
    // The last line getLine delivered was cut at the buffer's size.
    bool line_cut_ = false;
    // Open include files, outermost first; every one but the last is
    // suspended. The reader owns them.
    std::vector<std::unique_ptr<std::ifstream>> include_stack_;
};
