/*
 * Turns a list of declared options and positional groups into a parser and a usage line. Each
 * declaration stores a Setter that checks the text and writes the caller's variable; parse() walks
 * the arguments once, hands each value to its Setter and then checks that nothing needed is left
 * out. Declarations must come before parse(), and the variables they name must outlive it. A
 * failure goes through fail(), which leaves the message and status for the caller.
 */
#include "VtArgs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

VtArgs::VtArgs(std::string program) : program_(std::move(program)) {}

VtArgs& VtArgs::option(std::string const& key, std::string const& meta, Setter set) {
    // An empty meta marks a flag, so an option declared without one gets a placeholder; otherwise
    // parse() would refuse its value.
    options_.push_back({key, meta.empty() ? "VALUE" : meta, std::move(set)});
    return *this;
}

VtArgs& VtArgs::text(std::string const& key, std::string const& meta, std::string& value) {
    return option(key, meta, [&value](std::string const& v) {
        if (v.empty()) return false;
        value = v;
        return true;
    });
}

VtArgs& VtArgs::integer(std::string const& key, std::string const& meta, int& value, int lo, int hi) {
    return option(key, meta, [&value, lo, hi](std::string const& v) {
        int n = 0;
        // The variable is written only after both checks, so a refused value leaves the default in
        // place.
        if (!toInt(v, n) || n < lo || n > hi) return false;
        value = n;
        return true;
    });
}

VtArgs& VtArgs::number(std::string const& key, std::string const& meta, double& value, double lo, double hi) {
    return option(key, meta, [&value, lo, hi](std::string const& v) {
        double x = 0.0;
        if (!toDouble(v, x) || x < lo || x > hi) return false;
        value = x;
        return true;
    });
}

VtArgs& VtArgs::choice(std::string const& key, std::vector<std::string> const& names, std::string& value) {
    std::string meta;
    for (std::string const& n : names) meta += (meta.empty() ? "" : "|") + n;
    // names is captured by copy because the caller's list may be a temporary; value is captured by
    // reference.
    return option(key, meta, [&value, names](std::string const& v) {
        for (std::string const& n : names) {
            if (v == n) {
                value = v;
                return true;
            }
        }
        return false;
    });
}

VtArgs& VtArgs::flag(std::string const& key, bool& value) {
    // Stored directly, as option() would replace the empty meta that makes this a flag.
    options_.push_back({key, "", [&value](std::string const&) {
                            value = true;
                            return true;
                        }});
    return *this;
}

VtArgs& VtArgs::required() {
    // Acts on the last entry of options_, so it must directly follow its option; positional groups
    // are kept apart and do not count. Without options it does nothing.
    if (!options_.empty()) options_.back().required = true;
    return *this;
}

VtArgs& VtArgs::positional(std::string const& meta, Setter set, int min, int max) {
    positionals_.push_back({meta, std::move(set), min < 0 ? 0 : min, max});
    return *this;
}

// The pointer leads into options_, so a later declaration may invalidate it. Of two options with
// the same key, the first is found.
VtArgs::Option* VtArgs::find(std::string const& key) {
    for (Option& o : options_)
        if (o.key == key) return &o;
    return nullptr;
}

bool VtArgs::fail(std::string const& text) {
    message_ = program_ + ": " + text;
    status_ = 2;
    // Returns false so that a caller can record the error and stop in one statement.
    return false;
}

// Groups fill greedily in order of declaration: one takes arguments up to its max before the next
// gets any, and a group without limit takes all the rest. An argument its Setter refuses is an
// error; it is not tried on the next group.
bool VtArgs::takePositional(std::string const& arg, std::size_t& count) {
    // The first group that still takes arguments; the ones before it are full.
    while (filled_ < positionals_.size()) {
        Positional const& p = positionals_[filled_];
        if (p.max < 0 || static_cast<int>(count) < p.max) break;
        ++filled_;
        count = 0;
    }
    if (filled_ >= positionals_.size()) return fail("unexpected argument " + arg);
    if (!positionals_[filled_].set(arg)) return fail("bad " + positionals_[filled_].meta + ": " + arg);
    ++count;
    return true;
}

bool VtArgs::parse(std::vector<std::string> const& args) {
    // Clears the state of an earlier parse, so the object can be used again. The callers'
    // variables are not reset and keep what was written to them.
    message_.clear();
    status_ = 0;
    filled_ = 0;
    for (Option& o : options_) o.seen = false;
    std::size_t count = 0;  // arguments taken by positionals_[filled_]
    bool options_end = false;
    for (std::string const& arg : args) {
        // The size test sends "" and "-" to the positionals. A negative number such as -5 counts
        // as an option unless it follows "--".
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            if (!takePositional(arg, count)) return false;
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        if (arg == "-help" || arg == "--help") {
            // Status 0 with a false return is what tells help from an error. Arguments are read in
            // order, so an error before -help wins.
            status_ = 0;
            return false;
        }
        std::size_t const eq = arg.find('=');
        // Only the first '=' splits: "-out=a=b" gives key "out" and value "a=b". "-=1" gives an
        // empty key.
        std::string const key = arg.substr(1, eq == std::string::npos ? std::string::npos : eq - 1);
        Option* o = find(key);
        if (!o) return fail("unknown argument " + arg);
        if (o->meta.empty()) {
            if (eq != std::string::npos) return fail("-" + key + " takes no value");
            o->set(std::string());
        } else {
            if (eq == std::string::npos) return fail("-" + key + " needs a value: -" + key + "=" + o->meta);
            std::string const value = arg.substr(eq + 1);
            if (!o->set(value)) return fail("bad value for -" + key + ": '" + value + "'");
        }
        o->seen = true;
    }
    for (Option const& o : options_)
        if (o.required && !o.seen) return fail("-" + o.key + "=" + o.meta + " is needed");
    // Groups before filled_ are full, so only this one and later ones can be short; the later ones
    // have taken nothing.
    for (std::size_t i = filled_; i < positionals_.size(); ++i) {
        int const have = i == filled_ ? static_cast<int>(count) : 0;
        if (have < positionals_[i].min) return fail(positionals_[i].meta + " is needed");
    }
    return true;
}

bool VtArgs::parse(int argc, char const* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    if (parse(args)) return true;
    std::string const text = usage();
    if (status_ == 0) {
        std::fputs(text.c_str(), stdout);
    } else {
        std::fprintf(stderr, "%s\n%s", message_.c_str(), text.c_str());
    }
    return false;
}

std::string VtArgs::usage() const {
    std::vector<std::string> words;
    for (Option const& o : options_) {
        std::string w = "-" + o.key + (o.meta.empty() ? "" : "=" + o.meta);
        words.push_back(o.required ? w : "[" + w + "]");
    }
    for (Positional const& p : positionals_) {
        std::string w = p.meta;
        if (p.max < 0 || p.max > 1) w += "...";
        words.push_back(p.min > 0 ? w : "[" + w + "]");
    }
    std::string const head = "usage: " + program_;
    // One wider than the head, for the space before the first word, so continuation lines align
    // with it.
    std::string const indent(head.size() + 1, ' ');
    std::string out = head;
    std::size_t column = out.size();
    constexpr std::size_t width = 79;
    for (std::string const& w : words) {
        // The second test keeps at least one word on each line: a word too long for the width runs
        // over instead of leaving an empty line before it.
        if (column + 1 + w.size() > width && column > indent.size()) {
            out += "\n" + indent + w;
            column = indent.size() + w.size();
        } else {
            out += " " + w;
            column += 1 + w.size();
        }
    }
    return out + "\n";
}

bool VtArgs::toInt(std::string const& text, int& value) {
    // strtol would read "" as 0 with end at the terminator, which looks like success.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    long const n = std::strtol(text.c_str(), &end, 10);
    // ERANGE catches what overflows long; the bounds catch what fits a 64-bit long but not an int.
    if (*end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
    value = static_cast<int>(n);
    return true;
}

bool VtArgs::toDouble(std::string const& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    double const x = std::strtod(text.c_str(), &end);
    // Overflow such as 1e999 comes back as infinity, so the finite test covers it along with "inf"
    // and "nan".
    if (*end != '\0' || !std::isfinite(x)) return false;
    value = x;
    return true;
}
