// Seeded random byte streams in random pieces, with line feeds rare or
// frequent and lines short or far too long: the queue always holds what a
// plain reading of the whole stream says, within its bounds.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "VskRemoteControl.h"

namespace {

// Every complete line of the stream that fits, the first max_queued of them
// until the reader takes some.
std::vector<std::string> expectedLines(std::string const& stream) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t feed; (feed = stream.find('\n', start)) != std::string::npos; start = feed + 1) {
        std::size_t const length = feed + 1 - start;
        if (length <= VskRemoteControl::max_line) lines.push_back(stream.substr(start, length));
    }
    return lines;
}

TEST(VskRemoteLinesFuzz, QueueMatchesAPlainSplitOfTheStream) {
    std::mt19937 rng(20261218);
    for (int run = 0; run < 300; ++run) {
        SCOPED_TRACE(run);
        // One in 2 to one in 6000 bytes is a line feed.
        std::uniform_int_distribution<int> feed_odds(2, 6000);
        int const odds = feed_odds(rng);
        std::size_t const size = std::uniform_int_distribution<std::size_t>(0, 40000)(rng);
        std::string stream(size, '\0');
        for (auto& c : stream)
            c = std::uniform_int_distribution<int>(0, odds)(rng) == 0 ? '\n'
                                                                     : static_cast<char>(rng() & 0xff);

        VskRemoteControl rc;
        std::vector<std::string> got, taken;
        for (std::size_t pos = 0; pos < stream.size();) {
            std::size_t const piece =
                std::min(stream.size() - pos, std::uniform_int_distribution<std::size_t>(1, 9000)(rng));
            rc.receiveBytes(stream.data() + pos, piece);
            pos += piece;
            ASSERT_LE(rc.pendingLines(), static_cast<int>(VskRemoteControl::max_queued));
            // The frame takes its share now and then, so the bound is met
            // only by the fastest floods.
            if (rng() % 3 == 0) {
                rc.takeLines(taken, 64);
                got.insert(got.end(), taken.begin(), taken.end());
            }
        }
        while (rc.takeLines(taken, 64) > 0) got.insert(got.end(), taken.begin(), taken.end());

        for (auto const& line : got) {
            ASSERT_FALSE(line.empty());
            ASSERT_EQ(line.back(), '\n');
            ASSERT_LE(line.size(), VskRemoteControl::max_line);
        }
        // Nothing invented, nothing reordered: what arrived is the expected
        // sequence with some lines left out only where the queue was full.
        auto const expected = expectedLines(stream);
        std::size_t e = 0;
        for (auto const& line : got) {
            while (e < expected.size() && expected[e] != line) ++e;
            ASSERT_LT(e, expected.size()) << "a line that is not in the stream";
            ++e;
        }
        if (expected.size() <= VskRemoteControl::max_queued) {
            EXPECT_EQ(got, expected);
        }
    }
}

}  // namespace
