// Seeded random damage to what a tracking server sends: fix lines, tag lines
// and gzip replies. No crash, no fix from a damaged line, nothing past the
// caps.

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zlib.h>

#include "LogCapture.h"
#include "TrackingTestSupport.h"
#include "VskGzip.h"

using namespace tracktest;

namespace {

// Where the fields of a fix line begin and end.
std::vector<std::pair<std::size_t, std::size_t>> fieldSpans(std::string const& line) {
    // Spans are half-open and leave the commas out; an empty field gives an empty span, and the
    // last span ends at the end of the line. "T1,,47" gives [0,2), [3,3) and [4,6).
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t from = 0;
    for (;;) {
        std::size_t const comma = line.find(',', from);
        spans.push_back({from, comma == std::string::npos ? line.size() : comma});
        if (comma == std::string::npos) return spans;
        from = comma + 1;
    }
}

// Damage that leaves no reading of the line as a fix: a character no number
// or stamp holds put into a field, a comma taken out or added, or the line
// cut short.
std::string breakLine(std::string line, std::mt19937& rng) {
    auto const spans = fieldSpans(line);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    static char const junk[] = "x#?;:@ZG!";
    switch (pick(4)) {
    case 0: {
        auto const [from, to] = spans[pick(spans.size())];
        // There are to - from + 1 places, as the character may also go before or behind the whole
        // field. sizeof junk counts the closing NUL, which must not be picked.
        line.insert(from + pick(to - from + 1), 1, junk[pick(sizeof junk - 1)]);
        break;
    }
    case 1:
        // The last span ends at the end of the line and not at a comma, so it is excluded. "T1,47"
        // becomes "T147", one field fewer.
        line.erase(spans[pick(spans.size() - 1)].second, 1);
        break;
    case 2: {
        // Inside a field, so it splits it in two.
        auto const [from, to] = spans[1 + pick(spans.size() - 1)];
        // Keeps a character on both sides where the field has two or more: for the span [3,17)
        // pick(13) puts the comma at 4 to 16. For a one-character field max() leaves a single
        // place, right behind the character.
        line.insert(from + 1 + pick(std::max<std::size_t>(to - from, 2) - 1), 1, ',');
        break;
    }
    default:
        line.resize(pick(line.size()));
        break;
    }
    return line;
}

// Unlike breakLine(), this may leave a line valid or even unchanged: flipping the lowest bit of
// '1' (0x31) gives '0' (0x30), and an overwrite may pick the byte already there. Callers can only
// check that what comes out is sound.
std::string randomDamage(std::string s, std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    int const edits = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int e = 0; e < edits; ++e) {
        // Erasing can empty the string, and size() - 1 would then wrap. An insert at 0 is still
        // valid, while the other edits are skipped.
        std::size_t const at = s.empty() ? 0 : std::uniform_int_distribution<std::size_t>(0, s.size() - 1)(rng);
        switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0:
            if (!s.empty()) s[at] = static_cast<char>(byte(rng));
            break;
        case 1:
            s.insert(at, 1, static_cast<char>(byte(rng)));
            break;
        case 2:
            if (!s.empty()) s.erase(at, 1);
            break;
        default:
            if (!s.empty()) s[at] = static_cast<char>(s[at] ^ (1 << std::uniform_int_distribution<int>(0, 7)(rng)));
            break;
        }
    }
    return s;
}

struct Client {
    VskVPosClient client;
    RecordingAircraft a{"T1"};
    Client() {
        client.setQueryDate(date);
        client.addAircraft(&a);
    }
};

}  // namespace

TEST(VskTrackingFuzz, DamagedFixLinesGiveNoFix) {
    std::mt19937 rng(vttest::fuzzSeed(8201));
    std::vector<Fix> const track = knownTrack(6 * 3600, 500);
    vttest::StderrCapture err;
    Client c;
    int const rounds = vttest::fuzzRounds(20000);
    for (int i = 0; i < rounds; ++i) {
        std::string const good = fixLine("T1", track[static_cast<std::size_t>(i) % track.size()]);
        std::string const bad = breakLine(good, rng);
        c.client.parseFixLine(bad);
        // The recorder is never cleared, so checking in every round names the first line that gave
        // a fix.
        ASSERT_TRUE(c.a.fixes().empty()) << "round " << i << ": " << bad;
    }
    // The same lines undamaged all count.
    for (Fix const& f : track) c.client.parseFixLine(fixLine("T1", f) + "\r\n");
    // Rules out a parser that refuses everything, or one that the damaged lines left unable to
    // read good ones.
    EXPECT_EQ(c.a.fixes(), track);
}

TEST(VskTrackingFuzz, RandomlyDamagedLinesGiveOnlySoundFixes) {
    std::mt19937 rng(vttest::fuzzSeed(8202));
    std::vector<Fix> const track = knownTrack(6 * 3600, 500);
    vttest::StderrCapture err;
    Client c;
    int const rounds = vttest::fuzzRounds(20000);
    for (int i = 0; i < rounds; ++i) {
        std::string line = fixLine("T1", track[static_cast<std::size_t>(i) % track.size()]);
        // Every third line has a whole fix where the delay's number belongs, so the damage also
        // reaches the tags. The delay must still stay within 0 and one day (86400 s).
        if (i % 3 == 0) line = "{datadelay}" + line + "{/datadelay}";
        c.client.parseFixLine(randomDamage(line, rng));
        int const delay = c.client.getDataDelay();
        ASSERT_GE(delay, 0);
        ASSERT_LE(delay, 86400);
    }
    for (Fix const& f : c.a.fixes()) {
        // A NaN would fail the range checks below too, since comparisons with it are false. The
        // altitude has no range here, so it is tested for being finite.
        EXPECT_TRUE(std::isfinite(f.alt));
        EXPECT_LE(std::fabs(f.lat), 90.0);
        EXPECT_LE(std::fabs(f.lon), 180.0);
        EXPECT_GE(f.time, 0.0);
        EXPECT_LT(f.time, 86400.0);
    }
}

TEST(VskTrackingFuzz, RandomTagLines) {
    std::mt19937 rng(vttest::fuzzSeed(8203));
    // Fragments that can join into a real tag, such as {datadelay}15{/datadelay}, or into bad
    // values: -3 lies below the allowed delay and the 20-digit number exceeds 64 bits.
    static char const* const pieces[] = {"{", "}", "{/", "datadelay", "date", "time", "unitid", "15", "-3",
                                         "99999999999999999999", "20260717", "/", "{}", " ", "x", "\r"};
    vttest::StderrCapture err;
    Client c;
    int const rounds = vttest::fuzzRounds(20000);
    std::uniform_int_distribution<int> count(1, 24), which(0, static_cast<int>(std::size(pieces)) - 1);
    for (int i = 0; i < rounds; ++i) {
        std::string line = "{";
        for (int k = count(rng); k > 0; --k) line += pieces[which(rng)];
        c.client.parseFixLine(line);
        int const delay = c.client.getDataDelay();
        ASSERT_GE(delay, 0) << line;
        ASSERT_LE(delay, 86400) << line;
    }
    // No piece holds a comma, so no line can have the fields of a fix.
    EXPECT_TRUE(c.a.fixes().empty());
}

TEST(VskTrackingFuzz, DamagedProtocolRepliesThroughTheServer) {
    std::mt19937 rng(vttest::fuzzSeed(8204));
    std::string const good = "{vposprotocol}1{/vposprotocol}{date}20260717{/date}{time}1784289600{/time}\r\n";
    std::string reply;
    FakeTrackingServer server([&](std::string const&) { return body(reply); });
    auto client = clientFor(server);
    vttest::StderrCapture err;
    LogCapture log(Kbx::LOG_ERROR);
    int const rounds = vttest::fuzzRounds(200);
    for (int i = 0; i < rounds; ++i) {
        std::string const damaged = randomDamage(good, rng);
        server.update([&] { reply = damaged; });
        // Clears what the last round set; a live flag left over from an intact date tag could fail
        // the check below.
        client->setServerTimeDiff(0);
        client->setLiveTracking(false);
        ASSERT_TRUE(client->getServerInfo());
        // Live only on the exact date tag.
        if (client->isLiveTracking()) {
            EXPECT_NE(damaged.find("{date}20260717{/date}"), std::string::npos) << damaged;
        }
        double const t = client->getServerTime();
        ASSERT_GE(t, 0.0);
        ASSERT_LT(t, 86400.0);
    }
}

TEST(VskTrackingFuzz, DamagedGzipRepliesInflateWhollyOrNotAtAll) {
    std::mt19937 rng(vttest::fuzzSeed(8205));
    std::string const text = fixLines("T1", knownTrack(6 * 3600, 300));
    std::string const one = gzipped(text, true);
    // Two gzip members back to back, split at byte 5000 of the text; substr() throws if the text
    // is shorter than that.
    std::string const two = gzipped(text.substr(0, 5000), false) + gzipped(text.substr(5000), true);
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(two.empty());
    // Half the text, so an intact reply cannot fit and has to be cut.
    std::size_t const maxBytes = text.size() / 2, maxLines = 200;
    vttest::StderrCapture err;
    int const rounds = vttest::fuzzRounds(20000);
    for (int i = 0; i < rounds; ++i) {
        std::string const in = randomDamage(i % 2 ? one : two, rng);
        std::string out;
        int const rc = gzDecompress(in, out);
        // The CRC and length of every member are checked: what inflates
        // without an error is the original text.
        if (rc == Z_OK) {
            ASSERT_EQ(out, text) << "round " << i;
        }
        ASSERT_TRUE(rc == Z_OK || rc == Z_DATA_ERROR || rc == Z_BUF_ERROR) << rc;

        std::string capped;
        // The return code is not checked, since it depends on the damage; the caps must hold
        // either way.
        gzDecompress(in, capped, maxBytes, maxLines);
        ASSERT_LE(capped.size(), maxBytes);
        ASSERT_LE(static_cast<std::size_t>(std::count(capped.begin(), capped.end(), '\n')), maxLines);
    }
    // Random bytes, some behind a gzip magic.
    for (int i = 0; i < rounds; ++i) {
        std::string in(std::uniform_int_distribution<std::size_t>(0, 64)(rng), '\0');
        for (char& ch : in) ch = static_cast<char>(rng());
        // Odd rounds carry a valid magic and method byte (8, deflate), so the random bytes stand
        // where the rest of the header and the data belong.
        if (i % 2) in = std::string("\x1f\x8b\x08", 3) + in;
        std::string out;
        gzDecompress(in, out, 4096, 64);
        ASSERT_LE(out.size(), 4096u);
    }
}
