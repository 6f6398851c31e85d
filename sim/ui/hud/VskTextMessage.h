#pragma once
// One short line shown in the middle of the screen for a while ("Screen
// shot saved", "Paused ..."), and the queue that orders them by level and
// shows only its front one.

#include <cstdint>
#include <list>
#include <string>

#include "KbxObject.h"
#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxFont.h"

class NyxOverlay2D;

class VskTextMessage : public KbxObject {
public:
    VskTextMessage();
    // seconds become whole milliseconds, cut toward zero and clamped to
    // 0 .. 2^32 - 1; 0 lives until removed.
    VskTextMessage(char const* text, int level, double seconds, NyxFont* font);

    // The first text measured fixes the box: later texts draw in it.
    void setText(char const* text);
    // The format is always a literal of ours; outside text goes in as an
    // argument. Cut at 255 characters.
    void setTextf(char const* format, ...) __attribute__((format(printf, 2, 3)));

    // At x_, y_ in overlay pixels; nothing without a font.
    void redraw() const;
    // Centred in the overlay.
    void redraw(NyxOverlay2D const& overlay);
    // Only to the overlay's centre, as redraw(overlay) draws it.
    void place(NyxOverlay2D const& overlay);

    // Whole milliseconds of a time in seconds, as lifetimes and ageing count.
    static std::uint32_t toMillis(double seconds);

    KbxRef<NyxFont> font_;
    int level_ = 0;
    std::string text_;
    std::uint32_t elapsed_ = 0;
    std::uint32_t lifetime_ = 0;
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
    NyxColor4f bg_color_{0.0f, 0.0f, 1.0f, 0.5f};
};

class VskTextMessageQueue {
public:
    // Highest level first; a newer message goes ahead of older ones of its
    // level.
    void addMessage(VskTextMessage const* message);
    // The first entry that is this very object.
    bool removeMessage(VskTextMessage const* message);
    // Drops every message of this level or below; how many went.
    int clearMessages(int level);
    // Ages the front message only and drops it once its lifetime is passed.
    void update(double dt);
    // The front message centred; nothing when empty.
    void redraw(NyxOverlay2D const& overlay);

    bool empty() const { return messages_.empty(); }
    size_t size() const { return messages_.size(); }
    VskTextMessage* front() const { return messages_.empty() ? nullptr : messages_.front().get(); }
    std::list<KbxRef<VskTextMessage>> const& messages() const { return messages_; }

private:
    std::list<KbxRef<VskTextMessage>> messages_;
};
