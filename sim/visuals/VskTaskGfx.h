#pragma once
// The competition task in the 3-D view: over each task point a translucent
// column standing on its observation zone (a cylinder for cylinder and
// sector zones, a vertical wall across the zone direction for line zones)
// and, high above it, a label ("Start", "TP 1", ..., "Finish") in a rounded
// box that always faces the viewer at a constant pixel size.
//
// Each task point is a placed node (local north-east-down axes at sea level
// under the point) holding its zone geometry and, under a transform 3300 m
// (the first point) or 3500 m up, its label. setTask rebuilds everything.
//
//   KbxRef<VskTaskGfx> task = new VskTaskGfx(&scene);
//   task->label_background_ = NyxColor4f(0.2f, 0.2f, 0.2f, 0.8f);
//   task->setTask(&aircraft.task_);

#include <string>
#include <vector>

#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxFont.h"
#include "NyxGroup.h"
#include "NyxIndexRender.h"
#include "NyxRenderNode.h"

class NyxVertexArrayGroup;
class VskTask;
class VskTaskPoint;

class VskTaskGfx : public NyxGroup {
public:
    class Label : public NyxRenderNode {
    public:
        Label(NyxScene* scene, std::string text, NyxFont* font, NyxColor4f const& background);

        // A sphere about the text's pixel size in the label's own units:
        // enough for the culling to drop labels off screen.
        void recalcBSphere() override;
        // The box and the text centred on where the label's origin projects.
        void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;
        // The text's box in whole pixels; 0 x 0 without a loaded font.
        void textSize(int& width, int& height) const;

        std::string text_;
        KbxRef<NyxFont> font_;
        NyxColor4f background_;
    };

    // A cylinder zone's mesh that draws every 4-degree step of its rings
    // only where it shows: far away it draws every k-th vertex, as long as
    // the coarser outline stays within a quarter of a pixel of the round
    // one. Hundreds of slivers a pixel wide cost the rasteriser far more
    // than the few pixels they cover.
    class Column : public NyxIndexRender {
    public:
        Column(NyxScene* scene, double radius, double height);

        void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;
        // The step through the rings (1 all 90 vertices, up to 15) for
        // the view.
        int step(NyxCamera const& camera, AmxTransform3f const& modelview) const;

        double radius_, height_;
        // Per coarser step, the wall strip and the lid fan.
        struct Level {
            int step;
            KbxRef<NyxIndexArray> wall, lid;
        };
        std::vector<Level> levels_;
    };

    explicit VskTaskGfx(NyxScene* scene);

    // Drops every marker, then builds one per task point of the task (none
    // for null or an empty task). Labels use <data>/fonts/arial.ttf.
    void setTask(VskTask const* task);
    // The zone of the point as a mesh of the given height in metres, in the
    // point's north-east-down axes (negative z up) from sea level.
    static KbxRef<NyxVertexArrayGroup> createTPGfx(NyxScene* scene, VskTaskPoint const& point, double height);
    // Height of the column of task point i: the start's altitude limit for
    // the start and any point at its place, when that limit is below
    // 5000 m; else 3000 m.
    static double columnHeight(VskTask const& task, int i);
    // "Start", "TP <i>" or "Finish" for point i of n.
    static std::string labelText(int i, int n);

    // The labels' box colour (the option label_bg_color), for markers built
    // after it is set.
    NyxColor4f label_background_{0.2f, 0.2f, 0.2f, 0.8f};
};
