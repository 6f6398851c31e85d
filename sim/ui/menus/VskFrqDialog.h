#pragma once
// The radio frequency dialog: one entry line holding the voice channel's
// frequency in MHz. Return tunes the flight's radio to what was typed and
// closes; Escape or the window's close key closes without tuning.
//
// Channels are 25 kHz steps from 118.000 MHz: channel c is 118 + c / 40
// MHz, 0 to 759 (136.975 MHz).

#include <string>

#include "KbxRef.h"
#include "controls/VskLineEdit.h"
#include "widgets/VskWindow.h"

class VskFlightView;

namespace VskRadio {

inline constexpr int max_channel = 759;
// The text the dialog shows: three decimals where the kHz need them
// ("118.025"), else two ("118.10").
std::string channelText(int channel);
// The channel of a text whose leading decimal number is MHz: rounded to
// whole kHz, the lower channel between two, clamped to the band; 0 for a
// text that starts with no number.
int channelOf(char const* text);
// The same for a frequency in MHz; 0 for one that is not a number.
int channelOfMHz(double mhz);

}  // namespace VskRadio

class VskFrqDialog : public VskWindow {
public:
    // Titled "Radio Frequency" with a close button; the entry line holds
    // the flight's present channel.
    VskFrqDialog(VskFlightView* flight, float x, float y, float w, float h);

    bool keyPressEvent(float x, float y, int key) override;
    void setFrequency(char const* text);

    KbxRef<VskLineEdit> edit_;
    VskFlightView* flight_;
};
