// Damaged answers of the web directory: long lines, no line ends, many
// '=', huge numbers and random bytes, in random pieces. The reader gives
// no id or a valid one, and never crashes.

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "VskWebReply.h"

namespace {

std::string randomAnswer(std::mt19937& rng) {
    static char const* const pieces[] = {
        "HTTP/1.0 200 OK", "\r\n", "\n", "\r", "ID=", "ID", "=", "==", "17", "-", "+", " ", "\t",
        "99999999999999999999", "2147483647", "2147483648", "id=", "Content-Length: 5", "\0", "\xff\xfe", "\nID=17\r\n", "\nID=5",
    };
    std::uniform_int_distribution<int> kind(0, 9), pick(0, sizeof pieces / sizeof *pieces - 1);
    std::uniform_int_distribution<int> byte(0, 255), count(0, 60);
    std::string s;
    int const parts = count(rng);
    for (int i = 0; i < parts; ++i) {
        int const k = kind(rng);
        if (k < 6) {
            s += pieces[pick(rng)];
        } else if (k < 8) {
            s += static_cast<char>(byte(rng));
        } else if (k == 8) {
            // A long run of one character, past the line bound now and then.
            std::uniform_int_distribution<int> len(1, static_cast<int>(VskWebReply::max_line) + 200);
            s += std::string(static_cast<std::size_t>(len(rng)), "=9x\r"[byte(rng) % 4]);
        } else {
            s += "\r\n\r\n";
        }
    }
    return s;
}

TEST(VskWebReplyFuzz, DamagedAnswersGiveNoIdOrAValidOne) {
    std::mt19937 rng(20261218);
    int ids = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string const answer = randomAnswer(rng);
        VskWebReply r;
        // In random pieces, as they may arrive.
        std::size_t at = 0;
        std::uniform_int_distribution<std::size_t> piece(1, 64);
        while (at < answer.size()) {
            std::size_t const n = std::min(piece(rng), answer.size() - at);
            if (!r.feed(answer.data() + at, n)) break;
            at += n;
        }
        r.finish();
        if (r.hasId()) {
            ++ids;
            ASSERT_GE(r.id(), 0) << round;
            // The id is that of one of the body lines.
            int id = -1;
            bool found = false;
            for (auto const& line : r.bodyLines()) found |= VskWebReply::parseIdLine(line, id) && id == r.id();
            ASSERT_TRUE(found) << round;
        }
    }
    // The run reaches the id lines it is meant to try.
    EXPECT_GT(ids, 1000) << ids;
}

}  // namespace
