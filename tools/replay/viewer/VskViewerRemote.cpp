// The viewer's remote-control words: the controls of the viewed aircraft,
// views, display and windows as the flight knows them, and the viewer's
// own: the replay time, the playback controls, ribbons without a server.

#include <sstream>

#include "NyxGroup.h"
#include "VskReplayTime.h"
#include "VskViewerModule.h"

void VskViewerModule::parseRemoteControl(std::string const& line) {
    std::istringstream in(line);
    std::string key;
    if (!(in >> key)) return;
    if (remoteControlWord(key, in, curr_aircraft_) || remoteViewWord(key, in)) return;
    float f = 0.0f;
    int n = 0;
    if (key == "TRK") {
        if (remoteNumber(in, key, n) && track_group_) track_group_->hidden_ = n == 0;
    } else if (key == "OFS") {
        if (remoteNumber(in, key, f)) VskReplayTime::shift(*this, f);
    } else if (key == "PLB") {
        if (!remoteNumber(in, key, n) || !playback_controls_) return;
        if (n != 0 && !playback_controls_->isVisible()) {
            playback_controls_->show();
            windows_.add(playback_controls_.get());
        } else if (n == 0 && playback_controls_->isVisible()) {
            playback_controls_->hide();
        }
    }
}
