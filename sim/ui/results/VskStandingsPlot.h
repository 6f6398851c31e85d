#pragma once
// "Task Progress": every competitor with a task as a point over a side view
// of the viewed aircraft's task, task distance along, altitude up, with the
// turnpoints, the leg lengths and a line every 1000 m. Nothing is drawn
// beyond the window while the viewed aircraft has no task.

#include "widgets/VskWindow.h"

class VskAircraft;
class VskFlightView;
class VskTask;

class VskStandingsPlot : public VskWindow {
public:
    VskStandingsPlot(float x, float y, float w, float h, VskFlightView* flight);

    // Screen x of a task distance and y of an altitude (m).
    float distToPixels(float d) const;
    float altToPixels(float a) const;
    // The foreground colour, its alpha times the fade and f.
    void applyGridColor(float f) const;
    // The axes for the highest aircraft (m) and the task's length (m): the
    // altitude axis is kept while the top stays within 50 m of it.
    void updateAxes(double highest, double task_length);
    // False without a viewed aircraft with a task.
    bool redrawEvent() override;

    VskFlightView* flight_;
    float dist_min_ = 0, alt_min_ = 0, dist_max_ = 0, alt_max_ = 0;

private:
    // Inside a GL_LINES draw: a mast from the ground to each turnpoint's
    // elevation.
    void drawMasts(VskTask const& task);
    void drawTaskLabels(VskTask const& task);
    // A point per competitor with a task, in one draw; their names.
    void drawCompetitors(VskTask const& task);
    void drawNames();
    static bool plotted(VskAircraft const* a);
};
