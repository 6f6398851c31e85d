// The directory's answer to a status post: where the header ends, which
// body line is an id, and the bounds on lines and answers.

#include <string>

#include <gtest/gtest.h>

#include "VskWebReply.h"

namespace {

// Feeds made-up answers to VskWebReply and checks which id comes out. This header is complete, so
// whatever a case appends to it is body. idOf() hands over an answer in one piece, while the later
// tests drive the reader themselves to check single-byte feeding, the stored body lines and the
// refusal of an oversized answer.
constexpr char head[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

// The id read from the whole answer, or -1.
int idOf(std::string const& answer) {
    VskWebReply r;
    r.feed(answer.data(), answer.size());
    // Without finish() a last line that has no line end would not count, as in the case ending in
    // "ID=5".
    r.finish();
    // A negative number is refused as an id, so -1 is free to mean none.
    return r.hasId() ? r.id() : -1;
}

TEST(VskWebReply, IdLinesOfTheBody) {
    struct Case {
        char const* what;
        std::string answer;
        int id;
    } const cases[] = {
        {"line end CR LF", std::string(head) + "ID=17\r\n", 17},
        {"line end LF", "HTTP/1.0 200 OK\n\nID=5\n", 5},
        {"no line end before the close", std::string(head) + "ID=5", 5},
        {"other lines around it", std::string(head) + "OK\r\nID=8\r\nbye\r\n", 8},
        {"the last of two", std::string(head) + "ID=1\r\nID=2\r\n", 2},
        {"blank after the number", std::string(head) + "ID=12 \t\r\n", 12},
        {"blank before it", std::string(head) + "ID= 12\r\n", 12},
        {"the largest int", std::string(head) + "ID=2147483647\r\n", 2147483647},
        {"in the header", "HTTP/1.0 200 OK\r\nID=9\r\n\r\nnothing\r\n", -1},
        {"no header end", "HTTP/1.0 200 OK\r\nID=9\r\n", -1},
        {"lower case key", std::string(head) + "id=4\r\n", -1},
        {"key with a blank", std::string(head) + " ID=4\r\n", -1},
        {"two '='", std::string(head) + "ID=4=5\r\n", -1},
        {"'=' twice at once", std::string(head) + "ID==4\r\n", -1},
        {"no number", std::string(head) + "ID=\r\n", -1},
        {"letters", std::string(head) + "ID=abc\r\n", -1},
        {"trailing letters", std::string(head) + "ID=4x\r\n", -1},
        {"negative", std::string(head) + "ID=-3\r\n", -1},
        {"beyond an int", std::string(head) + "ID=2147483648\r\n", -1},
        {"huge", std::string(head) + "ID=" + std::string(300, '9') + "\r\n", -1},
        {"empty answer", "", -1},
    };
    for (auto const& c : cases) EXPECT_EQ(idOf(c.answer), c.id) << c.what;
}

TEST(VskWebReply, BytesOneAtATimeReadAsAWhole) {
    std::string const answer = std::string(head) + "hello\r\nID=42\r\n";
    VskWebReply r;
    // Line ends and the blank line after the header are split across calls here, so the reader has
    // to carry its state from one feed to the next.
    for (char c : answer) {
        EXPECT_TRUE(r.feed(&c, 1));
    }
    r.finish();
    ASSERT_TRUE(r.hasId());
    EXPECT_EQ(r.id(), 42);
    EXPECT_EQ(r.bodyLines(), (std::vector<std::string>{"hello", "ID=42"}));
}

TEST(VskWebReply, LongLinesAreSkippedAndLongAnswersCut) {
    // A line past the bound is dropped whole, the next one read.
    std::string const long_line(VskWebReply::max_line + 10, 'x');
    // No line end stands between long_line and ID=7, so both are one line and only ID=8 counts.
    EXPECT_EQ(idOf(std::string(head) + long_line + "ID=7\r\nID=8\r\n"), 8);
    // The start of an overlong line is not taken for an id either.
    EXPECT_EQ(idOf(std::string(head) + "ID=7" + long_line + "\r\n"), -1);
    // A header line past the bound does not end the header.
    EXPECT_EQ(idOf("HTTP/1.0 200 OK\r\n" + long_line + "\r\n\r\nID=3\r\n"), 3);

    VskWebReply r;
    std::string const answer = std::string(head) + "ID=6\r\n";
    EXPECT_TRUE(r.feed(answer.data(), answer.size()));
    std::string const more(VskWebReply::max_reply, 'y');
    // These bytes come on top of those already fed, so the total passes max_reply.
    EXPECT_FALSE(r.feed(more.data(), more.size()));
    // The id line was complete before the cut, so its id stays and needs no finish().
    EXPECT_EQ(r.id(), 6);
}

}  // namespace
