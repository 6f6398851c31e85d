// Out-of-line destructors: the interfaces' virtual tables live here.

#include "hooks/VskFlightLogHook.h"
#include "hooks/VskGeoNodeHook.h"
#include "hooks/VskLabelHook.h"
#include "hooks/VskPanelHook.h"
#include "hooks/VskPilot.h"
#include "hooks/VskRibbonHook.h"
#include "hooks/VskSoundHook.h"
#include "hooks/VskVisualHook.h"

// Gives eight hook interfaces their virtual destructors, so that deleting an implementation
// through a pointer to its interface runs its own cleanup; each needs exactly one definition in
// the program to link.
VskPilot::~VskPilot() = default;
VskVisualHook::~VskVisualHook() = default;
VskSoundHook::~VskSoundHook() = default;
VskLabelHook::~VskLabelHook() = default;
VskRibbonHook::~VskRibbonHook() = default;
VskPanelHook::~VskPanelHook() = default;
VskGeoNodeHook::~VskGeoNodeHook() = default;
VskFlightLogHook::~VskFlightLogHook() = default;
