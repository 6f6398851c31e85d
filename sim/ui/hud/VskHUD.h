#pragma once
// The head-up display: the 2-D layer over every flight frame. It owns the
// HUD fonts, the queue of timed messages, the start-up tip, the logo and
// the live-tracking banners, draws the loading screen and the pages of its
// mode: 1 the flight-data lines, speed-to-fly bar, navigation line and the
// control and wind indicators; 2 the info bar and the wind indicator; 0
// only the messages.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxImage.h"
#include "NyxOverlay2D.h"
#include "NyxTexture2D.h"
#include "hud/VskTextMessage.h"

class VskAircraft;
class VskFlightView;
class VskOptions;

class VskHUD : public NyxOverlay2D {
public:
    // Banners beyond this many pixels are refused before any upload.
    static constexpr std::int64_t max_banner_pixels = 2048LL * 2048LL;

    VskHUD();

    // The overlay over the whole screen and the three message fonts from
    // <data>/fonts/arial.ttf; false, with a line on standard error, when a
    // font does not load (the later fonts are then not tried).
    bool initialize(VskOptions const& options);
    // A warning line in the log, once per file, when the image does not load.
    void setLogo(char const* file);
    // A random line of the tips file as "Tip: ...". False without a tip.
    bool randomTip(char const* file);
    // The tips' own generator, so that the process's rand() stays untouched.
    void seedTips(std::uint32_t seed) { tip_rng_.seed(seed); }

    // The text is shown as it is: never taken as a format.
    void addMessage(char const* text, double seconds, int level);
    void addMessage(char const* text, NyxColor4f const& color, double seconds, int level);
    void addMessage(VskTextMessage const* message) { messages_.addMessage(message); }
    bool removeMessage(VskTextMessage const* message) { return messages_.removeMessage(message); }
    int clearMessages(int level) { return messages_.clearMessages(level); }
    // Not queued; the caller keeps the result in a KbxRef.
    VskTextMessage* createMessage(char const* text, double seconds, int level);
    VskTextMessage* createBigMessage(char const* text, double seconds, int level);

    // Real seconds: messages age and the banner's time runs down.
    void update(double dt);
    // progress < 0 (or NaN) draws no bar; text null: "Loading, please wait...".
    void drawLoadingScreen(float alpha, float progress, char const* text);
    // One frame's HUD; the caller has enabled the overlay.
    void redraw(VskFlightView const& flight);
    // Over the moving map, whatever the mode: a replay's date and time and
    // the front message. The caller has enabled the overlay.
    void redrawMapMode(VskFlightView const& flight);
    // The banner of the cycle in the top left corner, at most 40 % of the
    // screen wide; display_time in seconds.
    void drawBanners(std::vector<KbxRef<NyxImage>> const& banners, float display_time);

    // Pages of the viewed aircraft; each leaves out what the aircraft lacks
    // (task, waypoint, replay, engine).
    // Mode 2: the bar along the bottom with the pilot's tab, task progress
    // and speed line.
    void drawInfoBar(VskFlightView const& flight);
    // A replay's date and time in the top right corner; nothing for a flown
    // aircraft.
    void drawDateTime(VskFlightView const& flight);
    // Bearing, distance and the deviation bar to the waypoint or the task
    // point at the top.
    void drawNavInfo(VskFlightView const& flight);
    // MacCready setting, final-glide height and the speed-to-fly bar on the
    // left.
    void drawSTF(VskFlightView const& flight);
    // Position and heading of the free-flight camera along the bottom.
    void drawFreeFlightHUD(VskFlightView const& flight);
    // Pilot, task and flight figures along the bottom; no mode draws it.
    void drawCompoHUD(VskFlightView const& flight);
    // Where the wind comes from, around the glider symbol; a negative x or
    // y takes the default place (55 px from the right, 150 px up).
    void drawWindIndicator(VskFlightView const& flight, float x, float y);
    // Stick, pedals, levers and switches of the viewed aircraft, bottom
    // right.
    void drawCtrlIndicator(VskFlightView const& flight);

    VskTextMessageQueue messages_;
    KbxRef<NyxFont> small_font_;
    KbxRef<NyxFont> msg_font_;
    KbxRef<NyxFont> large_font_;
    std::string tip_;
    bool show_console_ = false;
    NyxOverlay2D::RasterLabel logo_;
    int hud_mode_ = 1;
    KbxRef<NyxTexture2D> banner_tex_;
    float banner_timer_ = -1.0f;
    int banner_index_ = 9999999;

private:
    // The pages of the mode and camera and the front message, their text
    // drawn last. True when a page text lies in the message's box: the
    // message is then left to the caller.
    bool drawPages(VskFlightView const& flight);
    // The pages alone, in the untextured state drawPages sets.
    void drawPageParts(VskFlightView const& flight);
    void drawFlightData(VskFlightView const& flight);
    // With debug_mode: the aircraft's attitude, controls and models in
    // both columns from row top down, and the caches and queues at the
    // bottom left (hud/VskHUDDebug.cpp).
    void drawDebugLines(VskFlightView const& flight, VskAircraft const& aircraft, int top);
    // Page text, printed as the overlay's print and printf or the font's
    // output do, and checked against the message's box.
    void pagePrint(int x, int y, std::string const& text);
    void pagePrintf(int x, int y, char const* format, ...) __attribute__((format(printf, 4, 5)));
    void pageText(NyxFont const* font, float x, float y, std::string const& text);
    // Whether a text at (x, y) reaches into the box of the message drawn
    // with the pages; then the message goes over the pages after their
    // text, in a draw of its own.
    void noteText(NyxFont const* font, float x, float y, std::string const& text);
    // The task status line of the viewed aircraft's task.
    std::string taskStatus(VskFlightView const& flight, VskAircraft const& aircraft) const;

    // The box of the message drawn with the pages (its shadow included),
    // while they draw; covered once a page text reaches into it.
    struct MessageBox {
        bool active = false;
        bool covered = false;
        float l = 0, b = 0, r = 0, t = 0;
    } message_box_;
    std::mt19937 tip_rng_;
    std::vector<std::string> missing_logos_;
    bool tips_missing_logged_ = false;
};
