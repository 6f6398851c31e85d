#pragma once
// The in-flight chat: a history of time-stamped, sender-labelled rows over
// a one-line input. A message pops the window up at 0.8 opacity, from
// which it fades away over 24 s; the "chat" key opens it for typing, and
// Return hands the line to the flight (VskFlightView::sendChatMessage).
// With the option chat_autopilot the autopilot's speed and bank holds keep
// the glider flying while the user types.
//
// Senders and texts, from peers too, are only ever shown as data: never a
// format, never a command.

#include <cstdint>
#include <string>

#include "KbxRef.h"
#include "controls/VskLineEdit.h"
#include "controls/VskTextItem.h"
#include "controls/VskTextWidget.h"
#include "widgets/VskWindow.h"

class VskFlightView;

// One row of the history: stamp and sender in yellow, then the text.
class VskChatMessageLine : public VskTextItem {
public:
    VskChatMessageLine(VskWidget* widget, std::string text, NyxFont* font, NyxColor4f const& color,
                       std::string time_stamp, std::string sender);
    void redraw() override;

    std::string time_stamp_;
    std::string sender_;
    // Measured once: rows are drawn every frame.
    float stamp_width_ = 0, sender_width_ = 0;
};

// The input line: Return sends through its chat window.
class VskChatInput : public VskLineEdit {
public:
    using VskLineEdit::VskLineEdit;
    void textEnter(char const* text) override;
};

class VskChatWindow : public VskWindow {
public:
    VskChatWindow(VskFlightView* fm, float x, float y, float w, float h, char const* title, int style);

    // Stamped with the local time of day; nothing without a default font.
    void addMessage(char const* sender, char const* text, NyxColor4f const& color);
    void addMessage(char const* sender, char const* text);
    // Non-empty lines go to the flight.
    void sendMessage(char const* text);
    void enterInputMode();
    void leaveInputMode();
    // A quick fade-out; the autopilot holds stay as they are.
    void hide() override;

    bool keyPressEvent(float x, float y, int key) override;
    // Never taken: the history does not scroll by wheel.
    bool mouseWheelEvent(int delta, float x, float y, int button) override;
    bool redrawEvent() override;

    // "hh:mm:ss" of milliseconds since midnight.
    static std::string timeStamp(std::uint32_t ms);
    // addMessage at a given time of day (milliseconds since midnight).
    void addMessageAt(std::uint32_t ms, char const* sender, char const* text, NyxColor4f const& color);

    VskFlightView* flight_module_;
    KbxRef<VskTextWidget> history_;
    KbxRef<VskChatInput> input_;
    bool input_mode_ = false;
    bool had_auto_speed_ = false;
    bool had_auto_bank_ = false;

private:
    // Fades in from the current opacity over 0.5 s.
    void fadeIn();
};
