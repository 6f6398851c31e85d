/*
 * Parses the texture configuration of a terrain and turns its path pattern into tile texture
 * names. One walk over the pattern, walkPattern, serves both checkTexPattern, which passes no
 * values, and formatTexPath, which has the text built, so both accept the same patterns.
 * readTexConfig applies the path and pattern checks to the value from the file before it puts the
 * directory in front. Results are collected in locals and handed over only on success.
 */
#include "TzxTexConfig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KbxLogger.h"

namespace Tzx {

namespace {

// One placeholder at text[i] == '%': flags and width, then d or i. Sets
// the parts and the index after it; false when it is anything else.
bool parsePlaceholder(std::string const& text, std::size_t& i, bool& zero, bool& left, int& width) {
    // For "%03d" this gives zero set and width 3. Leading zeros count as flags, so the width
    // starts with 1 to 9; a third digit, as in "%123d", is neither d nor i and fails. The index
    // moves only on success.
    std::size_t j = i + 1;
    zero = left = false;
    while (j < text.size() && (text[j] == '0' || text[j] == '-')) {
        (text[j] == '0' ? zero : left) = true;
        ++j;
    }
    width = 0;
    std::size_t const digits = j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9' && j - digits < 2) width = width * 10 + (text[j++] - '0');
    if (j >= text.size() || (text[j] != 'd' && text[j] != 'i')) return false;
    i = j + 1;
    return true;
}

// Walks the pattern; with values, appends the filled-in text to out.
bool walkPattern(std::string const& pattern, int const* values, std::string* out) {
    int used = 0;
    for (std::size_t i = 0; i < pattern.size();) {
        char const c = pattern[i];
        // A zero byte would end the name early in C file functions, so the pattern is refused.
        if (c == '\0') return false;
        if (c != '%') {
            if (out) out->push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            if (out) out->push_back('%');
            i += 2;
            continue;
        }
        bool zero, left;
        int width;
        // The count is tested first, so a fourth placeholder is refused before values[used] could
        // go past the three values.
        if (used == 3 || !parsePlaceholder(pattern, i, zero, left, width)) return false;
        if (out) {
            std::string digits = std::to_string(values[used]);
            std::string sign;
            // The sign is split off so that zeros go between it and the digits: -7 with "%04d"
            // becomes "-007". With both flags set, left alignment wins, as in printf.
            if (!digits.empty() && digits[0] == '-') {
                sign = "-";
                digits.erase(0, 1);
            }
            int const pad = width - static_cast<int>(sign.size() + digits.size());
            if (pad > 0 && left)
                *out += sign + digits + std::string(pad, ' ');
            else if (pad > 0 && zero)
                *out += sign + std::string(pad, '0') + digits;
            else
                *out += std::string(pad > 0 ? pad : 0, ' ') + sign + digits;
        }
        ++used;
    }
    return used == 3;
}

}  // namespace

// Looks at each component between slashes, so "a/../b" is refused while "a..b" passes. It works on
// the text alone and does not follow links on disk.
bool isSafeRelativePath(std::string const& path) {
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

bool checkTexPattern(std::string const& pattern) { return walkPattern(pattern, nullptr, nullptr); }

// For example, "t%d_%02d_%d" with level 2, row 5 and column 13 gives "t2_05_13".
bool formatTexPath(std::string const& pattern, int level, int row, int col, std::string& name) {
    int const values[3] = {level, row, col};
    std::string out;
    if (!walkPattern(pattern, values, &out) || out.size() > 255) return false;
    name = std::move(out);
    return true;
}

bool readTexConfig(std::string const& tex_file, TexConfig& config) {
    FILE* f = std::fopen(tex_file.c_str(), "r");
    if (!f) {
        std::fputs("couldn't open config file!\n", stderr);
        return false;
    }
    std::size_t const slash = tex_file.rfind('/');
    // The slash stays part of the directory; a name without one gives an empty prefix, which means
    // the current directory.
    std::string const dir = slash == std::string::npos ? std::string() : tex_file.substr(0, slash + 1);
    int size = -1;
    std::string path;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        std::size_t const len = std::strlen(line);
        // Keys read before the overlong line still count.
        if (len == sizeof line - 1 && line[len - 1] != '\n' && !std::feof(f)) break;  // too long
        char key[128], value[128];
        // A blank is needed before the equals sign, because "path=x" is taken whole as the key and
        // the line is skipped. The value ends at its first blank. When a key is repeated, the last
        // accepted line wins.
        if (std::sscanf(line, "%127s = %127s", key, value) != 2) continue;
        if (std::strcmp(key, "path") == 0) {
            if (!isSafeRelativePath(value) || !checkTexPattern(value)) {
                Kbx::logError() << "Texture path pattern refused: " << value << Kbx::endl;
                continue;
            }
            path = dir + value;
            std::fprintf(stderr, "tex_path_ = %s\n", path.c_str());
        } else if (std::strcmp(key, "format") == 0) {
            static char const* const formats[] = {"rgb16", "rgba16", "rgb24", "rgba32", "DXT1", "DXT3", "DXT5"};
            bool known = false;
            for (char const* fmt : formats) known = known || std::strcmp(fmt, value) == 0;
            if (!known) std::fprintf(stderr, "warning: invalid pixel format: %signored\n", value);
        } else if (std::strcmp(key, "size") == 0) {
            // Text that is not a number gives 0, which the test for a size below 1 reports as
            // missing.
            size = std::atoi(value);
        }
    }
    std::fclose(f);
    if (path.empty()) {
        std::fputs("error: missing texture path!\n", stderr);
        return false;
    }
    if (size < 1) {
        std::fputs("error: missing texture size!\n", stderr);
        return false;
    }
    config.path = path;
    config.size = size;
    return true;
}

// Path and format must contain no blanks, or readTexConfig would get only their first word.
bool writeTexConfig(std::string const& tex_file, std::string const& path, char const* format, int size) {
    FILE* f = std::fopen(tex_file.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "path = %s\nformat = %s\nsize = %d\n", path.c_str(), format, size);
    bool const ok = !std::ferror(f);
    // fclose comes first so that it runs even after a write error; it also flushes, so a full disk
    // may show only here.
    return std::fclose(f) == 0 && ok;
}

}  // namespace Tzx
