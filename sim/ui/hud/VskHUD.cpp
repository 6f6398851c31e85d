/*
 * Draws the flight overlay: the pages chosen by the camera and hud_mode_, timed messages, the
 * console, banners and the loading screen. initialize comes first, as it loads the fonts that
 * messages and screens use. After that, update runs the message and banner clocks and redraw
 * draws. Text printed through pagePrint or pageText is checked against the front message's box in
 * message_box_, and the result decides whether that message is drawn along with the pages or in a
 * pass of its own.
 */
#include "hud/VskHUD.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <iostream>

#include "KbxLogger.h"
#include "NyxBlendFunc.h"
#include "NyxContext.h"
#include "NyxDraw.h"
#include "NyxFontManager.h"
#include "NyxTextRun.h"
#include "VskAircraft.h"
#include "cameras/VskCamera.h"
#include "VskConstants.h"
#include "VskDataDir.h"
#include "windows/VskDebugConsole.h"
#include "VskFlightView.h"
#include "VskOptions.h"
#include "VskSimClock.h"
#include "TzxTerrainGroup.h"
#include "hud/VskHUDDraw.h"

// Seeded from the clock so that the choice of tips differs from run to run.
VskHUD::VskHUD()
    : tip_rng_(static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count())) {}

bool VskHUD::initialize(VskOptions const& options) {
    std::string const font_file = Vsk::data_dir + "/fonts/arial.ttf";
    NyxOverlay2D::initialize(0, 0, options.screen_width, options.screen_height, font_file.c_str(), 12);
    getState().setNewColor(
        NyxColor4f{options.hud_color[0], options.hud_color[1], options.hud_color[2], options.hud_color[3]});

    struct Font {
        KbxRef<NyxFont>* font;
        int size;
        char const* error;
    } const fonts[] = {{&large_font_, 18, "error: couldn't load font: "},
                       {&msg_font_, 14, "error: couldn't load message font: "},
                       {&small_font_, 10, "error: couldn't load small font: "}};
    // The first font that fails ends the setup, so the fonts after it and the console are not set
    // up.
    for (auto const& f : fonts) {
        *f.font = NyxFontManager::getFont(font_file, f.size, NyxFont::TEXTURE);
        if (!f.font->valid() || !(*f.font)->isLoaded()) {
            std::cerr << f.error << font_file << '\n';
            return false;
        }
    }
    VskDebugConsole::init(200, nullptr);
    return true;
}

void VskHUD::setLogo(char const* file) {
    std::string const name = file ? file : "";
    if (logo_.setImage(name.c_str(), 0, 0)) return;
    // Once per file: the flight module may ask again on every restart.
    if (std::find(missing_logos_.begin(), missing_logos_.end(), name) != missing_logos_.end()) return;
    missing_logos_.push_back(name);
    Kbx::log.logPrintf(Kbx::LOG_WARNING, "VskHUD: warning: couldn't find logo file \"%s\"", name.c_str());
}

// On a missing file, or when an empty line is picked, tip_ keeps its earlier text and the result
// is false.
bool VskHUD::randomTip(char const* file) {
    std::FILE* f = file ? std::fopen(file, "r") : nullptr;
    if (!f) {
        if (!tips_missing_logged_) Kbx::log.logPrintf(Kbx::LOG_WARNING, "Couldn'open TOTD file!");
        tips_missing_logged_ = true;
        return false;
    }
    // Every read attempt adds an entry, the last failing one an empty one.
    std::vector<std::string> lines;
    // A line of more than 1023 characters arrives in pieces, each an entry of its own.
    char buf[1024];
    for (;;) {
        bool const ok = std::fgets(buf, sizeof buf, f) != nullptr;
        if (!ok) {
            lines.emplace_back();
            break;
        }
        std::string line = buf;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(std::move(line));
    }
    std::fclose(f);
    if (lines.empty()) return false;
    std::uint32_t const r = tip_rng_();
    // The low 15 bits of r become a fraction 0..1 of the last index. With three tips and the
    // closing empty entry, 16384 gives about 0.5 * 3 = 1.5, so entry 1. The empty entry, index 3,
    // comes up only for 32767 and then yields no tip.
    float const pick = (static_cast<float>(r & 0x7FFF) / 32767.0f) * static_cast<float>(lines.size() - 1);
    std::string const& line = lines[std::min(lines.size() - 1, static_cast<size_t>(pick))];
    if (line.empty()) return false;
    tip_ = "Tip: " + line;
    return true;
}

void VskHUD::addMessage(char const* text, double seconds, int level) {
    messages_.addMessage(createMessage(text, seconds, level));
}

void VskHUD::addMessage(char const* text, NyxColor4f const& color, double seconds, int level) {
    VskTextMessage* m = createMessage(text, seconds, level);
    m->bg_color_ = color;
    messages_.addMessage(m);
}

VskTextMessage* VskHUD::createMessage(char const* text, double seconds, int level) {
    return new VskTextMessage(text, level, seconds, msg_font_.get());
}

VskTextMessage* VskHUD::createBigMessage(char const* text, double seconds, int level) {
    return new VskTextMessage(text, level, seconds, large_font_.get());
}

void VskHUD::update(double dt) {
    messages_.update(dt);
    // The step that takes the timer below zero is the last one; drawBanners sees the negative
    // value and moves on to the next picture.
    if (banner_timer_ > 0.0f) banner_timer_ -= static_cast<float>(dt);
}

namespace {

void fillQuad(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

// The halves are taken in integers so that the text starts on a whole pixel: width 1025 and text
// width 101 give 512 - 50 = 462.
void drawCentred(NyxFont* font, std::string const& text, float w, float y) {
    if (!font || !font->isLoaded()) return;
    int tw = 0, th = 0;
    font->getWidthHeight(text, tw, th);
    font->output(static_cast<float>(static_cast<int>(w) / 2 - tw / 2), y, text);
}

}  // namespace

// A negative progress leaves the bar out, and a null text shows the standard one.
void VskHUD::drawLoadingScreen(float alpha, float progress, char const* text) {
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return;
    ctx->pushState();
    enable();
    NyxState blend;
    blend.enable(GL_BLEND);
    KbxRef<NyxBlendFunc> const func = new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    blend.addAttribute(func.get());
    ctx->apply(blend);

    float const W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    NyxColor4f const dark{0.0f, 0.55f, 0.77f, alpha}, light{0.81f, 0.92f, 0.97f, alpha};
    ctx->disableTexture(GL_TEXTURE_2D, 0);
    ctx->setColor(dark);
    fillQuad(0, 0, W, H);
    ctx->setColor(light);
    fillQuad(0, 0.4f * H, W, 0.6f * H);

    float const y0 = 0.48f * H;
    if (progress >= 0.0f) {
        float const y1 = y0 + 0.02f * H;
        ctx->setColor(dark);
        Nyx::drawRoundedBox(0.5f * W, (y0 + y1) / 2.0f, 0.2f * W, 0.02f * H, 5.0f, 255);
        ctx->setColor(light);
        float const s = 0.2f * W / 10.0f;
        // Only whole tenths are filled: 0.37 gives three segments, and anything above 1 counts as
        // full.
        int const n = static_cast<int>(std::min(progress, 1.0f) * 10.0f);
        for (int i = 0; i < n; ++i) {
            float const x = 0.4f * W + static_cast<float>(i) * s;
            // A pixel left free at each end separates the segments, and the two factors keep them
            // inside the bar: at H = 1000 the bar runs from 480 to 500 and a segment from 484.8 to
            // 495.
            fillQuad(x + 1.0f, 1.01f * y0, x + s - 1.0f, 0.99f * y1);
        }
    }

    ctx->setColor(dark);
    drawCentred(large_font_.get(), text ? text : "Loading, please wait...", W, y0 + 40.0f);
    if (!tip_.empty()) drawCentred(msg_font_.get(), tip_, W, y0 - 30.0f);

    ctx->popState();
    disable();
}

void VskHUD::redraw(VskFlightView const& flight) {
    // With no messages, mode 0 skips the console and the banners too.
    if (hud_mode_ == 0 && messages_.empty()) return;
    // The front message joins the pages' pass when no page text lies in
    // its box; else it goes over them, as a draw of its own.
    if (drawPages(flight)) messages_.redraw(*this);
    if (show_console_) VskDebugConsole::redraw(*this);
    if (auto const* banners = flight.trackingBanners(); banners && !banners->empty())
        drawBanners(*banners, flight.bannerDisplayTime());
}

// Returns true when page text lies in the front message's box: the message has then not been drawn
// here and still needs its own pass.
bool VskHUD::drawPages(VskFlightView const& flight) {
    // The pages' text goes out after their bars and figures, which it never
    // lies under, in one draw: each switch of texturing between them costs
    // the software renderer as much as a large fill. The flat parts draw
    // in one untextured state, set here once.
    NyxTextRun const run(*this), large(large_font_.get()), message(msg_font_.get()), small(small_font_.get());
    NyxContext* ctx = NyxContext::getCurrent();
    if (ctx) {
        ctx->pushState();
        ctx->disableTexture(GL_TEXTURE_2D, 0);
    }
    // The box must be set before the page parts are drawn, since noteText judges each text as it
    // is printed. It is cleared afterwards, so text printed elsewhere is not checked.
    VskTextMessage* front = messages_.front();
    message_box_ = {};
    if (front && front->font_.valid()) {
        // place comes first, as the box is built from the message's position, with 10 pixels added
        // on every side.
        front->place(*this);
        message_box_.active = true;
        message_box_.l = static_cast<float>(front->x_ - 10);
        message_box_.r = static_cast<float>(front->x_ + front->width_ + 10);
        message_box_.b = static_cast<float>(front->y_ - 10);
        message_box_.t = static_cast<float>(front->y_ + front->height_ + 10);
    }
    drawPageParts(flight);
    bool const apart = front && message_box_.covered;
    // Its box after the pages' flat parts, its text after theirs.
    if (front && !apart) front->redraw();
    message_box_ = {};
    if (ctx) ctx->popState();
    return apart;
}

// Marks the message box as covered when a text reaches into it. One hit is enough, so later texts
// return at once, and the height is tested first so that text well above or below is never
// measured.
void VskHUD::noteText(NyxFont const* font, float x, float y, std::string const& text) {
    MessageBox& m = message_box_;
    if (!m.active || m.covered || !font || !font->isLoaded()) return;
    // A pixel of margin for glyphs that reach past the face's lines.
    if (y + font->ascender() + 1.0f < m.b || y + font->descender() - 1.0f > m.t) return;
    float box[6];
    font->getBBox(text, box);
    if (x + box[3] + 1.0f < m.l || x + box[0] - 1.0f > m.r) return;
    m.covered = true;
}

void VskHUD::pagePrint(int x, int y, std::string const& text) {
    if (!hasFont()) return;
    noteText(getFont(), static_cast<float>(x), static_cast<float>(y), text);
    print(x, y, text);
}

void VskHUD::pagePrintf(int x, int y, char const* text_format, ...) {
    va_list args;
    va_start(args, text_format);
    std::string const text = vformat(text_format, args);
    va_end(args);
    pagePrint(x, y, text);
}

void VskHUD::pageText(NyxFont const* font, float x, float y, std::string const& text) {
    noteText(font, x, y, text);
    VskHUDDraw::text(font, x, y, text);
}

// The free flight camera overrides hud_mode_. In mode 2 the overview camera shows only date and
// time, while any other camera, or none, gets the info bar; the inside camera adds the navigation
// page. Modes other than 1 and 2 draw no page.
void VskHUD::drawPageParts(VskFlightView const& flight) {
    VskCamera const* cam = flight.currentCamera();
    if (cam && cam->mode_ == VskCamera::CAM_FREE_FLIGHT) {
        drawFreeFlightHUD(flight);
    } else if (hud_mode_ == 1) {
        drawFlightData(flight);
        if (flight.stfVisible()) drawSTF(flight);
        drawNavInfo(flight);
        drawCtrlIndicator(flight);
        drawWindIndicator(flight, -1.0f, -1.0f);
        pagePrintf(10, 10, "Frame rate: %.2lf fps", flight.framesPerSecond());
    } else if (hud_mode_ == 2) {
        if (cam && cam->mode_ == VskCamera::CAM_OVERVIEW) {
            drawDateTime(flight);
        } else {
            drawInfoBar(flight);
            drawWindIndicator(flight, -1.0f, 90.0f);
        }
        if (cam && cam->mode_ == VskCamera::CAM_INSIDE) drawNavInfo(flight);
    }
}

// Draws the messages directly: message_box_ is inactive outside drawPages, so no overlap is
// recorded here.
void VskHUD::redrawMapMode(VskFlightView const& flight) {
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return;
    ctx->pushState();
    ctx->apply(getState());
    ctx->setColor(NyxColor4f{1.0f, 1.0f, 1.0f, 1.0f});
    drawDateTime(flight);
    messages_.redraw(*this);
    ctx->popState();
}

void VskHUD::drawFlightData(VskFlightView const& flight) {
    VskAircraft const* ac = flight.viewedAircraft();
    if (!ac) return;
    // Only lines of text in the HUD colour here, debug page included.
    NyxTextRun const run(*this);
    int const H = getHeight();
    // Worked out in integers: a width of 1024 puts the right column at 778.
    int const left = 10, right = 3 * (getWidth() / 4) + 10;
    bool const imperial = flight.options().units == 1;
    // Without a terrain group the ground stays 0, and the height above ground equals the altitude.
    double ground = 0.0;
    if (TzxTerrainGroup const* terrain = flight.terrainGroup()) ground = ac->calcElevation(*terrain);
    double const len = imperial ? Vsk::meter2feet : 1.0;
    if (imperial)
        pagePrintf(left, H - 12, "Alt: %.2lf ft (Gnd: %.2f)", ac->alt_ * len, (ac->alt_ - ground) * len);
    else
        pagePrintf(left, H - 12, "Alt: %.2lf m (Gnd: %.2f)", ac->alt_, ac->alt_ - ground);
    pagePrintf(left, H - 24, "Lat: %.4f", ac->lat_);
    pagePrintf(left, H - 36, "Lon: %.4f", ac->lon_);
    // Milliseconds to seconds: 45296 s reads 12:34:56, and the hours wrap at 24.
    std::uint32_t const s = Vsk::sim_time / 1000;
    pagePrintf(left, H - 48, "Time: %02d:%02d:%02d", static_cast<int>((s / 3600) % 24), static_cast<int>((s / 60) % 60),
               static_cast<int>(s % 60));
    if (imperial)
        pagePrintf(right, H - 12, "TAS: %.1f kts GS: %.1f kts", ac->tas_ * Vsk::ms2kts, ac->v_abs_ * Vsk::ms2kts);
    else
        pagePrintf(right, H - 12, "TAS: %.1f km/h GS: %.1f km/h", ac->tas_ * 3.6, ac->v_abs_ * 3.6);
    // Until the race starts: how far off the start is.
    bool const before_start = !flight.startGateOpen();
    if (before_start) {
        // s is unsigned, so both times are made signed before subtracting; the difference may be
        // negative. The absolute value counts up again if the start time passes while the gate is
        // still shut.
        long const d = std::labs(static_cast<long>(flight.startGateTime()) - static_cast<long>(s));
        pagePrintf(left, H - 60, "Start: %02d:%02d:%02d", static_cast<int>(d / 3600), static_cast<int>((d / 60) % 60),
                   static_cast<int>(d % 60));
    }
    // The start row sits at H - 60, so the debug rows begin one row lower while it is shown.
    if (flight.options().debug_mode) drawDebugLines(flight, *ac, before_start ? H - 72 : H - 60);
}

void VskHUD::drawBanners(std::vector<KbxRef<NyxImage>> const& banners, float display_time) {
    NyxContext* ctx = NyxContext::getCurrent();
    if (banners.empty() || !ctx) return;
    if (!banner_tex_.valid()) banner_tex_ = new NyxTexture2D(nullptr);
    // The picture goes to the texture only when the banner changes, not on every frame.
    if (banner_timer_ < 0.0f) {
        ++banner_index_;
        if (banner_index_ > static_cast<int>(banners.size()) - 1) banner_index_ = 0;
        NyxImage const* image = banners[static_cast<size_t>(banner_index_)].get();
        // An oversized picture would take the card's memory: no banner.
        if (!image || static_cast<std::int64_t>(image->width()) * image->height() > max_banner_pixels ||
            image->width() <= 0 || image->height() <= 0) {
            // The timer is still negative, so the next call makes a new texture and tries the next
            // picture.
            banner_tex_ = nullptr;
            return;
        }
        banner_tex_->setImage(*image, 0);
        banner_timer_ = display_time;
    }
    // The list is passed in anew on each call and may have become shorter, so the index is limited
    // again.
    NyxImage const* image = banners[static_cast<size_t>(std::min<int>(banner_index_, static_cast<int>(banners.size()) - 1))].get();
    if (!image || !banner_tex_.valid()) return;
    float const W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    int w = image->width(), h = image->height();
    float const max_w = W / 2.5f;
    if (static_cast<float>(w) > max_w) {
        // At W = 1000 the limit is 400, so an 800 x 300 picture is drawn at 400 x 150.
        float const f = max_w / static_cast<float>(w);
        w = static_cast<int>(static_cast<float>(w) * f);
        h = static_cast<int>(static_cast<float>(h) * f);
    }
    // Fades over two seconds at each end. With a display time of 10, a timer of 9 gives 0.5, from
    // 8 down to 2 the banner is at full strength, and 1 gives 0.5 again.
    float a = banner_timer_ >= 2.0f ? std::min(1.0f, (display_time - banner_timer_) * 0.5f) : banner_timer_ * 0.5f;
    a = std::max(a, 0.0f);

    NyxState state;
    state.setTexture(banner_tex_.get(), 0);
    state.getTextureUnit(0)->enable(GL_TEXTURE_2D);
    state.enable(GL_BLEND);
    KbxRef<NyxBlendFunc> const func = new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    state.addAttribute(func.get());
    ctx->pushState();
    ctx->apply(state);
    ctx->setColor(NyxColor4f{1.0f, 1.0f, 1.0f, a});
    // Pinned to the upper left corner of the screen, as y counts upwards.
    float const fw = static_cast<float>(w), top = H - static_cast<float>(h);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, top);
    glTexCoord2f(1, 0);
    glVertex2f(fw, top);
    glTexCoord2f(1, 1);
    glVertex2f(fw, H);
    glTexCoord2f(0, 1);
    glVertex2f(0, H);
    glEnd();
    ctx->popState();
}
