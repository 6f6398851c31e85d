#pragma once
// Base of the aircraft that replay a recorded track instead of being flown:
// a time-ordered list of position fixes, a playback clock and the search and
// interpolation on that list. Turning flight recorded every few seconds is
// replayed along circular arcs rather than polygons.

#include <vector>

#include "AmxVector.h"
#include "VskAircraft.h"
#include "hooks/VskRemoteMotion.h"

class VskPlaybackAircraft : public VskAircraft, public VskRemoteMotion {
public:
    struct PosFix {
        float time_ = 0.0f;  // s, the owner's time base (seconds of the day)
        float latitude_ = 0.0f;
        float longitude_ = 0.0f;
        float altitude_ = 0.0f;  // m
    };

    VskPlaybackAircraft();
    ~VskPlaybackAircraft() override;

    VskRemoteMotion const* asRemoteMotion() const override { return this; }

    // Time of the first / last fix; 0 without fixes.
    double getMinTime() const;
    double getMaxTime() const;

    // Index i of the fix interval [t_i, t_i+1) that holds t, searched from
    // start: 0 before the first fix, never beyond n - 2 (so i + 1 is a fix
    // whenever there are two); -1 without fixes.
    int findPosIndex(double t, int start) const;
    void findCurrPosFix() { pos_index_ = findPosIndex(curr_time_, pos_index_); }
    // The fix at the current index; false (fix untouched) when the index is
    // 0 or below or past the list.
    bool getCurrPosFix(PosFix& fix);

    // Appends a fix and extends the track (densified along the circle path
    // when samples_per_fix_ is 2 or more: the track then lags one fix). A fix
    // that cannot be a place on the globe is dropped and counted; false then.
    // Whatever samples_per_fix_ and the gaps say, a fix adds at most
    // max_samples_per_fix samples, and a gap longer than max_filled_gap gets
    // none between its ends: a replay costs in proportion to its fixes.
    bool addPosFix(PosFix const& fix);

    // Thermalling recorded every few seconds is drawn round with this many;
    // a file whose first two fixes lie far apart asks for far more.
    static constexpr int max_samples_per_fix = 16;
    // Longer than a circle: arcs across such a gap (a logger that lost its
    // fix) would show a turn that was never flown; a straight line it is.
    static constexpr double max_filled_gap = 120.0;  // s

    // Position at t on the blend of the circles through f0 f1 f2 and f1 f2
    // f3, between f1 and f2: geo gets latitude, longitude (degrees) and
    // altitude, ecef the earth-centred point. False when f1 and f2 share
    // their time or t lies outside them.
    static bool circleInterpolatePos(double t, PosFix const& f0, PosFix const& f1, PosFix const& f2,
                                     PosFix const& f3, AmxVector3d& geo, AmxVector3d& ecef);
    // The same on the fixes around t; false unless a fix lies before and
    // after the interval of t.
    bool circleInterpolatePos(double t, AmxVector3d& geo, AmxVector3d& ecef) const;

    // Index of the fix where a towed take-off was released: the first fix,
    // once the track has gone faster than 70 km/h, that lies drop metres
    // below the highest altitude since; 0 when there is none.
    int findTowRelease(double drop) const;

    // Earth-centred position of a place (degrees, m) and back.
    static AmxVector3d toEcef(double lat, double lon, double alt);
    static AmxVector3d toGeo(AmxVector3d const& ecef);

    std::vector<PosFix> pos_fixes_;
    double curr_time_ = 0.0;  // the playback clock, in the fixes' time base
    int pos_index_ = 0;
    // Track samples per fix interval when densified; the aircraft's own
    // fix_interval_ is the spacing of its flown track.
    int samples_per_fix_ = 0;
    int dropped_fixes_ = 0;
};
