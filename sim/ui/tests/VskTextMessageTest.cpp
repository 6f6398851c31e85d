// The message queue's order and ageing, without fonts (nothing is drawn).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KbxRef.h"
#include "hud/VskTextMessage.h"

namespace {

// Front to back, so index 0 is the message on show.
std::vector<std::string> texts(VskTextMessageQueue const& q) {
    std::vector<std::string> out;
    for (auto const& m : q.messages()) out.push_back(m->text_);
    return out;
}

// A message the queue alone holds.
void add(VskTextMessageQueue& q, char const* text, int level, double seconds) {
    q.addMessage(new VskTextMessage(text, level, seconds, nullptr));
}

// The time in milliseconds is cut, not rounded: 0.0167 s is 16.7 ms and gives 16. Negative times
// end at 0 and times past 32 bits at 4294967295; the last case, 4294967295.5 ms, lies half a
// millisecond above that limit.
TEST(VskTextMessageTest, LifetimeIsWholeMillisecondsClamped) {
    struct Case {
        double seconds;
        std::uint32_t ms;
    } const cases[] = {{0.0, 0u},         {1.0, 1000u},          {0.0167, 16u},
                       {-2.0, 0u},        {5e9, 4294967295u},    {4294967.2955, 4294967295u}};
    for (auto const& c : cases) {
        VskTextMessage m("x", 0, c.seconds, nullptr);
        EXPECT_EQ(m.lifetime_, c.ms) << c.seconds;
    }
    VskTextMessage empty;
    EXPECT_EQ(empty.text_, "");
    EXPECT_EQ(empty.lifetime_, 0u);
    EXPECT_EQ(empty.bg_color_.b, 1.0f);
    EXPECT_EQ(empty.bg_color_.a, 0.5f);
}

TEST(VskTextMessageTest, SetTextfCutsLongTextAndTakesOutsideTextAsArgument) {
    VskTextMessage m;
    // Only the format string is interpreted; percent signs inside the argument must come out as
    // they went in.
    m.setTextf("%s joined", "100%s %n");
    EXPECT_EQ(m.text_, "100%s %n joined");
    std::string const longer(400, 'a');
    m.setTextf("%s", longer.c_str());
    EXPECT_EQ(m.text_, std::string(255, 'a'));
}

TEST(VskTextMessageTest, OneSecondMessageGoesAfterMoreThan1000Ms) {
    VskTextMessageQueue q;
    add(q, "one", 0, 1.0);
    // 16 ms are credited for each 16.7 ms frame; 62 frames make 992 ms.
    for (int i = 0; i < 62; ++i) q.update(0.0167);
    EXPECT_EQ(q.front()->elapsed_, 992u);
    // 992 + 8 makes exactly 1000, which is not yet past the lifetime; one further millisecond
    // removes the message.
    q.update(0.008);
    EXPECT_EQ(q.front()->elapsed_, 1000u);
    ASSERT_FALSE(q.empty()) << "gone at exactly 1000 ms";
    q.update(0.001);
    EXPECT_TRUE(q.empty());
}

TEST(VskTextMessageTest, PromptWithoutLifetimeStaysAndNegativeStepsAddNothing) {
    VskTextMessageQueue q;
    add(q, "Really quit? [Y/N]", 10, 0.0);
    q.update(-1.0);
    EXPECT_EQ(q.front()->elapsed_, 0u);
    // Each step is 1e9 ms, so the fifth would pass the 32-bit limit. The count holds at the
    // maximum instead of wrapping, and a lifetime of 0 means no expiry however far it gets.
    for (int i = 0; i < 100; ++i) q.update(1e6);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q.front()->elapsed_, 4294967295u);
}

TEST(VskTextMessageTest, SameLevelShowsNewestFirstAndOnlyTheFrontAges) {
    VskTextMessageQueue q;
    add(q, "first", 0, 1.0);
    add(q, "second", 0, 1.0);
    add(q, "third", 0, 1.0);
    EXPECT_EQ(texts(q), (std::vector<std::string>{"third", "second", "first"}));

    std::vector<std::string> shown;
    // At 10 ms a frame each message needs 101 frames to pass 1000 ms, 303 for all three. The cap
    // of 400 ends the loop should the queue never empty.
    for (int frame = 0; frame < 400 && !q.empty(); ++frame) {
        if (shown.empty() || shown.back() != q.front()->text_) shown.push_back(q.front()->text_);
        q.update(0.01);
        for (auto it = std::next(q.messages().begin()); it != q.messages().end(); ++it)
            EXPECT_EQ((*it)->elapsed_, 0u) << (*it)->text_ << " aged behind the front";
    }
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(shown, (std::vector<std::string>{"third", "second", "first"}));
}

TEST(VskTextMessageTest, LevelsOrderTheQueueAndClearKeepsHigherLevels) {
    VskTextMessageQueue q;
    add(q, "quit?", 10, 0.0);
    add(q, "notice", 0, 2.0);
    add(q, "Press Space Bar to start", 1, 3.0);
    add(q, "later notice", 0, 2.0);
    add(q, "pause", 10, 0.0);
    // Higher levels stand in front whatever the order of adding; within a level the newest leads,
    // so "pause" comes before "quit?".
    EXPECT_EQ(texts(q), (std::vector<std::string>{"pause", "quit?", "Press Space Bar to start", "later notice", "notice"}));

    // The given level is included and the number of removed messages comes back: the two notices
    // here, then the three left at levels 1 and 10.
    EXPECT_EQ(q.clearMessages(0), 2);
    EXPECT_EQ(texts(q), (std::vector<std::string>{"pause", "quit?", "Press Space Bar to start"}));
    EXPECT_EQ(q.clearMessages(10), 3);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.clearMessages(10), 0);

    add(q, "low", -5, 1.0);
    add(q, "lower", -7, 1.0);
    // Added last, yet it has to go into the middle: -6 lies between -5 and -7.
    add(q, "between", -6, 1.0);
    EXPECT_EQ(texts(q), (std::vector<std::string>{"low", "between", "lower"}));
}

TEST(VskTextMessageTest, RemoveTakesTheVeryObjectAndCallerKeepsItAlive) {
    VskTextMessageQueue q;
    KbxRef<VskTextMessage> const prompt = new VskTextMessage("Paused", 10, 0.0, nullptr);
    // Same text and level as prompt but another object: removal goes by pointer, not by content.
    KbxRef<VskTextMessage> const twin = new VskTextMessage("Paused", 10, 0.0, nullptr);
    q.addMessage(prompt.get());
    EXPECT_FALSE(q.removeMessage(twin.get()));
    EXPECT_FALSE(q.removeMessage(nullptr));
    EXPECT_EQ(q.size(), 1u);
    EXPECT_TRUE(q.removeMessage(prompt.get()));
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(prompt->text_, "Paused");
    // Queued again after removal, as the pause key does.
    q.addMessage(prompt.get());
    EXPECT_EQ(q.front(), prompt.get());
}

}  // namespace
