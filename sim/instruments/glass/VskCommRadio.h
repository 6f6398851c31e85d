#pragma once
// The cockpit's VHF radio: the tuned frequency on a small screen, keyboard
// entry of a new one after a click on the screen, and a volume knob turned
// by dragging. The frequency selects the flight's voice channel and the
// volume is the voice chat's; the radio follows both when they change
// elsewhere (the frequency dialog, the server, the volume keys).
//
// The band is 118.000 to 136.975 MHz in 25-kHz steps: channel c is
// 118 + c / 40 MHz.

#include "KbxRef.h"
#include "base/VskInstrument.h"
#include "VskKeyboardListener.h"
#include "glass/VskGlassFont.h"

class NyxLinearControl;
class VskDigitalScreen;
class VskOptions;

class VskCommRadio : public VskInstrument, public VskKeyboardListener {
public:
    explicit VskCommRadio(NyxScene* scene);
    ~VskCommRadio() override;

    // The model, its knob "volume control" (optional) and a 128 x 64 screen
    // named "screen" at screen_pos. False, with a log line, when the model
    // does not load or the options give no offscreen screen. flight: where
    // the channel goes (may be null); options must outlive the radio.
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                    AmxPoint3f const& screen_pos, double screen_width, double screen_height, VskFlightView* flight,
                    VskOptions const& options);

    // Tunes to the band's step at or below mhz, held to the band, and sets
    // the flight's channel.
    void setFrq(double mhz);
    // The decimal number the text starts with; 118.000 for no number.
    void setFrq(char const* text);
    // Held to 0..1; turns the knob and sets the voice chat's volume.
    void setVolume(float v);

    // While editing: digits, '.' and ',' type over the text from its left,
    // Return or the seventh character tunes, Escape restores. Keys while
    // idle and codes of 256 and up are left to others.
    bool keyPressEvent(int key, int x, int y) override;
    // A click on the screen starts or ends editing (ending neither tunes
    // nor restores).
    void mouseClick(int x, int y, int buttons, NyxNode* node) override;
    // 100 pixels to the right turn the volume from 0 to 1.
    void mouseDrag(int x, int y, NyxNode* node) override;
    void updateGfx(double dt, VskFlightView const& view) override;

    KbxRef<VskDigitalScreen> screen_;
    VskGlassFont frq_font_;
    VskGlassFont small_font_;
    KbxRef<NyxLinearControl> volume_control_;
    VskFlightView* flight_ = nullptr;
    float volume_ = 1.0f;
    float blink_time_ = 0.0f;
    double frequency_ = 122.7;
    bool dirty_ = false;
    bool editing_ = false;
    int drag_x_ = 0;
    // The shown text, also the entry buffer.
    char frq_text_[8] = "122.70";
    int entry_len_ = 0;

private:
    void tune(int channel);
    void commit();
    void draw();
};
