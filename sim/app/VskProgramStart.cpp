/*
 * Sends alerts to standard error as "title: message" lines when VT_ALERTS is exactly "stderr"; any
 * other value changes nothing.
 */
#include "VskProgramStart.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NyxAlert.h"

namespace {

void alertToStderr(char const* title, char const* message) { std::fprintf(stderr, "%s: %s\n", title, message); }

}  // namespace

void Vsk::alertsFromEnvironment() {
    if (char const* alerts = std::getenv("VT_ALERTS"); alerts && std::strcmp(alerts, "stderr") == 0)
        Nyx::setAlertHandler(alertToStderr);
}
