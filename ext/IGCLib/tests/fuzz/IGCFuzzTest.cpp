// Mutated IGC files: whatever the bytes, loading ends, stays within bounds
// and yields values the fields can hold. Run under the sanitizers to catch
// bad reads.

#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "IGC.h"
#include "TestSupport.h"

namespace {

// Fragments inserted whole, because single random bytes would seldom form a line break followed by
// a record, or a complete header or extension line.
char const* const tokens[] = {
    "\r\n", "\n", "\r", "B", "C", "H", "I", "L", "G", "A", "-", "+", " ", "99", "-9999", "99999",
    "I993638FXA3940SIU4143ENL", "HFDTEDATE:", ":", "\0", "\xff", "C0000000N00000000E", "ENL", "N", "S", "E", "W",
    "J", "K", "J030810HDT9911WDI0099XYZ", "\r\nK101112090123", "D", "F", "HFPRSPRESSALTSENSOR:",
};

// Makes one to ten edits, each on the result of the one before. Taking the string by value keeps
// the caller's base intact for the next round.
std::string mutate(std::string s, std::mt19937& rng) {
    int const edits = 1 + static_cast<int>(rng() % 10);
    for (int e = 0; e < edits; ++e) {
        // The position may equal the size, so an insert can append; the cases that need a byte
        // there test for it first.
        std::size_t const at = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 6) {
        case 0:
            if (at < s.size()) s[at] = static_cast<char>(rng() % 256);
            break;
        case 1:
            if (at < s.size()) s.erase(at, 1 + rng() % 12);
            break;
        case 2:
        case 3:
            s.insert(at, tokens[rng() % (sizeof tokens / sizeof tokens[0])]);
            break;
        case 4:  // repeat a run, now and then into an over-long line
            if (at < s.size()) s.insert(at, s.substr(at, 1 + rng() % 300));
            break;
        case 5:
            s.resize(at);
            break;
        }
    }
    return s;
}

TEST(IGCFuzz, damagedFilesLoadSafely) {
    IGC::LogFile seed;
    seed.date_ = IGC::Date(1, 2, 3);
    seed.has_task_ = true;
    seed.task_.num_turnpoints_ = 2;
    seed.task_.start_ = IGC::TaskPoint(47.5, -8.25, "Start");
    seed.task_.turnpoints_ = {IGC::TaskPoint(47.1, 8.9, "A"), IGC::TaskPoint(-46.25, 7.75, "B")};
    seed.task_.finish_ = IGC::TaskPoint(47.5, -8.25, "Finish");
    seed.pressure_sensor_ = "Ventara,simulated,32767";
    for (int i = 0; i < 20; ++i) seed.addFix(10, 0, i, 47.5 + i * 0.001, -8.25, -3 + i * 50, 900, 'A', 1, 5, i * 40);
    std::ostringstream text;
    ASSERT_TRUE(seed.save(text));
    // Appended by hand so that mutations reach these records too. The J line declares columns 8 to
    // 10 as HDT and 11 to 13 as WDI, for which the K line holds 090 and 123.
    std::string const base = text.str() + "J020810HDT1113WDI\r\nK101112090123\r\nE101113PEV\r\n";

    std::mt19937 rng(vttest::fuzzSeed(29));
    int const rounds = vttest::fuzzRounds(20000);
    vttest::StderrCapture quiet;
    for (int r = 0; r < rounds; ++r) {
        std::string const input = mutate(base, rng);
        IGC::LogFile log;
        std::istringstream in(input);
        // The result is ignored because damaged input may be refused; the checks below must hold
        // for whatever was kept.
        log.load(in);
        // Every line holds at most one fix.
        ASSERT_LE(static_cast<std::size_t>(log.getNumFixes()), input.size() / 8 + 1);
        for (IGC::Fix const& f : log.fixes_) {
            ASSERT_GE(f.enl_, 0);
            ASSERT_LE(f.enl_, 999);
            ASSERT_GE(f.fxa_, 0);
            ASSERT_LE(f.siu_, 99);
        }
        ASSERT_LE(log.task_.turnpoints_.size(), 99u);
        // Only survival counts here, so the results are dropped; the searches are asked only when
        // a fix exists.
        if (log.getNumFixes() > 0) {
            log.findStartAltitude(3, 5);
            log.findEndAltitude(3, 5);
            log.findTowRelease(50);
        }
        for (int k = 0; k < static_cast<int>(log.k_records_.size()); ++k)
            for (IGC::Extension const& e : log.k_extensions_) ASSERT_LE(log.kValue(k, e.code_).size(), 255u);
        std::ostringstream again;
        // Saving has to cope with whatever the load accepted; the text itself is not compared.
        log.save(again);
    }
    quiet.text();
}

}  // namespace
