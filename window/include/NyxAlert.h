#pragma once
// Modal alerts: a message box with a title and a text, e.g. the start-up's
// "Failed to open graphics window!". Every alert is also logged.

namespace Nyx {

using AlertHandler = void (*)(char const* title, char const* message);

// Logs the alert at error level, then hands it to the alert handler, which
// shows a message box by default (standard error when no box can be shown).
void showAlert(char const* title, char const* message);

// Replaces the handler (null restores the message box) and returns the one
// before; tests and headless programs record or drop alerts this way.
AlertHandler setAlertHandler(AlertHandler handler);

}  // namespace Nyx
