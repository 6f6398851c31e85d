/*
 * Checks how keyboard listeners join a shared list on construction and leave it on destruction,
 * and how a key travels along that list. Recorder listeners write to a common log, so one vector
 * shows both who received a key and in what order. The list is reached through static calls and
 * outlives each test, so every test has to destroy its listeners before the next one compares the
 * list. The last two tests change the list while a key is being dispatched, first from inside a
 * handler and then from a second thread.
 */
#include "VskKeyboardListener.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

// Records what it receives in a shared log; consumes the keys it is told to.
class Recorder : public VskKeyboardListener {
public:
    Recorder(std::string name, std::vector<std::string>& log, int consumes = -1)
        : name_(std::move(name)), log_(log), consumes_(consumes) {}
    bool keyPressEvent(int key, int x, int y) override {
        log_.push_back(name_ + " press " + std::to_string(key) + " " + std::to_string(x) + " " + std::to_string(y));
        // The hook runs after the log entry is made, so a press is on record even when the hook
        // then destroys or creates listeners.
        if (on_press) on_press();
        return key == consumes_;
    }
    bool keyReleaseEvent(int key, int, int) override {
        log_.push_back(name_ + " release " + std::to_string(key));
        return key == consumes_;
    }
    std::function<void()> on_press;

private:
    std::string name_;
    std::vector<std::string>& log_;
    int consumes_;
};

}  // namespace

TEST(VskKeyboardListener, ListKeepsRegistrationOrderAndLosesTheDestroyed) {
    std::vector<std::string> log;
    auto a = std::make_unique<Recorder>("a", log);
    auto b = std::make_unique<Recorder>("b", log);
    auto c = std::make_unique<Recorder>("c", log);
    EXPECT_THAT(VskKeyboardListener::getList(), ElementsAre(a.get(), b.get(), c.get()));
    b.reset();
    EXPECT_THAT(VskKeyboardListener::getList(), ElementsAre(a.get(), c.get()));
    // A newcomer goes to the end and does not take the slot b left.
    auto d = std::make_unique<Recorder>("d", log);
    EXPECT_THAT(VskKeyboardListener::getList(), ElementsAre(a.get(), c.get(), d.get()));
    a.reset();
    c.reset();
    d.reset();
    EXPECT_TRUE(VskKeyboardListener::getList().empty());
}

TEST(VskKeyboardListener, FirstListenerThatConsumesEndsTheDispatch) {
    std::vector<std::string> log;
    Recorder a("a", log);
    Recorder b("b", log, 103);
    Recorder c("c", log);
    EXPECT_TRUE(VskKeyboardListener::dispatchKeyPress(103, 4, 5));
    EXPECT_FALSE(VskKeyboardListener::dispatchKeyPress(97, 0, 0));
    EXPECT_TRUE(VskKeyboardListener::dispatchKeyRelease(103, 0, 0));
    // Key 103 stops at b, so c has no entry for it, while 97 is consumed by nobody and reaches all
    // three. The release of 103 stops at b as well.
    EXPECT_THAT(log, ElementsAre("a press 103 4 5", "b press 103 4 5", "a press 97 0 0", "b press 97 0 0",
                                 "c press 97 0 0", "a release 103", "b release 103"));
}

TEST(VskKeyboardListener, ListenerDestroyedDuringADispatchReceivesNothingMore) {
    std::vector<std::string> log;
    Recorder a("a", log);
    auto b = std::make_unique<Recorder>("b", log);
    std::unique_ptr<Recorder> late;
    // a's handler removes b and adds a listener of its own.
    a.on_press = [&] {
        b.reset();
        // The guard matters on the second press, where a new Recorder would replace the one that
        // is meant to receive key 2.
        if (!late) late = std::make_unique<Recorder>("late", log);
    };
    EXPECT_FALSE(VskKeyboardListener::dispatchKeyPress(1, 0, 0));
    EXPECT_FALSE(VskKeyboardListener::dispatchKeyPress(2, 0, 0));
    // Key 1 skips both b, gone before its turn, and late, which joined after the dispatch began.
    // Key 2 then reaches late as an ordinary member.
    EXPECT_THAT(log, ElementsAre("a press 1 0 0", "a press 2 0 0", "late press 2 0 0"));
}

TEST(VskKeyboardListener, ListenersJoinOnAnotherThreadDuringDispatch) {
    std::vector<std::string> log;
    Recorder main_listener("main", log);
    std::vector<std::unique_ptr<VskKeyboardListener>> joined;
    std::atomic<bool> stop{false};
    // Bounded: the list grows (and its storage moves) while keys go out.
    std::thread joiner([&] {
        for (int i = 0; i < 4000 && !stop; ++i) joined.push_back(std::make_unique<VskKeyboardListener>());
    });
    int consumed = 0;
    for (int i = 0; i < 2000; ++i) consumed += VskKeyboardListener::dispatchKeyPress(i, 0, 0) ? 1 : 0;
    // The flag cuts the remaining registrations short. The join must come before joined is read,
    // because nothing else guards that vector.
    stop = true;
    joiner.join();
    EXPECT_EQ(consumed, 0);
    // Only main_listener writes to the log, and it does so on the dispatching thread, so one entry
    // per key means none was lost or doubled.
    ASSERT_EQ(log.size(), 2000u);
    EXPECT_EQ(log.back(), "main press 1999 0 0");
    EXPECT_EQ(VskKeyboardListener::getList().size(), joined.size() + 1);
    // Destroyed on their own thread once no key is in flight.
    joined.clear();
    EXPECT_THAT(VskKeyboardListener::getList(), ElementsAre(&main_listener));
}
