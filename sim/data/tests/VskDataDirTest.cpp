/*
 * Checks how the data directory is found: from an environment variable if one is set, otherwise
 * from the path of the running program. The tests that depend on the environment set it through a
 * guard whose destructor puts the old state back, so no setting leaks into the next case. Stderr
 * is captured as well, because the messages, or their absence, are part of what is checked.
 */
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "VskDataDir.h"

namespace {

// Sets or unsets an environment variable for one test and restores it after.
class EnvGuard {
public:
    // The old value is copied before setenv runs, since that call may invalidate the pointer
    // getenv returned.
    EnvGuard(char const* name, char const* value) : name_(name) {
        if (char const* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    char const* name_;
    // Empty means the variable was unset before, which is not the same as set to an empty string.
    std::optional<std::string> old_;
};

TEST(VskDataDirTest, InstallRootCutsTwoComponents) {
    // A trailing slash adds no component: "/Apps/Ventara/bin/ventsim.app/" loses "ventsim.app" and
    // "bin".
    struct Case {
        char const* path;
        char const* root;
    } cases[] = {
        {"/opt/ventara/bin/ventsim", "/opt/ventara"},
        {"/Apps/Ventara/bin/ventsim.app/", "/Apps/Ventara"},
        {"/a/b/c/d", "/a/b"},
        {"/bin/ventsim", ""},
        {"/ventsim.app/", ""},
        {"/ventsim", ""},
        {"ventsim", "ventsim"},
        {"bin/ventsim", "bin"},
        {"", ""},
    };
    for (Case const& c : cases) EXPECT_EQ(Vsk::installRootOf(c.path), c.root) << c.path;
}

TEST(VskDataDirTest, EnvironmentVariableIsTakenUnchangedAndQuietly) {
    struct Case {
        bool viewer;
        char const* value;
    } cases[] = {{false, "/srv/ventara/"}, {false, ""}, {true, "/srv/viewer"}, {true, ""}};
    for (Case const& c : cases) {
        // An empty value still counts as set.
        EnvGuard env(c.viewer ? "VX2_HOME" : "VT2_HOME", c.value);
        std::string dir = "old";
        vttest::StderrCapture err;
        bool const ok = c.viewer ? Vsk::getViewerDir(dir) : Vsk::getSimulatorDir(dir);
        EXPECT_TRUE(ok);
        EXPECT_EQ(dir, c.value);
        EXPECT_EQ(err.text(), "");
    }
}

TEST(VskDataDirTest, WithoutVariableTheProgramPathGivesTheRoot) {
    std::string const exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string const expected = std::filesystem::path(exe).parent_path().parent_path().string();
    for (bool viewer : {false, true}) {
        EnvGuard env(viewer ? "VX2_HOME" : "VT2_HOME", nullptr);
        // The other program's variable must not be consulted.
        EnvGuard other(viewer ? "VT2_HOME" : "VX2_HOME", "/elsewhere");
        std::string dir;
        vttest::StderrCapture err;
        EXPECT_TRUE(viewer ? Vsk::getViewerDir(dir) : Vsk::getSimulatorDir(dir));
        EXPECT_EQ(dir, expected);
        EXPECT_EQ(err.text(), "checking for bundle dir\ndata dir = " + expected + "\n");
    }
}

}  // namespace
