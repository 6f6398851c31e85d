#pragma once
// The command line of our tools: "-key=value" options, "-flag" switches and
// positional arguments, each declared once with the variable it fills, so the
// usage line is made from the same declarations the parser checks against.
//
//   VtArgs args("vt_forestbuild");
//   args.text("out", "DIR", out).required();
//   args.integer("tiles", "N", tiles, 1, 64);
//   if (!args.parse(argc, argv)) return args.exitStatus();
//
// An unknown key, a bad or missing value, a value given to a flag, a missing
// required option and too few or too many positional arguments print one
// line saying so and the usage line on standard error; exitStatus() is then
// 2. "-help" (or "--help") prints the usage line on standard output and
// exitStatus() is 0. Arguments that do not begin with '-' (and "-" itself,
// and everything after "--") are positional. A key given twice keeps the
// last value.

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <vector>

class VtArgs {
public:
    // Takes the value's text; false refuses it as a bad value.
    using Setter = std::function<bool(std::string const& value)>;

    explicit VtArgs(std::string program);

    // -key=META, the text handed to set.
    VtArgs& option(std::string const& key, std::string const& meta, Setter set);
    // -key=META, any text but the empty one.
    VtArgs& text(std::string const& key, std::string const& meta, std::string& value);
    // -key=META, a whole decimal number in [lo, hi].
    VtArgs& integer(std::string const& key, std::string const& meta, int& value, int lo = INT_MIN, int hi = INT_MAX);
    // -key=META, a finite number in [lo, hi].
    VtArgs& number(std::string const& key, std::string const& meta, double& value,
                   double lo = -std::numeric_limits<double>::max(), double hi = std::numeric_limits<double>::max());
    // -key=a|b|c, one of the names.
    VtArgs& choice(std::string const& key, std::vector<std::string> const& names, std::string& value);
    // -key alone sets value to true.
    VtArgs& flag(std::string const& key, bool& value);
    // Makes the option declared last one that must be given.
    VtArgs& required();

    // Positional arguments named META in the usage line, each handed to set
    // in order; at least min of them, at most max (-1: no limit).
    VtArgs& positional(std::string const& meta, Setter set, int min = 1, int max = 1);

    // Parses the arguments after the program name. False when the program is
    // to stop: after an error (message() and usage() say why, exitStatus()
    // is 2) or after -help (exitStatus() is 0).
    bool parse(std::vector<std::string> const& args);
    // Same for main's arguments, printing what there is to print.
    bool parse(int argc, char const* const* argv);
    bool parse(int argc, char** argv) { return parse(argc, const_cast<char const* const*>(argv)); }

    int exitStatus() const { return status_; }
    // The error of the last parse, "<program>: ...", empty when there was none.
    std::string const& message() const { return message_; }
    // "usage: <program> <options> <positionals>", lines broken before 80
    // columns with continuation lines indented under the first option.
    std::string usage() const;

    // Strict conversions of a whole text, as the options use them.
    static bool toInt(std::string const& text, int& value);
    static bool toDouble(std::string const& text, double& value);

private:
    struct Option {
        std::string key;
        std::string meta;  // empty for a flag
        Setter set;
        bool required = false;
        bool seen = false;
    };
    struct Positional {
        std::string meta;
        Setter set;
        int min = 1;
        int max = 1;
    };

    Option* find(std::string const& key);
    bool fail(std::string const& text);
    bool takePositional(std::string const& arg, std::size_t& count);

    std::string program_;
    std::vector<Option> options_;
    std::vector<Positional> positionals_;
    std::size_t filled_ = 0;  // positionals_ index being filled
    std::string message_;
    int status_ = 0;
};
