#pragma once
// The progress of the terrain's prefetch on the HUD's loading screen: each
// report draws the screen at full opacity with its bar and shows it.

#include <functional>
#include <utility>

#include "TzxProgressCallback.h"

class VskHUD;

class VskProgressCallback : public TzxProgressCallback {
public:
    // show puts the drawn frame on the window (the buffer swap); may be
    // empty.
    VskProgressCallback(VskHUD& hud, std::function<void()> show) : hud_(hud), show_(std::move(show)) {}

    void update(float progress) override;

private:
    VskHUD& hud_;
    std::function<void()> show_;
};
