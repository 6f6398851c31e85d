#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "VskFileTools.h"

namespace {

TEST(VskFileToolsTest, ReplacesTheFileWhole) {
    vttest::TempDir dir;
    std::string const path = dir.write("logbook.dat", "old content that is longer\n");
    ASSERT_TRUE(Vsk::writeFileAtomic(path, "new\n"));
    EXPECT_EQ(vttest::readFile(path), "new\n");
    ASSERT_TRUE(Vsk::writeFileAtomic(dir.file("empty.dat"), ""));
    EXPECT_EQ(vttest::readFile(dir.file("empty.dat")), "");
}

TEST(VskFileToolsTest, SecretFilesArePrivate) {
    vttest::TempDir dir;
    std::string const path = dir.file("secret.dat");
    ASSERT_TRUE(Vsk::writeFileAtomic(path, "id\n", 0600));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(VskFileToolsTest, OneLine) {
    EXPECT_EQ(Vsk::oneLine("a\nb\r\nc"), "abc");
    EXPECT_EQ(Vsk::oneLine(std::string("x\0y", 3)), "xy");
    EXPECT_EQ(Vsk::oneLine("plain text"), "plain text");
}

}  // namespace
