/*
 * Turns chat messages into rows of the history and steers the window's fade around them and around
 * typing. addMessageAt wraps a text and pops a dim window up; redrawEvent stops that rise at
 * popup_fade and starts the slow fade. Return switches input mode on and off, and the input line
 * hands its text back through textEnter to sendMessage. Whoever sets fade_duration_ must set
 * fade_time_ to match, since the opacity is their quotient.
 */
#include "windows/VskChatWindow.h"

#include <cstdio>
#include <vector>

#include "KbxTime.h"
#include "VskFlightView.h"
#include "VskOptions.h"
#include "widgets/VskStyle.h"
#include "widgets/VskWidgetClock.h"

namespace {

constexpr int escape_key = 27, return_key = 13;
constexpr float popup_fade = 0.8f;
constexpr double slow_fade = 30;  // seconds from full to nothing
constexpr float scroll_bar_room = 24;
NyxColor4f const stamp_colour(1, 1, 0, 1);

float textWidth(NyxFont* font, std::string const& text) {
    if (!font || !font->isLoaded()) return 0;
    float box[6];
    font->getBBox(text, box);
    return box[3] - box[0];
}

}  // namespace

// The widths are measured from the members, as the parameters have been moved from by then. This
// relies on the strings being declared before the widths in the class.
VskChatMessageLine::VskChatMessageLine(VskWidget* widget, std::string text, NyxFont* font, NyxColor4f const& color,
                                       std::string time_stamp, std::string sender)
    : VskTextItem(widget, std::move(text), font, color, Left),
      time_stamp_(std::move(time_stamp)),
      sender_(std::move(sender)),
      stamp_width_(textWidth(font, time_stamp_)),
      sender_width_(textWidth(font, sender_)) {}

// With a stamp 50 pixels wide and a sender 40 wide, the sender starts at x + 55 and the text at x
// + 100.
void VskChatMessageLine::redraw() {
    float const x = originX() + x_, y = originY() + y_;
    drawString(x, y, time_stamp_, stamp_colour);
    float const sx = x + stamp_width_ + 5;
    drawString(sx, y, sender_, stamp_colour);
    drawString(sx + sender_width_ + 5, y, text_, color_);
}

void VskChatInput::textEnter(char const* text) {
    if (auto* chat = dynamic_cast<VskChatWindow*>(parent_)) chat->sendMessage(text);
}

VskChatWindow::VskChatWindow(VskFlightView* fm, float x, float y, float w, float h, char const* title, int style)
    : VskWindow(x, y, w, h, title, style), flight_module_(fm) {
    // With h = 200 the history covers y 32 to 200 and the input 0 to 24, which leaves a gap of 8
    // pixels.
    history_ = new VskTextWidget(this, w / 2, h / 2 + 16, w, h - 32, VskTextWidget::ScrollBar);
    input_ = new VskChatInput(this, w / 2, 12, w, 24);
    input_->text_widget_ = history_;
}

// 3723004 ms gives "01:02:03". Hours do not wrap at 24, and even the largest 32-bit value, with
// 1193 hours, fits the buffer.
std::string VskChatWindow::timeStamp(std::uint32_t t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", static_cast<unsigned>(t / 3600000u),
                  static_cast<unsigned>((t % 3600000u) / 60000u), static_cast<unsigned>((t / 1000u) % 60u));
    return buf;
}

void VskChatWindow::addMessage(char const* sender, char const* text, NyxColor4f const& color) {
    addMessageAt(static_cast<std::uint32_t>(KbxTime::localTime()), sender, text, color);
}

void VskChatWindow::addMessage(char const* sender, char const* text) { addMessage(sender, text, fg_color_); }

// Wraps greedily at spaces, measuring the candidate line with its trailing space. With a history
// 400 wide and margins of 5, room is 366; a stamp of 50 and a sender of 40 take 106 of it, leaving
// 260 for text. A null or empty text still makes one row.
void VskChatWindow::addMessageAt(std::uint32_t ms, char const* sender, char const* text, NyxColor4f const& color) {
    NyxFont* font = VskStyle::getDefaultFont();
    if (!font) return;
    std::string const stamp = timeStamp(ms);
    std::string const from = sender ? sender : "";
    float const prefix = (textWidth(font, stamp) + 8) + (textWidth(font, from) + 8);
    float const room = history_->width_ - 2 * margin_x_ - scroll_bar_room;
    std::vector<std::string> lines;
    std::string line;
    std::string const all = text ? text : "";
    size_t start = 0;
    for (;;) {
        size_t const at = all.find(' ', start);
        std::string const word = all.substr(start, at == std::string::npos ? std::string::npos : at - start);
        std::string const candidate = line + word + " ";
        if (prefix + textWidth(font, candidate) > room) {
            lines.push_back(line);
            line.clear();
        }
        line += word + " ";
        if (at == std::string::npos) break;
        start = at + 1;
    }
    lines.push_back(line);
    for (std::string const& l : lines) history_->addTextItem(new VskChatMessageLine(history_.get(), l, font, color, stamp, from));
    // A window already at this opacity or above, as during typing, is not disturbed.
    if (fade_ < popup_fade) fadeIn();
}

void VskChatWindow::sendMessage(char const* text) {
    if (text && *text && flight_module_) flight_module_->sendChatMessage(text);
}

void VskChatWindow::fadeIn() {
    visible_ = true;
    fade_in_ = true;
    fade_out_ = false;
    fade_duration_ = 0.5;
    // Converts the present opacity into the new time scale: at 0.4 the fade resumes at 0.2 s of
    // 0.5, without a jump.
    fade_time_ = fade_ * 0.5;
    frame_time_ = 0;
    redraw_timer_ = VskWidgetClock::now();
}

void VskChatWindow::enterInputMode() {
    input_mode_ = true;
    // Typing takes the keys from the windows opened before; a line popping
    // the window up does not.
    takeKeyFocus();
    fadeIn();
    if (!flight_module_ || !flight_module_->options().chat_autopilot) return;
    // Remembers which holds were already on, so that leaveInputMode switches off just those that
    // typing switched on.
    had_auto_speed_ = flight_module_->getAutoSpeed();
    had_auto_bank_ = flight_module_->getAutoBank();
    if (!had_auto_speed_) flight_module_->setAutoSpeed(true, false);
    if (!had_auto_bank_) flight_module_->setAutoBank(true, false);
}

void VskChatWindow::leaveInputMode() {
    input_mode_ = false;
    fade_out_ = true;
    fade_in_ = false;
    fade_duration_ = slow_fade;
    fade_ = popup_fade;
    // 24 s of a 30 s fade, which gives the same 0.8 as fade_ when redrawEvent divides.
    fade_time_ = popup_fade * slow_fade;
    frame_time_ = 0;
    redraw_timer_ = VskWidgetClock::now();
    if (!flight_module_ || !flight_module_->options().chat_autopilot) return;
    if (!had_auto_speed_) flight_module_->setAutoSpeed(false, false);
    if (!had_auto_bank_) flight_module_->setAutoBank(false, false);
}

void VskChatWindow::hide() {
    input_mode_ = false;
    fade_out_ = true;
    fade_in_ = false;
    fade_duration_ = 0.5;
    // Rescaled as in fadeIn; a slow fade's 24 s against a duration of 0.5 s would show as full
    // opacity for most of the way out.
    fade_time_ = fade_ * 0.5;
    frame_time_ = 0;
    redraw_timer_ = VskWidgetClock::now();
}

bool VskChatWindow::keyPressEvent(float x, float y, int key) {
    if (!isVisible()) return false;
    // Checked ahead of the children, unlike in VskWindow, so Escape closes the chat even while a
    // line is being typed.
    if (key == close_key_ || key == escape_key) {
        hide();
        return true;
    }
    if (key == return_key) {
        if (!input_mode_) {
            enterInputMode();
            return true;
        }
        leaveInputMode();
        // The Return that ends typing still goes to the children, so the input line can send its
        // text.
        return VskWidget::keyPressEvent(x, y, key);
    }
    return input_mode_ && VskWidget::keyPressEvent(x, y, key);
}

bool VskChatWindow::mouseWheelEvent(int, float x, float y, int) {
    mouse_x_ = x;
    mouse_y_ = y;
    return false;
}

bool VskChatWindow::redrawEvent() {
    // Has to run before the base call, which would carry the rise on to full opacity. Input mode
    // skips it, so a window opened for typing does become opaque.
    if (fade_in_ && !input_mode_ && fade_ >= popup_fade) {
        fade_ = popup_fade;
        fade_in_ = false;
        fade_out_ = true;
        fade_duration_ = slow_fade;
        fade_time_ = popup_fade * slow_fade;
    }
    return VskWindow::redrawEvent();
}
