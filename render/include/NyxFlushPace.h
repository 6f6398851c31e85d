#pragma once
// Hands what has been drawn so far to the renderer once a set time has gone
// by since it last did. A software renderer rasterises only what it was
// handed, on threads of its own: a pass issued for milliseconds and flushed
// only at the buffer swap leaves those threads idle meanwhile, and the
// frame takes the issue and the raster one after the other. Called between
// the pieces of a long pass of large draws (terrain and forest tiles), and
// before a drawing that first works long on the processor (ribbons, spray):
// each flush costs the renderer a new start, which many small draws do not
// earn back. It does not flush while the renderer is still busy with what it was
// handed last (a fence, where GL has them). A call costs a clock read.
// Drawing thread only: the time is the thread's.
//
//   for (Tile& t : tiles) { t.draw(); NyxFlushPace::tick(); }

#include <cstddef>

class NyxFlushPace {
public:
    NyxFlushPace() = delete;

    // glFlush when at least interval_ms have gone by since this thread's
    // last flush through here and the renderer has finished that one; true
    // when it flushed.
    static bool tick();
    // The flushes made through tick on this thread so far.
    static std::size_t flushes();

    // 0 or less: tick never flushes.
    static inline double interval_ms = 0.5;
};
