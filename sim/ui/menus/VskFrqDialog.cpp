/*
 * Converts between radio channel numbers and MHz text, and uses both directions in a small entry
 * window. The constructor shows the flight's present channel as text; Return sends the edited text
 * back through channelOf() to the flight.
 */
#include "menus/VskFrqDialog.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "VskFlightView.h"

namespace {

constexpr int key_return = 13, key_escape = 27;
constexpr long band_low_khz = 118000, band_high_khz = 136975, step_khz = 25;

}  // namespace

std::string VskRadio::channelText(int channel) {
    long const khz = band_low_khz + step_khz * channel;
    char text[32];
    // Channel 1 is 118025 kHz, not a multiple of 10, so it reads "118.025"; channel 4 is 118100
    // and reads "118.10".
    std::snprintf(text, sizeof text, khz % 10 != 0 ? "%.3f" : "%.2f", 118.0 + channel / 40.0);
    return text;
}

int VskRadio::channelOf(char const* text) {
    if (!text) return 0;
    while (*text == ' ') ++text;
    // Plain decimals only: no exponent, hex, "inf" or "nan".
    bool const number = std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.' || text[0] == '-';
    double mhz = 0.0;
    // Parsing stops at the first character that does not fit, so "121.5 MHz" still gives 121.5.
    if (!number || std::from_chars(text, text + std::strlen(text), mhz, std::chars_format::fixed).ec != std::errc()) return 0;
    return channelOfMHz(mhz);
}

// The negated comparison below also sends NaN to channel 0.
int VskRadio::channelOfMHz(double mhz) {
    // Far outside the band the rounding below would overflow.
    if (!(mhz >= 117.0)) return 0;
    if (mhz > 138.0) return max_channel;
    long const khz = std::lround(mhz * 1000.0);
    if (khz < band_low_khz) return 0;
    if (khz > band_high_khz) return max_channel;
    // Integer division drops to the lower channel: 121.51 MHz is 3510 kHz above the band's start,
    // and 3510 / 25 gives 140, which is 121.50 MHz.
    return static_cast<int>((khz - band_low_khz) / step_khz);
}

VskFrqDialog::VskFrqDialog(VskFlightView* flight, float x, float y, float w, float h)
    : VskWindow(x, y, w, h, "Radio Frequency", TITLE | CLOSE_BUTTON), flight_(flight) {
    edit_ = new VskLineEdit(this, 0.5f * w, 0.5f * h - 10, w, 25);
    edit_->setText(VskRadio::channelText(flight ? flight->commChannel() : 0).c_str());
}

bool VskFrqDialog::keyPressEvent(float x, float y, int key) {
    if (!isVisible()) return false;
    if (key == close_key_ || key == key_escape) {
        hide();
        return true;
    }
    if (key == key_return) {
        setFrequency(edit_->text_.c_str());
        hide();
        return true;
    }
    return VskWidget::keyPressEvent(x, y, key);
}

void VskFrqDialog::setFrequency(char const* text) {
    if (flight_) flight_->setCommChannel(static_cast<unsigned short>(VskRadio::channelOf(text)));
}
