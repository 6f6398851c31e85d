#pragma once
// Told how far a long terrain load has come: 0 at the start, 1 when the load
// has filled its memory budget. The simulator shows it on its loading screen.

class TzxProgressCallback {
public:
    virtual ~TzxProgressCallback() = default;
    virtual void update(float progress) = 0;
};
