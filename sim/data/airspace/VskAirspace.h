#pragma once
// The airspace of a scenery, read from OpenAir text files: which airspace is
// at a position, and drawing on a two-dimensional map. Built and used on one
// thread.

#include <string>
#include <vector>

#include "KbxObject.h"
#include "KbxRef.h"
#include "VskAltitudeRef.h"
#include "VskColor4f.h"
#include "airspace/VskAirspaceItem.h"

class VskAirspaceCanvas;

class VskAirspace : public KbxObject {
public:
    // How the airspaces of one category are drawn.
    struct ClassStyle {
        VskColor4f line_color_;
        VskColor4f fill_color_;
        int line_width_ = 1;  // pixels
        bool filled_ = false;
        bool visible_ = true;
    };

    // Category codes 0 ("other") to 13.
    static constexpr int num_categories = 14;

    VskAirspace();
    ~VskAirspace() override;

    // Reads one OpenAir file and appends its airspaces. Malformed records and
    // over-long lines are logged and skipped. False only when the file cannot
    // be opened.
    bool loadOpenAir(std::string const& path);

    // The containing airspace of the highest category (the first read among
    // equals). item is untouched when the result is false.
    bool isInside(double lat, double lon, VskAirspaceItem*& item) const;
    // The first airspace, in reading order, that contains the point between
    // its floor and ceiling. item is untouched when the result is false.
    bool isInside(double lat, double lon, double alt, double ground_elev, VskAirspaceItem*& item) const;

    // Draws every airspace whose category is visible, in reading order.
    void redraw2D(VskAirspaceCanvas& canvas) const;

    // Style of a category; codes outside 0..13 get the style of 0.
    ClassStyle const& style(int category) const;
    // The built-in style of a category (the same fallback).
    static ClassStyle const& defaultStyle(int category);
    // Category code of an OpenAir class text (exact, case-sensitive): "A" 1,
    // "B" 2, "C" 3, "D" 4, "E" 5, "G" 6, "P" 7, "Q" 8, "R" 9, "W" 10, "CTR" 11,
    // "TIA" 12, "TIZ" 13, anything else 0.
    static int categoryCode(std::string const& class_text);

    ClassStyle styles_[num_categories];
    std::vector<KbxRef<VskAirspaceItem>> items_;

    // Reader state, carried from one file to the next: the circle centre of
    // the last "V X=" record, and the pen of the last "SP"/"SB" record (reset
    // at each "AC"; a negative red or width means "not set").
    double center_lat_ = 0.0;
    double center_lon_ = 0.0;
    VskColor4f pen_color_{-1.0f, -1.0f, -1.0f, 1.0f};
    int pen_width_ = -1;
};

// An OpenAir altitude: "FL95" gives 9500 (feet) above sea level; otherwise the
// number at the start of the text in whatever unit it is written (no unit is
// converted), above ground when the text holds "agl" in any letter case, else
// above sea level. False, with value 0, when no number was read (GND, SFC,
// UNL).
bool parseAltitude(std::string const& text, float& value, Vsk::AltitudeRef& ref);
