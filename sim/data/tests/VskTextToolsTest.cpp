/*
 * Pins down two text helpers: one skips leading blanks, the other turns a degrees, minutes and
 * seconds angle into signed decimal degrees. The skipping test compares pointers, not text, so the
 * result must point into the caller's own buffer. The angle test runs one table through both
 * overloads; text that is not an angle gives 0.0, which a caller cannot tell from a true zero
 * angle.
 */
#include <string>

#include <gtest/gtest.h>

#include "VskTextTools.h"

namespace {

TEST(VskTextToolsTest, SkipWhiteSpace) {
    char blanks[] = " \t\r\n\v\f";
    // Blanks alone and an empty string both give null, not a pointer to the terminator, so callers
    // must test the result before reading through it.
    EXPECT_EQ(skipWhiteSpace(blanks), nullptr);
    char empty[] = "";
    EXPECT_EQ(skipWhiteSpace(empty), nullptr);
    char word[] = "AC R";
    EXPECT_EQ(skipWhiteSpace(word), word);
    char indented[] = " \t DP 1";
    EXPECT_EQ(skipWhiteSpace(indented), indented + 3);
    EXPECT_EQ(skipWhiteSpace(static_cast<char*>(nullptr)), nullptr);
    char const* ctext = "  x";
    EXPECT_EQ(skipWhiteSpace(ctext), ctext + 2);
}

TEST(VskTextToolsTest, ParseDMS) {
    struct Case {
        char const* text;
        double degrees;
    } cases[] = {
        {"52:30:00N", 52.5},
        {"13:15:36W", -13.26},
        {"13:15:36E", 13.26},
        {"52:30:00", 52.5},
        // The hemisphere letter counts also after blanks.
        {"52:30:00 S", -52.5},
        {"52:30:00\tS", -52.5},
        {"010:00:00 W", -10.0},
        {"52:30:00 N", 52.5},
        {"52:30:00s", -52.5},
        // A sign belongs to the whole angle.
        {"-10:30:00", -10.5},
        {"-0:30:00", -0.5},
        {"+10:30:00", 10.5},
        // Degrees and decimal minutes.
        {"52:30.5", 52.0 + 30.5 / 60.0},
        {"52:30.5N", 52.0 + 30.5 / 60.0},
        {"013:15.6 W", -(13.0 + 15.6 / 60.0)},
        {"-52:30.", -52.5},
        // Decimal seconds.
        {"52:30:30.6", 52.0 + 30.0 / 60.0 + 30.6 / 3600.0},
        // No range applies.
        {"0:90:00", 1.5},
        {"400:00:00", 400.0},
        {"  52:30:00N", 52.5},
        // Not an angle.
        {"52:30", 0.0},
        {"52:30N", 0.0},
        {"52", 0.0},
        {"N52:30:00", 0.0},
        {"52:-30:00", 0.0},
        {"abc", 0.0},
        {"", 0.0},
        {":30:00", 0.0},
    };
    // Worked case: 13:15:36W is 13 + 15/60 + 36/3600 = 13.26, negated for W.
    for (Case const& c : cases) {
        EXPECT_NEAR(parseDMS(c.text), c.degrees, 1e-12) << c.text;
        EXPECT_NEAR(parseDMS(std::string(c.text)), c.degrees, 1e-12) << c.text;
    }
    EXPECT_EQ(parseDMS(static_cast<char const*>(nullptr)), 0.0);
}

}  // namespace
