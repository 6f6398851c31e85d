// Pointer events of the window reaching the flight's widget windows: the
// front one first, y measured from the bottom edge.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KbxRef.h"
#include "flight/VskFlightModule.h"
#include "controls/VskPushButton.h"
#include "widgets/VskWindow.h"

namespace {

class Recorder : public VskPushButton {
public:
    Recorder(VskWindow* w, std::string name, std::vector<std::string>* log)
        : VskPushButton(w, 0.5f * w->width_, 0.5f * w->height_, w->width_, w->height_, nullptr, false),
          name_(std::move(name)),
          log_(log) {}
    void clicked(float x, float y, int) override { log_->push_back(name_ + " " + std::to_string(int(x)) + "," + std::to_string(int(y))); }
    void released(float, float, int) override { log_->push_back(name_ + " up"); }
    std::string name_;
    std::vector<std::string>* log_;
};

TEST(VskFlightPointer, FrontWindowFirstWithYFromTheBottom) {
    VskFlightModule flight(nullptr);
    flight.resizeEvent(1024, 768);
    std::vector<std::string> log;
    KbxRef<VskWindow> front = new VskWindow(300, 600, 200, 100, "Front", 2);
    KbxRef<VskWindow> back = new VskWindow(350, 620, 200, 100, "Back", 2);
    new Recorder(front.get(), "front", &log);
    new Recorder(back.get(), "back", &log);
    front->show();
    back->show();
    flight.windows_.add(front.get());
    flight.windows_.add(back.get());

    flight.mouseMoveEvent(340, 768 - 610);
    flight.mouseClickEvent(340, 768 - 610, 1);
    flight.mouseReleaseEvent(340, 768 - 610, 1);
    flight.mouseMoveEvent(440, 768 - 660);  // the back window alone
    flight.mouseClickEvent(440, 768 - 660, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"front 340,610", "front up", "back 440,660"}));

    // A new height moves the same window position.
    log.clear();
    flight.resizeEvent(1024, 700);
    flight.mouseMoveEvent(340, 700 - 610);
    flight.mouseClickEvent(340, 700 - 610, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"front 340,610"}));
}

}  // namespace
