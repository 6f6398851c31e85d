// Damaged copies of the demo aircraft and their airfoil files: every reader
// either refuses the set cleanly or builds an aircraft that flies with finite
// numbers. The damage is drawn from a fixed seed, so a failure repeats.

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskDataDir.h"

namespace {

namespace fs = std::filesystem;

std::string const demo_data_dir = std::string(VT_TEST_DATA) + "/../../../../data";

// Line ends are dropped, so a text with a final newline and one without give the same lines, and
// an empty text gives none. That is why the line-based damages test for an empty vector first.
std::vector<std::string> splitLines(std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Puts a newline after each line, the last included, so a damage that goes through here gains a
// final newline the text may have lacked.
std::string joinLines(std::vector<std::string> const& lines) {
    std::string out;
    for (std::string const& l : lines) out += l + "\n";
    return out;
}

// Spans of the numbers in a line.
std::vector<std::pair<size_t, size_t>> numberSpans(std::string const& line) {
    std::vector<std::pair<size_t, size_t>> spans;
    size_t i = 0;
    while (i < line.size()) {
        char const c = line[i];
        // A sign or a point counts as the start only with a digit right behind it. In "-.5" the
        // minus is passed over and the span is ".5".
        bool const starts = std::isdigit(static_cast<unsigned char>(c)) ||
                            ((c == '-' || c == '.') && i + 1 < line.size() &&
                             std::isdigit(static_cast<unsigned char>(line[i + 1])));
        // A digit behind a letter or digit belongs to a word: "ab12" gives no span. In "x-5" the
        // minus follows a letter, so only "5" is taken.
        if (starts && (i == 0 || !std::isalnum(static_cast<unsigned char>(line[i - 1])))) {
            size_t j = i + 1;
            // Letters and signs carry the span on, so "1.5e-3" is one number. "10-20" becomes one
            // span as well.
            while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '.' ||
                                       line[j] == '-' || line[j] == '+'))
                ++j;
            spans.emplace_back(i, j - i);
            i = j;
        } else {
            ++i;
        }
    }
    return spans;
}

// 1e999 reads as infinity.
char const* const bad_numbers[] = {"0",     "-0",     "-1",  "1e308", "-1e308",     "1e999",       "-1e999",
                                   "1e9",   "2147483648", "-2147483649", "1e-300", "99999999999999999999",
                                   "90",    "-90",    "180", "1",     "2",          "100"};

// One random damage to a file's text, described in what.
std::string mutate(std::string const& text, std::mt19937& rng, std::string& what,
                   std::vector<std::string> const& donor_lines) {
    std::vector<std::string> lines = splitLines(text);
    // n must be at least 1: n - 1 wraps around for 0, and the index drawn would lie outside any
    // container.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    // Cases 3 and 4 share a body, which gives number damage two chances in seven. A case that
    // finds nothing to damage breaks out with what still empty, and the lines are joined again
    // unchanged.
    switch (pick(7)) {
        case 0:
            if (lines.empty()) break;
            {
                size_t const k = pick(lines.size());
                what = "delete line " + std::to_string(k + 1);
                lines.erase(lines.begin() + static_cast<long>(k));
            }
            break;
        case 1:
            if (lines.empty()) break;
            {
                size_t const k = pick(lines.size());
                what = "duplicate line " + std::to_string(k + 1);
                // The inserted line is an element of the same vector; insert by const reference
                // has to cope with that, so no copy is needed first.
                lines.insert(lines.begin() + static_cast<long>(k), lines[k]);
            }
            break;
        case 2: {
            // The draw runs from 0, which leaves an empty file, to the full size, which leaves the
            // text whole.
            size_t const n = pick(text.size() + 1);
            what = "truncate at byte " + std::to_string(n);
            // Returned without joinLines, which would end a line cut in the middle with a newline.
            return text.substr(0, n);
        }
        case 3:
        case 4: {
            // A number replaced by a bad one, or dropped.
            for (int tries = 0; tries < 20 && !lines.empty(); ++tries) {
                size_t const k = pick(lines.size());
                auto const spans = numberSpans(lines[k]);
                // A line without numbers uses up one of the 20 tries, so a text with few or no
                // numbers still ends the loop.
                if (spans.empty()) continue;
                auto const [pos, len] = spans[pick(spans.size())];
                // A number is dropped only where the line has others, which leaves a list one
                // entry short. A line's sole number is replaced instead.
                std::string const by = pick(2) == 0 && spans.size() > 1 ? std::string()
                                                                         : bad_numbers[pick(std::size(bad_numbers))];
                // Built before the replacement, while the line still holds the old number.
                what = "line " + std::to_string(k + 1) + ": '" + lines[k].substr(pos, len) + "' -> '" + by + "'";
                lines[k].replace(pos, len, by);
                break;
            }
            break;
        }
        case 6: {
            // A brace, bracket or '=' dropped or added: blocks and lists
            // that never close, or close early.
            if (text.empty()) break;
            std::string t = text;
            size_t const at = pick(t.size());
            char const marks[] = {'{', '}', '[', ']', '='};
            if (pick(2) == 0) {
                // Searches from a random byte onward, without wrapping round: when no mark
                // follows, nothing is dropped.
                size_t const found = t.find_first_of("{}[]=", at);
                if (found == std::string::npos) break;
                what = "drop '" + std::string(1, t[found]) + "' at byte " + std::to_string(found);
                t.erase(found, 1);
            } else {
                char const c = marks[pick(std::size(marks))];
                what = "insert '" + std::string(1, c) + "' at byte " + std::to_string(at);
                t.insert(at, 1, c);
            }
            return t;
        }
        case 5:
            if (donor_lines.empty()) break;
            {
                // One more than the line count lets the donor line also land behind the last line.
                size_t const k = lines.empty() ? 0 : pick(lines.size() + 1);
                std::string const& l = donor_lines[pick(donor_lines.size())];
                what = "insert at line " + std::to_string(k + 1) + ": " + l;
                lines.insert(lines.begin() + static_cast<long>(k), l);
            }
            break;
    }
    return joinLines(lines);
}

struct Source {
    std::string rel;  // under the data copy
    std::string text;
};

TEST(VskAircraftFileFuzz, DamagedDefinitionsAreRefusedOrFlyFinite) {
    // The data directory is shared by the whole process; it is put back at the end so that later
    // tests find their own.
    std::string const saved_data_dir = Vsk::data_dir;
    vttest::TempDir tmp;

    std::vector<std::string> aircraft;
    std::vector<Source> sources;
    std::vector<std::string> donor;
    for (char const* name : {"stdcirrus", "pawnee", "antares20e"}) {
        std::string const dir = demo_data_dir + "/aircraft/" + name;
        if (!fs::exists(dir)) continue;
        aircraft.push_back(name);
        for (auto const& e : fs::directory_iterator(dir)) {
            if (!e.is_regular_file() || e.path().extension() == ".md") continue;
            sources.push_back({std::string("aircraft/") + name + "/" + e.path().filename().string(),
                               vttest::readFile(e.path().string())});
        }
    }
    for (auto const& e : fs::directory_iterator(demo_data_dir + "/airfoils"))
        if (e.is_regular_file())
            sources.push_back({"airfoils/" + e.path().filename().string(), vttest::readFile(e.path().string())});
    // Leaves the test before the data directory is changed, so nothing needs restoring. It also
    // keeps the draw of an aircraft below from an empty range.
    ASSERT_FALSE(aircraft.empty());
    // Lines of all files go into one pool, so an airfoil line can end up in an aircraft file and
    // the other way round.
    for (Source const& s : sources)
        for (std::string const& l : splitLines(s.text)) donor.push_back(l);

    auto writeAll = [&] {
        for (Source const& s : sources) {
            fs::create_directories(fs::path(tmp.file(s.rel)).parent_path());
            vttest::writeFile(tmp.file(s.rel), s.text);
        }
    };
    writeAll();
    Vsk::data_dir = tmp.path();

    std::mt19937 rng(vttest::fuzzSeed(20261216u));
    int const rounds = vttest::fuzzRounds(200);
    int refused = 0, flown = 0;
    for (int iter = 0; iter < rounds; ++iter) {
        Source const& src = sources[std::uniform_int_distribution<size_t>(0, sources.size() - 1)(rng)];
        // One to three damages to the same file.
        std::string damaged = src.text, what;
        int const times = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int t = 0; t < times; ++t) {
            std::string one;
            // Each damage works on the result of the one before, so the line and byte numbers in
            // the trace refer to the text as it stood at that step.
            damaged = mutate(damaged, rng, one, donor);
            what += (t ? "; " : "") + one;
        }
        vttest::writeFile(tmp.file(src.rel), damaged);

        // "aircraft/" has 9 characters: in "aircraft/pawnee/x.cfg" the next slash is at 15, and 15
        // - 9 = 6 characters give "pawnee". An airfoil file has no owner in its path, so an
        // aircraft is drawn.
        std::string const owner = src.rel.rfind("aircraft/", 0) == 0
                                      ? src.rel.substr(9, src.rel.find('/', 9) - 9)
                                      : aircraft[std::uniform_int_distribution<size_t>(0, aircraft.size() - 1)(rng)];
        std::string const trace = owner + " with " + src.rel + " " + what;
        {
            vttest::StderrCapture quiet;
            vttest::FakeSimulation sim;
            vttest::FakeFlightModule module{sim};
            VskAircraft ac;
            if (!ac.initialize(tmp.file("aircraft/" + owner).c_str(), "aircraft.cfg", module)) {
                ++refused;
            } else {
                ++flown;
                ac.setPosition(47.0, 8.0, 1500.0);
                ac.setRotations(0.0, 0.0, 0.0);
                ac.setVelocity(30.0);
                // 50 steps of 0.02 make one second of flight, time for a bad value to spread into
                // the state checked next.
                for (int k = 0; k < 50; ++k) ac.timeStep(0.02, module);
                bool const ok = ac.v_body_.isFinite() && ac.omega_.isFinite() && std::isfinite(ac.alt_);
                EXPECT_TRUE(ok) << trace;
            }
        }
        // Puts the whole file back, so each round starts from an undamaged set and a failure comes
        // from the damages in its own trace.
        vttest::writeFile(tmp.file(src.rel), src.text);
    }
    Vsk::data_dir = saved_data_dir;
    // Both outcomes must occur: if every set were refused, or none, one side of the test would
    // have checked nothing.
    EXPECT_GT(refused, 0);
    EXPECT_GT(flown, 0);
}

}  // namespace
