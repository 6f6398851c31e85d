/*
 * Turns key presses, knob drags and frame updates into a tuned channel, a volume and a redrawn
 * screen. Tuning by key, by setFrq() or from the flight's own channel ends in tune(), which keeps
 * frequency_, frq_text_ and the flight's channel in step. Typed and shown text share one buffer,
 * so the flight's channel is not followed while editing_ is set. Typing and tuning set dirty_, and
 * updateGfx() draws only then, once initialize() has supplied the screen.
 */
#include "glass/VskCommRadio.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KbxLogger.h"
#include "NyxContext.h"
#include "NyxLinearControl.h"
#include "base/VskDigitalScreen.h"
#include "VskFlightView.h"
#include "VskOptions.h"
#include "menus/VskFrqDialog.h"

namespace {

constexpr int key_return = 13, key_escape = 27;
// Seven characters hold a full frequency such as 122.725; the eighth byte of frq_text_ is left for
// the terminator.
constexpr int text_max = 7;

}  // namespace

VskCommRadio::VskCommRadio(NyxScene* scene)
    : VskInstrument(scene),
      frq_font_("digital.ttf", 36, NyxFont::POLYGON, "VskCommRadio: couldn't open font: "),
      small_font_("digital.ttf", 24, NyxFont::POLYGON, "VskCommRadio: couldn't open font: ") {}

VskCommRadio::~VskCommRadio() = default;

bool VskCommRadio::initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                              AmxPoint3f const& screen_pos, double screen_width, double screen_height,
                              VskFlightView* flight, VskOptions const& options) {
    flight_ = flight;
    if (!loadVisualModel(file, pos, width, height)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskCommRadio: couldn't open 3D model: %s", file);
        return false;
    }
    if (!options.use_pbuffer && !options.use_fbo) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskCommRadio: No PBuffer or FBO");
        return false;
    }
    volume_control_ = dynamic_cast<NyxLinearControl*>(findNode("volume control"));
    screen_ = new VskDigitalScreen(scene_, options);
    screen_->name_ = "screen";
    screen_->setGeometry(screen_pos, static_cast<float>(screen_width), static_cast<float>(screen_height));
    screen_->setResolution(128, 64);
    float const background[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    std::copy(background, background + 4, screen_->background_);
    addChild(screen_.get());
    dock_transform_->addChild(screen_.get());
    dirty_ = true;
    return true;
}

void VskCommRadio::setFrq(double mhz) { tune(VskRadio::channelOfMHz(mhz)); }

void VskCommRadio::setFrq(char const* text) { tune(VskRadio::channelOf(text)); }

void VskCommRadio::tune(int channel) {
    frequency_ = 118.0 + channel / 40.0;
    std::string const text = VskRadio::channelText(channel);
    std::snprintf(frq_text_, sizeof frq_text_, "%s", text.c_str());
    if (flight_) flight_->setCommChannel(static_cast<unsigned short>(channel));
    dirty_ = true;
}

void VskCommRadio::setVolume(float v) {
    // NaN becomes 0 first, because std::clamp only compares and would hand a NaN through.
    volume_ = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
    if (volume_control_) {
        volume_control_->setNormValue(volume_);
        dirty_ = true;
    }
    if (flight_) flight_->setVoiceVolume(volume_);
}

void VskCommRadio::commit() {
    entry_len_ = 0;
    editing_ = false;
    // A copy: tuning writes the text anew.
    char text[sizeof frq_text_];
    std::memcpy(text, frq_text_, sizeof text);
    setFrq(text);
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskCommRadio: tuned %s", frq_text_);
}

bool VskCommRadio::keyPressEvent(int key, int, int) {
    if (!editing_ || key >= 256) return false;
    if (key == key_escape) {
        entry_len_ = 0;
        editing_ = false;
        // Typing leaves frequency_ alone, so tuning to it again writes the old text over the
        // partial entry.
        setFrq(frequency_);
        return true;
    }
    if (key == key_return) {
        commit();
        return true;
    }
    bool const point = key == '.' || key == ',';
    if (!point && (key < '0' || key > '9')) return false;
    // The fourth place is kept for the point. With 122700 typed, the 7 finds entry_len_ at 3, the
    // point goes in, the 7 lands behind it, and the last 0 makes the length 7 and tunes. A point
    // or comma typed here is used up by this step.
    if (entry_len_ == 3) {
        frq_text_[3] = '.';
        entry_len_ = 4;
        dirty_ = true;
        if (point) return true;
    }
    frq_text_[entry_len_++] = static_cast<char>(key);
    frq_text_[text_max] = '\0';
    dirty_ = true;
    if (entry_len_ >= text_max) commit();
    return true;
}

void VskCommRadio::mouseClick(int x, int, int, NyxNode* node) {
    if (node && node->name_ == "screen") {
        editing_ = !editing_;
        Kbx::log.logPuts(Kbx::LOG_DEBUG, editing_ ? "VskCommRadio: entry started" : "VskCommRadio: entry left");
    }
    drag_x_ = x;
}

void VskCommRadio::mouseDrag(int x, int, NyxNode*) {
    dirty_ = true;
    setVolume(volume_ + static_cast<float>(x - drag_x_) / 100.0f);
    drag_x_ = x;
}

void VskCommRadio::updateGfx(double dt, VskFlightView const& view) {
    // draw() dereferences both fonts unchecked, so a missing one has to end the frame here.
    if (!frq_font_.get() || !small_font_.get()) return;
    if (editing_) dirty_ = true;
    float voice = 0;
    if (view.voiceVolume(voice) && voice != volume_) setVolume(voice);
    // Following the channel during an entry would overwrite the typed text. Channels lie 0.025 MHz
    // apart, so the 0.0001 tolerance absorbs rounding without hiding a change of channel.
    if (!editing_) {
        double const f = 118.0 + view.commChannel() / 40.0;
        if (std::fabs(f - frequency_) > 0.0001) {
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskCommRadio: update frq: %f -> %f", frequency_, f);
            setFrq(f);
        }
    }
    if (!dirty_) return;
    if (editing_)
        blink_time_ += static_cast<float>(dt);
    else
        blink_time_ = 0;
    while (blink_time_ > 1) blink_time_ -= 1;
    // dirty_ stays set when the screen can't be drawn on, so the next frame tries again.
    if (!screen_ || !screen_->beginUpdate()) return;
    draw();
    screen_->endUpdate();
    dirty_ = false;
}

void VskCommRadio::draw() {
    if (NyxContext* context = NyxContext::getCurrent())
        context->setColor(NyxColor4f(0, 0, 0, 1));
    else
        glColor4f(0, 0, 0, 1);
    // Right-aligned, 24 pixels short of the right edge.
    auto right = [&](NyxFont const& font, std::string const& text, float y) {
        // A text 60 wide on the 128-pixel screen starts at 128 - 60 - 24 = 44.
        float box[6];
        font.getBBox(text, box);
        font.output(static_cast<float>(screen_->res_x_) - (box[3] - box[0]) - 24, y, text);
    };
    // While editing, the text shows for the first half of each second and is hidden for the rest;
    // otherwise the time is 0 and it stays visible.
    if (blink_time_ <= 0.5f) right(*frq_font_.font_, frq_text_, 28);
    right(*small_font_.font_, "11.7V", 4);
}
