// The flight's chat and help windows: their set-up, the keys that open
// them, the chat's lines and the drawing of the window stack.

#include <GL/gl.h>

#include <cstdio>

#include "KbxLogger.h"
#include "KbxUtil.h"
#include "NyxBlendFunc.h"
#include "NyxOverlay2D.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "flight/VskFlightModule.h"

namespace {

// Tells the answers to slash commands apart from chat lines, which are added without a colour.
NyxColor4f const system_colour(1, 0.2f, 0.2f, 1);

}  // namespace

void VskFlightModule::initWindows() {
    VskOptions const& o = VskApplication::opts_;
    // Before the first resize the screen is the options' size.
    int const w = width_ > 0 ? width_ : o.screen_width;
    // Centred on the window's real width when that is known: a width of 1000 gives x 500. The list
    // gets a plain pointer, while chat_window_ keeps the window for later messages.
    chat_window_ = new VskChatWindow(this, w * 0.5f, 100, 400, 150, nullptr, VskWindow::CLOSE_BUTTON);
    windows_.setChatWindow(chat_window_.get());

    help_window_ = new VskHelpWindow(o.screen_width * 0.5f, o.screen_height * 0.5f, 400, 300);
    if (app_) help_window_->close_key_ = app_->keyboard_.binding(VskKeyboard::Function::help);
    std::string const path = Vsk::data_dir + "/" + helpFileName();
    if (!help_window_->loadFile(path.c_str())) {
        Kbx::log.logPuts(Kbx::LOG_WARNING, "Failed to open help file!");
        // Dropping the window makes help_window_ null, so its other users must test for that. The
        // chat window is already set up by then and is not affected.
        help_window_ = nullptr;
        return;
    }
    if (o.show_help_on_startup) {
        help_window_->show();
        windows_.add(help_window_.get());
    }
}

// A leading slash makes the text a local command that is not sent. Other text is sent and then
// added to the own chat window under the nick; without a window it is still sent.
bool VskFlightModule::sendChatMessage(char const* text) {
    if (!text) return false;
    if (text[0] == '/') return parseSlashCommand(text + 1);
    sendChat(text);
    if (chat_window_) chat_window_->addMessage(("<" + nick_ + ">").c_str(), text);
    return true;
}

// Takes the word without its slash and compares it exactly. An unknown command also returns true
// and shows nothing, so a mistyped one does not go out as chat.
bool VskFlightModule::parseSlashCommand(std::string const& command) {
    if (command == "debug") {
        VskOptions& o = VskApplication::opts_;
        o.debug_mode = !o.debug_mode;
        if (chat_window_)
            chat_window_->addMessage("<system>", o.debug_mode ? "Debug mode on" : "Debug mode off", system_colour);
    } else if (command == "cpu") {
        char text[64];
        std::snprintf(text, sizeof text, "Current CPU Speed: %dMHz", Kbx::CPUSpeed());
        if (chat_window_) chat_window_->addMessage("<system>", text, system_colour);
    }
    return true;
}

void VskFlightModule::drawWindows() {
    NyxOverlay2D overlay;
    overlay.initialize(0, 0, width_, height_, nullptr, 0);
    NyxState& state = overlay.getState();
    state.enable(GL_BLEND);
    state.addAttribute(NyxBlendFunc::alpha_blend_.get());
    overlay.enable();
    windows_.redraw();
    overlay.disable();
    // Hidden windows leave the stack only after redraw() has finished with it.
    windows_.dropHidden();
}
