/*
 * Checks how tracking text in {tag}value{/tag} form becomes name and value pairs, and how
 * passwords are hashed with a configured salt. Salt and service domain are static settings shared
 * by the whole process: a setter or a settings file fills them, and later hashing and host checks
 * read them. The hash tests therefore use a fixture that resets both after a test. Captured stderr
 * shows which warnings appear and that secrets stay out of them.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "VskVPos.h"

namespace {

using Tags = std::vector<VskVPos::TagValue>;

Tags pairs(std::initializer_list<std::pair<char const*, char const*>> list) {
    Tags tags;
    for (auto& p : list) tags.push_back({p.first, p.second});
    return tags;
}

TEST(VskVPosTest, ParseTags) {
    struct Case {
        char const* line;
        bool ok;
        Tags tags;
        char const* err;
    } cases[] = {
        {"{name}abc{/name}{alt}1200{/alt}", true, pairs({{"name", "abc"}, {"alt", "1200"}}), ""},
        {"{name}abc{/name}  {alt}1200{/alt}", true, pairs({{"name", "abc"}, {"alt", "1200"}}), ""},
        {"{date}2008/07/15{/date}", true, pairs({{"date", "20080715"}}), ""},
        {"", true, {}, ""},
        {"no tags here", true, {}, ""},
        {"{t}{/t}", true, pairs({{"t", ""}}), ""},
        {"{lat}52.5{/lat}{", false, pairs({{"lat", "52.5"}}), "Parse error: open tag on end of line!\n"},
        {"{a}1{/b}", true, {}, "Warning: tag pair mismatch: {a}, {/b}\n"},
        // After a mismatch the next pair reads cleanly.
        {"{a}1{/b}{c}2{/c}", true, pairs({{"c", "2"}}), "Warning: tag pair mismatch: {a}, {/b}\n"},
    };
    // A mismatched pair is dropped with a warning and still counts as success, while an open brace
    // at the end of the line returns false but keeps the pairs already read. Slashes are taken out
    // of the date value, so 2008/07/15 is stored as 20080715.
    for (Case const& c : cases) {
        Tags tags = pairs({{"kept", "x"}});  // earlier contents stay
        vttest::StderrCapture err;
        EXPECT_EQ(VskVPos::parseTags(c.line, tags), c.ok) << c.line;
        Tags expected = pairs({{"kept", "x"}});
        // New pairs must follow the earlier entry in line order, since the vectors are compared
        // element by element.
        expected.insert(expected.end(), c.tags.begin(), c.tags.end());
        EXPECT_TRUE(tags == expected) << c.line;
        EXPECT_EQ(err.text(), c.err) << c.line;
    }
}

class VskVPosHashTest : public ::testing::Test {
protected:
    // Without this reset a salt or domain set in one test would leak into the next, and the checks
    // that start from an unset state would depend on test order.
    void TearDown() override {
        VskVPos::setSalt("");
        VskVPos::setDomain("");
    }
};

TEST_F(VskVPosHashTest, PasswordHashes) {
    VskVPos::setSalt("test-salt");
    std::string hash;
    VskVPos::cryptPasswd("secret", hash);
    EXPECT_EQ(hash, "3a9961e2b1ec18a83210d41cfbe9e721");  // MD5 of "secrettest-salt"

    VskVPos::cryptPasswd("", hash);
    EXPECT_EQ(hash, "2ab43db96dad90620f06b4732a251cbe");  // the salt alone

    // User name first, password second: the digest covers the password first.
    VskVPos::cryptPasswd("pilot", "secret", hash);
    EXPECT_EQ(hash, "0f901e3e8edab4049c7a962de8e35c8c");  // MD5 of "secretpilot"
    // Swapping the two arguments must change the digest, which catches a mix-up of user name and
    // password.
    VskVPos::cryptPasswd("secret", "pilot", hash);
    EXPECT_EQ(hash, "3accabe47525d0f18c530632c28ef12b");
}

TEST_F(VskVPosHashTest, SaltComesFromASettingsFile) {
    vttest::TempDir dir;
    EXPECT_FALSE(VskVPos::hasSalt());
    ASSERT_TRUE(VskVPos::readConfig(dir.write("vpos.dat", "# tracking\nvpos_salt = test-salt\n")));
    EXPECT_TRUE(VskVPos::hasSalt());
    std::string hash;
    VskVPos::cryptPasswd("secret", hash);
    EXPECT_EQ(hash, "3a9961e2b1ec18a83210d41cfbe9e721");

    vttest::StderrCapture err;
    EXPECT_FALSE(VskVPos::readConfig(dir.file("missing.dat")));
    // A readable file without the vpos_salt key fails just like a missing one, and neither failure
    // clears the salt loaded earlier.
    EXPECT_FALSE(VskVPos::readConfig(dir.write("other.dat", "salt = x\n")));
    EXPECT_TRUE(VskVPos::hasSalt());  // kept
    VskVPos::cryptPasswd("secret", hash);
    EXPECT_EQ(hash, "3a9961e2b1ec18a83210d41cfbe9e721");
    // The messages name the file, never the salt.
    EXPECT_EQ(err.text().find("test-salt"), std::string::npos);
}

TEST_F(VskVPosHashTest, ServiceDomainIsASettingMatchedWithoutCase) {
    // Unset: no host is the service, not even one that holds nothing.
    EXPECT_FALSE(VskVPos::isServiceHost("live.tracker.example"));
    EXPECT_FALSE(VskVPos::isServiceHost(""));

    vttest::TempDir dir;
    ASSERT_TRUE(VskVPos::readConfig(dir.write("vpos.dat", "vpos_salt = s\nvpos_domain = Tracker.Example\n")));
    // The domain is stored in lower case, so Tracker.Example reads back as tracker.example.
    EXPECT_EQ(VskVPos::domain(), "tracker.example");
    EXPECT_TRUE(VskVPos::isServiceHost("LIVE.TRACKER.EXAMPLE"));
    EXPECT_FALSE(VskVPos::isServiceHost("tracker.elsewhere"));
}

TEST_F(VskVPosHashTest, NeitherPasswordNorHashIsLogged) {
    std::string hash;
    vttest::StderrCapture err;
    VskVPos::cryptPasswd("hunter2", hash);  // no salt set: warned
    VskVPos::cryptPasswd("pilot", "hunter2", hash);
    std::string const text = err.text();
    EXPECT_NE(text.find("no password salt"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    // The variable holds the digest of the second call here, so this search covers that one and
    // not the first.
    EXPECT_EQ(text.find(hash), std::string::npos);
    EXPECT_EQ(hash.size(), 32u);
}

}  // namespace
