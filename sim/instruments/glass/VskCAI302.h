#pragma once
// Gliding flight computer: a vario needle with inertia and a small digital
// face (average climb and its trend, altitude, MacCready setting, a
// speed-command arrow). The needle moves every frame; the face is drawn
// again at most every 0.5763 s of frame time. Without an offscreen screen
// it is a needle vario only.

#include <string>
#include <vector>

#include "AmxTab1.h"
#include "KbxRef.h"
#include "base/VskInstrument.h"
#include "control/VskInertiaFilter.h"
#include "glass/VskGlassFont.h"

class VskDigitalScreen;
class VskOptions;

class VskCAI302 : public VskInstrument {
public:
    static constexpr double redraw_interval = 0.5763;

    explicit VskCAI302(NyxScene* scene);
    ~VskCAI302() override;

    // Table needle value -> degrees (two rows or more), the needle held to
    // min..max; needs the node "needle". The face sits at screen_pos when
    // the options give an offscreen screen; options must outlive it.
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                    std::vector<double> const& args, std::vector<double> const& vals, double min, double max,
                    AmxPoint3f const& screen_pos, double screen_width, double screen_height,
                    VskOptions const& options);
    void updateGfx(double dt, VskFlightView const& view) override;
    // The face redrawn at once.
    void refresh(VskFlightView const& view) override;

    // What the needle heads for: the total-energy climb, or in speed-command
    // mode a blend weighted to the netto climb; knots in imperial units,
    // held to the limits.
    double needleTarget(double te, double netto, bool speed_command, int units) const;

    // What one drawing of the face shows.
    struct Face {
        std::string altitude;   // six characters
        std::string unit;       // "m" or "ft"
        std::string average;    // m/s, five characters
        std::string maccready;  // m/s, five characters
        int trend = 0;          // +1 up arrow, -1 down arrow, 0 none
        int command = 0;        // +1 upper arrow (too fast), -1 lower (too slow), 0 none
    };
    // alt in metres; change: average climb since the last drawing; s: speed
    // to fly minus the speed flown, km/h.
    static Face face(double alt, int units, double average, double change, double maccready, double s);

    AmxTab1 table_;
    double min_value_ = -5.0;
    double max_value_ = 5.0;
    double needle_value_ = 0.0;
    VskInertiaFilter needle_filter_;
    NyxTransform* needle_ = nullptr;
    KbxRef<VskDigitalScreen> screen_;
    VskGlassFont label_font_;
    VskGlassFont digit_font_;
    double since_redraw_ = 1.0;
    double last_avg_ = 0.0;

private:
    void drawFace(Face const& f);
};
