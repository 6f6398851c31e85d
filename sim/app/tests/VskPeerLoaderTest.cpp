// Peer aircraft built off the frame loop: one worker, one pending load per
// player, stale results dropped, results taken one at a time in order.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VskMPAircraft.h"
#include "multiplayer/VskPeerLoader.h"

namespace {

// A build that waits at a gate the test opens, and records what it built.
class GatedBuild {
public:
    VskPeerLoader::Result operator()(VskPeerLoader::Request const& r) {
        std::unique_lock<std::mutex> lock(mutex_);
        started_.push_back(r.player_id * 1000 + static_cast<int>(r.nick.size()));
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_ > 0; });
        --open_;
        VskPeerLoader::Result result;
        if (r.aircraft_id != "broken") {
            result.aircraft = std::make_unique<VskMPAircraft>();
            result.aircraft->nickname_ = r.nick;
        } else {
            result.message = "aircraft initialization failed";
        }
        return result;
    }
    void open(int n = 1) {
        std::lock_guard<std::mutex> hold(mutex_);
        open_ += n;
        changed_.notify_all();
    }
    // Waits (at most 5 s) until n builds have started.
    bool waitStarted(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return started_.size() >= n; });
    }
    std::vector<int> started() {
        std::lock_guard<std::mutex> hold(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int open_ = 0;
    std::vector<int> started_;
};

VskPeerLoader::Request ask(int id, std::string nick, std::string aircraft = "ask21") {
    VskPeerLoader::Request r;
    r.player_id = id;
    r.nick = std::move(nick);
    r.aircraft_id = std::move(aircraft);
    return r;
}

// Takes results until n arrived or 5 s passed.
std::vector<VskPeerLoader::Result> takeAll(VskPeerLoader& loader, std::size_t n) {
    std::vector<VskPeerLoader::Result> out;
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
        VskPeerLoader::Result r;
        if (loader.take(r))
            out.push_back(std::move(r));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return out;
}

TEST(VskPeerLoader, OnePendingLoadPerPlayerTheNewestWins) {
    GatedBuild gate;
    VskPeerLoader loader([&](auto const& r) { return gate(r); });
    loader.request(ask(1, "a"));
    ASSERT_TRUE(gate.waitStarted(1));
    // While player 1 loads, player 2 is announced twice and player 3 once.
    loader.request(ask(2, "bb"));
    loader.request(ask(3, "ccc"));
    loader.request(ask(2, "bbbb"));
    EXPECT_EQ(loader.busy(), 3u);
    gate.open(3);
    auto const results = takeAll(loader, 3);
    ASSERT_EQ(results.size(), 3u);
    // In announcement order, the second load of player 2 with its newest
    // nick, built once.
    EXPECT_EQ(results[0].aircraft->nickname_, "a");
    EXPECT_EQ(results[1].aircraft->nickname_, "bbbb");
    EXPECT_EQ(results[2].aircraft->nickname_, "ccc");
    EXPECT_EQ(gate.started(), (std::vector<int>{1001, 2004, 3003}));
    VskPeerLoader::Result none;
    EXPECT_FALSE(loader.take(none));
}

TEST(VskPeerLoader, APlayerWhoLeavesIsNeverAdded) {
    GatedBuild gate;
    VskPeerLoader loader([&](auto const& r) { return gate(r); });
    loader.request(ask(4, "gone"));
    loader.request(ask(5, "waiting"));
    ASSERT_TRUE(gate.waitStarted(1));
    // 4 leaves while its aircraft is built, 5 before its load starts.
    loader.cancel(4);
    loader.cancel(5);
    loader.request(ask(6, "stays"));
    gate.open(2);
    auto const results = takeAll(loader, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].player_id, 6);
    EXPECT_EQ(gate.started(), (std::vector<int>{4004, 6005}));
    // A re-announcement during a load builds again; the first result is
    // stale and dropped.
    loader.request(ask(7, "x"));
    ASSERT_TRUE(gate.waitStarted(3));
    loader.request(ask(7, "xy"));
    gate.open(2);
    auto const again = takeAll(loader, 1);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].aircraft->nickname_, "xy");
}

TEST(VskPeerLoader, FailuresComeBackWithTheirMessage) {
    GatedBuild gate;
    gate.open(10);
    VskPeerLoader loader([&](auto const& r) { return gate(r); });
    loader.request(ask(9, "n", "broken"));
    auto const results = takeAll(loader, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].failed());
    EXPECT_EQ(results[0].message, "aircraft initialization failed");
}

TEST(VskPeerLoader, StopsWithLoadsStillWaiting) {
    GatedBuild gate;
    auto loader = std::make_unique<VskPeerLoader>([&](auto const& r) { return gate(r); });
    for (int id = 0; id < 5; ++id) loader->request(ask(id, "p"));
    ASSERT_TRUE(gate.waitStarted(1));
    // Every build may pass now: the loader ends between two of them and
    // destroys what nobody took.
    gate.open(1000);
    loader.reset();
    EXPECT_GE(gate.started().size(), 1u);
}

}  // namespace
