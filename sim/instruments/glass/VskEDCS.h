#pragma once
// Display unit of an electric drive: power, battery charge, current, shaft
// speed and cell voltage on a square screen, a column of further readings
// on its left. The readings are copied from the aircraft's electric engine
// at every physics step; the screen is drawn again a little more than once
// a second. Its five buttons only leave a trace line.

#include "KbxRef.h"
#include "base/VskInstrument.h"
#include "glass/VskGlassFont.h"

class VskDigitalScreen;
class VskOptions;

class VskEDCS : public VskInstrument {
public:
    static constexpr double redraw_interval = 1.12523;

    explicit VskEDCS(NyxScene* scene);
    ~VskEDCS() override;

    // The model and a 256 x 256 screen at screen_pos. False when the model
    // does not load or the options give no offscreen screen; options must
    // outlive the instrument.
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                    AmxPoint3f const& screen_pos, double screen_width, double screen_height,
                    VskOptions const& options);

    // Copies the readings of an electric engine; any other aircraft leaves
    // them as they are.
    void eomIter(double dt, VskAircraft const& aircraft) override;
    void updateGfx(double dt, VskFlightView const& view) override;
    // The face redrawn at once.
    void refresh(VskFlightView const& view) override;
    // Buttons: a trace line on standard error, nothing else.
    void mouseClick(int x, int y, int buttons, NyxNode* node) override;
    void mouseRelease(int x, int y, int buttons, NyxNode* node) override;

    // The texts of the screen, in drawing order, with their places.
    struct Item {
        std::string text;
        bool large;
        int x, y;
    };
    std::vector<Item> items() const;

    double cell_voltage_ = 4.02;
    double battery_voltage_ = 288.0;
    double fixed_reading_1_ = 13.5;
    double fixed_reading_2_ = 60.0;
    double fixed_reading_3_ = 55.0;
    double fixed_reading_4_ = 21.0;
    double fixed_reading_5_ = 18.0;
    double rpm_ = 0.0;
    double current_ = 0.0;
    double power_ = 0.0;   // W
    double charge_ = 100.0;  // percent
    VskGlassFont large_font_;
    VskGlassFont small_font_;
    double elapsed_ = 0.0;
    KbxRef<VskDigitalScreen> screen_;

private:
    void trace(NyxNode* node, char const* what) const;
};
