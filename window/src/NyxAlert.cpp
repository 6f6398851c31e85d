/*
 * Writes each alert to the log, then passes it to the current handler, which is an SDL error box
 * until another is set.
 */
#include "NyxAlert.h"

#include <atomic>
#include <cstdio>

#include <SDL2/SDL_messagebox.h>

#include "KbxLogger.h"

namespace Nyx {

namespace {

void messageBox(char const* title, char const* message) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, nullptr) != 0)
        std::fprintf(stderr, "%s: %s\n", title, message);
}

std::atomic<AlertHandler> g_handler{messageBox};

}  // namespace

void showAlert(char const* title, char const* message) {
    if (!title) title = "";
    if (!message) message = "";
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "Alert \"%s\": %s", title, message);
    g_handler.load()(title, message);
}

// A null handler puts the message box back, so the pointer showAlert loads can be called without a
// test.
AlertHandler setAlertHandler(AlertHandler handler) { return g_handler.exchange(handler ? handler : messageBox); }

}  // namespace Nyx
