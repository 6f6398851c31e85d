/*
 * Checks that an alert reaches both stderr and the installed handler.
 */
#include "NyxAlert.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

std::vector<std::string> g_alerts;

void record(char const* title, char const* message) { g_alerts.push_back(std::string(title) + "|" + message); }

}  // namespace

TEST(NyxAlert, GoesToTheLogAndTheHandler) {
    g_alerts.clear();
    Nyx::AlertHandler before = Nyx::setAlertHandler(record);
    {
        vttest::StderrCapture err;
        Nyx::showAlert("Initialization failed", "Failed to open graphics window!");
        // record builds a std::string from title, so null arguments must reach the handler as
        // empty strings; the entry is then a bare "|".
        Nyx::showAlert(nullptr, nullptr);
        EXPECT_THAT(err.text(), ::testing::HasSubstr("Alert \"Initialization failed\": Failed to open graphics window!"));
    }
    EXPECT_THAT(g_alerts, ::testing::ElementsAre("Initialization failed|Failed to open graphics window!", "|"));
    // The setter returns the handler it replaces.
    EXPECT_EQ(Nyx::setAlertHandler(before), &record);
}
