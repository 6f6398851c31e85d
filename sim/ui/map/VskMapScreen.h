#pragma once
// The full-window moving map: a flat latitude/longitude view of the
// scenery's map textures with waypoints, the viewed aircraft's task and
// zones, airspace, tracks, aircraft with shadows and labels, a readout bar
// and a red measuring line. It follows the viewed aircraft, pans and zooms
// by keys, drag and wheel, and the flight goes on beneath it.
//
// Projection: the rectangle lon_span_ x lat_span_ about the centre is
// stretched linearly over the screen, pixels from the lower left corner.
// Window events arrive with y down from the top edge.

#include <string>
#include <vector>

#include "AmxPoint.h"
#include "KbxRef.h"
#include "NyxState.h"
#include "VskScreen.h"
#include "map/VskMapDisplay.h"

class TzxTerrainGroup;
class VskAircraft;
class VskFlightView;
class VskMapHost;
class VskToolTip;
class VskWindow;

class VskMapScreen : public VskScreen, public VskMapDisplay {
public:
    struct Polygon {
        std::string name;  // not drawn
        float color[4] = {1, 1, 1, 1};
        float width = 1.0f;
        std::vector<AmxPoint2d> points;  // x longitude, y latitude
    };
    struct PointSet {
        float color[4] = {1, 1, 1, 1};
        std::vector<AmxPoint2d> points;
    };

    // Peers whose newest fix is older than this are left off the map (s).
    static constexpr double stale_fix_age = 20.0;
    // Pixels from an edge at which a followed aircraft recentres the map.
    static constexpr double follow_margin = 100.0;

    VskMapScreen(VskApplication* app, VskMapHost* host);
    ~VskMapScreen() override;

    // Binds the scenery: its extent, the overlay state, the whole view.
    bool initialize(TzxTerrainGroup* terrain);

    void show() override;
    void keyPressEvent(int x, int y, int key) override;
    void mouseClickEvent(int x, int y, int button) override;
    void doubleClickEvent(int x, int y, int button) override;
    void mouseReleaseEvent(int x, int y, int button) override;
    void mouseWheelEvent(int delta, int x, int y, int modifiers) override;
    void mouseMoveEvent(int x, int y) override;
    void mouseDragEvent(int x, int y) override;
    void redrawEvent() override;
    void idleEvent() override;
    void resizeEvent(int width, int height) override;

    // ---- VskMapDisplay ----
    View view() const override;
    void setView(View const& view) override;
    void centerAircraft() override;
    void zoomIn() override;
    void zoomOut() override;
    void redrawMap() override;

    void setCenter(double lat, double lon);
    void latLonToPixel(double lat, double lon, double& x, double& y) const;
    void pixelToLatLon(int x, int y, double& lat, double& lon) const;
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();
    void resetView();

    // "47:30:00N 008:15:00W": truncated degrees, minutes and seconds.
    static std::string formatLatLon(double lat, double lon);
    // A peer without a fix for more than stale_fix_age seconds.
    static bool isStale(VskAircraft const& aircraft);
    // The task point's label: Start, TP i, Finish.
    static std::string taskPointLabel(int i, int count);

    VskMapHost* host_;
    double timeout_ = 0.0;
    bool timeout_active_ = false;
    double min_lat_ = 999.0, min_lon_ = 999.0, max_lat_ = -999.0, max_lon_ = -999.0;
    double center_lat_ = 0.0, center_lon_ = 0.0;
    double lat_span_ = 1.0, lon_span_ = 1.0;
    std::string coord_text_ = "??:??:??N ??:??:??E";
    std::string extra_text_;
    std::string hover_text_;
    std::vector<Polygon> polygons_;
    std::vector<PointSet> point_sets_;
    KbxRef<VskWindow> window_;
    KbxRef<VskToolTip> tool_tip_;
    bool shadow_by_height_ = false;
    bool measuring_ = false;
    int measure_x0_ = 0, measure_y0_ = 0, measure_x1_ = 0, measure_y1_ = 0;
    bool panning_ = false;
    double pan_center_lat_ = 0.0, pan_center_lon_ = 0.0;
    double grab_lat_ = 0.0, grab_lon_ = 0.0;
    bool show_task_ = true;
    bool show_tracks_ = true;
    bool show_waypoints_ = true;
    bool show_aircraft_ = true;
    bool show_airspace_ = true;
    bool follow_aircraft_ = true;
    int track_seconds_ = 900;
    bool screenshot_pending_ = false;
    NyxState overlay_state_;
    TzxTerrainGroup* terrain_ = nullptr;

private:
    VskFlightView* flight() const;
    VskAircraft* viewed() const;
    // The grid's longitude spacing over its latitude spacing, of the first
    // terrain holding the point (any terrain when check is false); 1 when
    // none does.
    double spacingRatio(bool check, double lat, double lon) const;
    // Replayed aircraft (only the viewed one when single) shifted by
    // seconds; backwards only those past the shift.
    void shiftReplays(double seconds, bool single);
    void forceTurnpoint();
    void openWindow(int key, int function);
    // The drawing passes of redrawMap.
    void drawOverlays();
    void drawWaypoints();
    void drawTask(VskAircraft const& aircraft, double s_lon, double s_lat);
    void drawAircraft(double s_lon, double s_lat);
    void drawMeasure();
    void drawReadout();
};
