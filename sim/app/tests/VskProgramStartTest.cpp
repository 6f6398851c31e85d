// The programs' start: alerts go to standard error only when the
// environment asks for it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "NyxAlert.h"
#include "VskProgramStart.h"

namespace {

// Raises one alert for each setting of VT_ALERTS and looks at which stream it lands on. A
// recording handler that prints to standard output goes in first, then alertsFromEnvironment gets
// its chance to replace it, so the stream that carries the message tells which handler was in
// force.
void recordAlert(char const*, char const* message) { std::fprintf(stdout, "recorded %s\n", message); }

TEST(VskProgramStartTest, AlertsGoToStandardErrorOnlyWhenAsked) {
    // The match is exact: upper case, a trailing space and a set but empty value all leave the
    // recorder in place.
    struct Case {
        char const* value;  // null: unset
        bool to_stderr;
    } const cases[] = {{nullptr, false}, {"stderr", true}, {"STDERR", false}, {"stderr ", false}, {"", false}};
    char const* const saved = std::getenv("VT_ALERTS");
    // Copied because the setenv and unsetenv calls below may invalidate the text getenv points to.
    std::string const saved_value = saved ? saved : "";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("VT_ALERTS", c.value, 1);
        else
            unsetenv("VT_ALERTS");
        Nyx::AlertHandler const before = Nyx::setAlertHandler(recordAlert);
        Vsk::alertsFromEnvironment();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Nyx::showAlert("Ventara", "Failed to open graphics window!");
        std::string const out = testing::internal::GetCapturedStdout();
        std::string const err = testing::internal::GetCapturedStderr();
        Nyx::setAlertHandler(before);
        EXPECT_EQ(err.find("Ventara: Failed to open graphics window!\n") != std::string::npos, c.to_stderr);
        EXPECT_EQ(out.find("recorded Failed to open graphics window!") != std::string::npos, !c.to_stderr);
    }
    if (saved)
        setenv("VT_ALERTS", saved_value.c_str(), 1);
    else
        unsetenv("VT_ALERTS");
}

}  // namespace
