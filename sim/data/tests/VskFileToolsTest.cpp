/*
 * Checks that oneLine removes line breaks and NUL bytes but leaves plain text alone.
 */
#include <string>

#include <gtest/gtest.h>

#include "VskFileTools.h"

namespace {

TEST(VskFileToolsTest, OneLine) {
    EXPECT_EQ(Vsk::oneLine("a\nb\r\nc"), "abc");
    EXPECT_EQ(Vsk::oneLine(std::string("x\0y", 3)), "xy");
    EXPECT_EQ(Vsk::oneLine("plain text"), "plain text");
}

}  // namespace
