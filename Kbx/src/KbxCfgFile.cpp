#include "KbxCfgFile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace {

char const* const missing_end_tag = "missing end tag for int array in config file\n";

bool isWs(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isIntChar(char c) { return isDigit(c) || c == '+' || c == '-'; }

bool isRealChar(char c) { return isIntChar(c) || c == '.' || c == 'e' || c == 'E'; }

// The key matches when its first occurrence stands at the line start or
// after whitespace and is followed by whitespace (the line end does not count).
bool findTag(char const* line, char const* key) {
    if (!line || !key || !*key) return false;
    char const* pos = std::strstr(line, key);
    if (!pos) return false;
    if (pos != line && !isWs(pos[-1])) return false;
    char const after = pos[std::strlen(key)];
    return after != '\0' && isWs(after);
}

// Start of the value after the first '=' of the line, or null.
char const* valueStart(char const* line) {
    char const* eq = std::strchr(line, '=');
    if (!eq) return nullptr;
    return KbxCfgFile::skipWhiteSpace(eq + 1);
}

// The value of a key's line, or null when the line is not the key's or has
// no value.
char const* keyValue(char const* line, char const* key) { return findTag(line, key) ? valueStart(line) : nullptr; }

// Optional sign, then digits as far as they go; 0 when there are none.
// Values beyond the int range saturate.
int parseInt(char const* p, char const** end) {
    bool neg = false;
    char const* s = p;
    if (*s == '+' || *s == '-') {
        neg = *s == '-';
        ++s;
    }
    long long v = 0;
    char const* d = s;
    while (isDigit(*d)) {
        if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (*d - '0');
        ++d;
    }
    char const* q = p;
    while (isIntChar(*q)) ++q;
    if (end) *end = q;
    if (d == s) return 0;
    if (neg) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// The run of number characters at p, converted independently of the
// program's locale (a GUI may have set a decimal comma).
double parseReal(char const* p, char const** end) {
    char const* q = p;
    while (isRealChar(*q)) ++q;
    if (end) *end = q;
    if (q == p) return 0.0;
    static locale_t const c_locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    std::string const run(p, q);
    return strtod_l(run.c_str(), nullptr, c_locale);
}

bool ieq(char const* a, std::size_t n, char const* word) {
    if (std::strlen(word) != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

// An include line has the key "include": the first word of the line,
// followed by whitespace or '='. Words that merely contain it are ordinary.
bool isIncludeLine(char const* line) {
    char const* p = KbxCfgFile::skipWhiteSpace(line);
    if (!p || std::strncmp(p, "include", 7) != 0) return false;
    return p[7] == '=' || (p[7] != '\0' && isWs(p[7]));
}

}  // namespace

KbxCfgFile::KbxCfgFile() : dir_("."), current_(this) {}

KbxCfgFile::KbxCfgFile(char const* path) : current_(this) {
    setDir(path);
    std::ifstream::open(path ? path : "", std::ios_base::in);
}

KbxCfgFile::KbxCfgFile(std::string const& path) : KbxCfgFile(path.c_str()) {}

KbxCfgFile::~KbxCfgFile() = default;

void KbxCfgFile::setDir(char const* path) {
    char const* slash = path ? std::strrchr(path, '/') : nullptr;
    if (!slash)
        dir_ = ".";
    else
        dir_.assign(path, static_cast<std::size_t>(slash - path));
}

void KbxCfgFile::resetIncludes() {
    include_stack_.clear();
    current_ = this;
}

void KbxCfgFile::open(char const* path, std::ios_base::openmode mode) {
    resetIncludes();
    setDir(path);
    if (is_open()) std::ifstream::close();
    std::ifstream::open(path ? path : "", mode | std::ios_base::in);
    if (is_open())
        clear();
    else
        setstate(std::ios_base::failbit);
}

void KbxCfgFile::open(std::string const& path, std::ios_base::openmode mode) {
    open(path.c_str(), mode);
}

void KbxCfgFile::close() {
    resetIncludes();
    std::ifstream::close();
}

void KbxCfgFile::rewind() {
    resetIncludes();
    clear();
    seekg(0);
}

char* KbxCfgFile::skipWhiteSpace(char* p) {
    return const_cast<char*>(skipWhiteSpace(static_cast<char const*>(p)));
}

char const* KbxCfgFile::skipWhiteSpace(char const* p) {
    if (!p) return nullptr;
    while (isWs(*p)) ++p;
    return *p ? p : nullptr;
}

bool KbxCfgFile::isFirstWordKey(char const* line, char const* key) {
    if (!key || !*key) return false;
    char const* p = skipWhiteSpace(line);
    if (!p) return false;
    std::size_t const n = std::strlen(key);
    if (std::strncmp(p, key, n) != 0) return false;
    char const c = p[n];
    return c == '\0' || c == '=' || isWs(c);
}

void KbxCfgFile::skipWhiteSpace() {
    if (!current_) return;
    for (;;) {
        int const c = current_->peek();
        if (c == std::char_traits<char>::eof() || !isWs(static_cast<char>(c))) return;
        current_->get();
    }
}

bool KbxCfgFile::getLine(char* buf, int size) {
    if (!buf || size < 2) return false;
    for (;;) {
        if (!current_) return false;
        current_->getline(buf, size);
        std::streamsize const got = current_->gcount();
        if (got == 0) {
            // This stream is done; go back to the file that included it.
            if (include_stack_.empty()) return false;
            include_stack_.pop_back();
            current_ = include_stack_.empty() ? static_cast<std::istream*>(this)
                                              : include_stack_.back().get();
            continue;
        }
        line_cut_ = current_->fail();
        if (line_cut_) {
            // The line did not fit: deliver its start and drop the rest, so
            // the remainder never comes back as a line of its own.
            current_->clear();
            current_->ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        if (buf[0] == '\0' || buf[0] == '#') continue;
        if (isIncludeLine(buf)) {
            if (!include(buf)) return false;
            continue;
        }
        return true;
    }
}

bool KbxCfgFile::include(char const* line) {
    char const* eq = std::strchr(line, '=');
    char const* name = eq ? skipWhiteSpace(eq + 1) : nullptr;
    if (!name) {
        std::fputs("KbxCfgFile: include: missing filename!\n", stderr);
        return false;
    }
    std::fprintf(stderr, "include %s\n", name);

    std::string path;
    if (name[0] == '/')
        path = name;
    else
        path = dir_ + "/" + name;

    std::unique_ptr<std::ifstream> in;
    if (static_cast<int>(include_stack_.size()) < max_include_depth) {
        in = std::make_unique<std::ifstream>(path);
        if (!in->is_open()) in.reset();
    }
    if (!in) {
        std::fprintf(stderr, "KbxCfgFile: include: %s failed!\n", path.c_str());
        // Reading ends here; the suspended files are not continued.
        include_stack_.clear();
        current_ = nullptr;
        return false;
    }
    std::fprintf(stderr, "include path = %s\n", path.c_str());
    current_ = in.get();
    include_stack_.push_back(std::move(in));
    return true;
}

bool KbxCfgFile::getIntVal(char const* line, char const* key, int& value) {
    char const* p = keyValue(line, key);
    if (!p) return false;
    value = parseInt(p, nullptr);
    return true;
}

bool KbxCfgFile::getRealVal(char const* line, char const* key, double& value) {
    char const* p = keyValue(line, key);
    if (!p) return false;
    value = parseReal(p, nullptr);
    return true;
}

bool KbxCfgFile::getBoolVal(char const* line, char const* key, bool& value) {
    char const* p = keyValue(line, key);
    if (!p) return false;
    std::size_t n = 0;
    while (isAlpha(p[n])) ++n;
    if (ieq(p, n, "true")) {
        value = true;
        return true;
    }
    if (ieq(p, n, "false")) {
        value = false;
        return true;
    }
    return false;
}

bool KbxCfgFile::getStringVal(char const* line, char const* key, char* dst, int max) {
    char const* p = dst ? keyValue(line, key) : nullptr;
    if (!p) return false;
    char const* hash = std::strchr(p, '#');
    std::size_t n = hash ? static_cast<std::size_t>(hash - p) : std::strlen(p);
    while (n > 0 && isWs(p[n - 1])) --n;
    std::size_t const cap = static_cast<std::size_t>(max > 0 ? max : bufsize);
    if (n > cap - 1) n = cap - 1;
    std::memmove(dst, p, n);
    dst[n] = '\0';
    return true;
}

// Moves p to the next place where a list element may stand: whitespace is
// skipped, and at the end of the line or at a '#' (the rest of the line is a
// comment) the next line is read. A continuation line whose first word is a
// comment is passed over the same way. False at the end of the input (with
// a message) and at a line of only whitespace (without one).
bool KbxCfgFile::nextElementLine(char* line, char const*& p) {
    p = skipWhiteSpace(p);
    while (!p || *p == '#') {
        // The end of a cut line is not where the list goes on: its rest,
        // with the closing ']', was dropped, and reading on would take the
        // following lines as elements.
        if (line_cut_) {
            std::fputs("KbxCfgFile: list line too long\n", stderr);
            return false;
        }
        if (!getLine(line, bufsize)) {
            std::fputs(missing_end_tag, stderr);
            return false;
        }
        p = skipWhiteSpace(static_cast<char const*>(line));
        if (!p) return false;
    }
    return true;
}

bool KbxCfgFile::readArray(char* line, char const* key, ElemKind kind, std::vector<int>* ints,
                           std::vector<double>* reals, std::vector<std::string>* strings) {
    if (!line || !findTag(line, key)) return false;
    char const* open = std::strchr(line, '[');
    if (!open) return false;
    if (ints) ints->clear();
    if (reals) reals->clear();
    if (strings) strings->clear();

    char const* p = open + 1;
    if (!nextElementLine(line, p)) return false;
    for (;;) {
        // One element at p.
        if (kind == ElemKind::String) {
            if (*p == '"') {
                // Up to the closing quote; an unclosed quote takes the rest
                // of the line.
                char const* s = p + 1;
                char const* q = std::strchr(s, '"');
                if (q) {
                    strings->emplace_back(s, q);
                    p = q + 1;
                } else {
                    strings->emplace_back(s);
                    p = s + std::strlen(s);
                }
            } else {
                char const* q = p;
                while (*q && !isWs(*q)) ++q;
                strings->emplace_back(p, q);
                p = q;
            }
        } else {
            // A number list accepts a number, or ']' (an empty list reads
            // as one 0). Any other character (a comma, a letter, a brace,
            // typically the next key after a forgotten ']') can never start
            // an element: the list ends there as not read, so it neither
            // loops nor swallows the lines that follow.
            bool const number = kind == ElemKind::Int ? isIntChar(*p) : isRealChar(*p);
            if (!number && *p != ']') {
                std::fprintf(stderr, "KbxCfgFile: unexpected text in array: %s\n", p);
                return false;
            }
            char const* q = p;
            if (kind == ElemKind::Int)
                ints->push_back(parseInt(p, &q));
            else
                reals->push_back(parseReal(p, &q));
            p = q;
        }

        if (!nextElementLine(line, p)) return false;
        if (*p == ']') return true;
    }
}

bool KbxCfgFile::getIntArray(char* line, char const* key, std::vector<int>& values) {
    return readArray(line, key, ElemKind::Int, &values, nullptr, nullptr);
}

bool KbxCfgFile::getRealArray(char* line, char const* key, std::vector<double>& values) {
    return readArray(line, key, ElemKind::Real, nullptr, &values, nullptr);
}

bool KbxCfgFile::getStringArray(char* line, char const* key, std::vector<std::string>& values) {
    return readArray(line, key, ElemKind::String, nullptr, nullptr, &values);
}

bool KbxCfgFile::getStartBlock(char* line, char const* key) {
    if (!line || !findTag(line, key)) return false;
    if (std::strchr(line, '{')) return true;
    if (!getLine(line, bufsize)) return false;
    char const* p = skipWhiteSpace(static_cast<char const*>(line));
    return p && *p == '{';
}

bool KbxCfgFile::getEndBlock(char const* line) {
    return line && std::strchr(line, '}') != nullptr;
}

bool KbxCfgFile::findSection(char const* name) {
    std::string const tag = std::string("[") + (name ? name : "") + "]";
    char buf[bufsize];
    while (getLine(buf, bufsize)) {
        if (findTag(buf, tag.c_str())) return true;
    }
    return false;
}
