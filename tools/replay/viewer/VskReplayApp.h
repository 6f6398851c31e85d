#pragma once
// The replay viewer's application: the simulator's window, start-up and
// event routing, with the viewer's flight screen and map screen in place
// of the flight module's and the map's. The situation gives the scenery,
// weather and replayed flights; IGC files named on the command line join
// them; its own aircraft is not flown and leaves the flight.

#include <memory>
#include <string>
#include <vector>

#include "VskApplication.h"
#include "VskViewerMapScreen.h"

class VskViewerModule;

class VskReplayApp : public VskApplication {
public:
    VskReplayApp();
    ~VskReplayApp() override;

    // The command line of the simulator plus IGC files (arguments that do
    // not begin with "-").
    bool init(int argc, char** argv) override;
    // Each file replayed from its first fix as the situation's glider type;
    // false when none of them could be loaded.
    bool addReplays(std::vector<std::string> const& files);
    // The situation's own aircraft leaves: nobody flies here.
    void dropPlayerAircraft();

    VskViewerModule* viewer() const;

    std::unique_ptr<VskViewerMapScreen> viewer_map_;
};
