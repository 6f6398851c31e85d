#pragma once
// The hand-held map in the cockpit: a model whose screen shows the
// application's moving map centred on the aircraft, redrawn about every
// 0.75 s, with buttons to zoom. It borrows the one map the application
// has through VskMapDisplay and hands it back as it found it: size,
// centre, spans and following belong to the full-window map, the PDA
// keeps a view of its own.

#include "KbxRef.h"
#include "base/VskInstrument.h"
#include "map/VskMapDisplay.h"

class VskDigitalScreen;
class VskOptions;

class VskPDA : public VskInstrument {
public:
    // Seconds between two redraws of the display.
    static constexpr double refresh_period = 0.75301;
    // The map is laid out for this size; the screen shows its lower
    // 256 x 256 pixels.
    static constexpr int map_width = 256;
    static constexpr int map_height = 340;
    static constexpr int resolution = 256;

    // options must outlive the PDA.
    VskPDA(NyxScene* scene, VskOptions const& options);
    ~VskPDA() override;

    // The model scaled to width x height at pos, its display centred at
    // screen_pos. False when the model does not load or neither frame
    // buffers nor pixel buffers are allowed.
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                    AmxPoint3f const& screen_pos, double screen_width, double screen_height);

    void updateGfx(double dt, VskFlightView const& view) override;
    // The face redrawn at once.
    void refresh(VskFlightView const& view) override;
    void mouseRelease(int x, int y, int buttons, NyxNode* node) override;
    // Docks on the body; the buttons never dock.
    void doubleClick(int x, int y, int buttons, NyxNode* node) override;

    // The map into the currently bound target with the PDA's own view;
    // the map's own view is back afterwards.
    void drawMapScreen(VskMapDisplay& map);

    KbxRef<VskDigitalScreen> screen_;
    // Seconds since the last redraw; above the period, so the first frame
    // draws.
    double refresh_time_ = 1.0;
    // The PDA's view of the map; taken from the map on first use.
    VskMapDisplay::View view_;
    bool has_view_ = false;

private:
    // Zooms the PDA's own view (the map lends itself for the call).
    void zoom(bool in);
    VskOptions const& options_;
    // The map of the last frame, for the zoom buttons.
    VskMapDisplay* map_ = nullptr;
};
