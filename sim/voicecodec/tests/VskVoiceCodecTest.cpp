// Voice packets: what a packet carries, speech through it, and every kind
// of damaged packet refused before libopus sees it.

#include <opus.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VskVoiceCodec.h"

namespace {

using namespace VskVoiceCodec;
using Bytes = std::vector<std::uint8_t>;

// A voiced sound: a 140 Hz pulse train's harmonics under a syllable-like
// envelope.
std::vector<std::int16_t> voiced(int n) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double const t = i / double(sample_rate);
        double v = 0.0;
        // Twelve harmonics reach 1680 Hz, well below the 4000 Hz that 8 kHz sampling can carry, so
        // none of them aliases.
        for (int h = 1; h <= 12; ++h) v += std::sin(2 * M_PI * 140.0 * h * t) / h;
        double const env = 0.55 + 0.45 * std::sin(2 * M_PI * 3.0 * t);
        // The harmonic weights 1 + 1/2 + ... + 1/12 add up to about 3.1 and the envelope peaks at
        // 1.0, so no sample exceeds about 18620 and the cast cannot overflow.
        s[std::size_t(i)] = static_cast<std::int16_t>(std::lround(6000.0 * env * v));
    }
    return s;
}

// A refused encode returns 0, which makes the result an empty vector; callers test for that before
// they index into it.
Bytes encodeOne(Encoder& e, std::int16_t const* samples, int count) {
    Bytes out(max_packet_bytes);
    int const n = e.encode(samples, count, out.data(), int(out.size()));
    out.resize(std::size_t(n));
    return out;
}

// Overwrites two bytes that must already exist; the vector does not grow.
void put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = std::uint8_t(v & 0xff);
    b[at + 1] = std::uint8_t(v >> 8);
}

// SNR in dB of y against x at the delay that suits y best.
double bestSnr(std::vector<std::int16_t> const& x, std::vector<std::int16_t> const& y) {
    double best = -100.0;
    // Coding delays the output, so y is shifted back by 0 to 119 samples, just under 15 ms, and
    // the best match counts. Without the search a faithful but late signal would score as noise.
    for (std::size_t lag = 0; lag < 120 && lag < y.size(); ++lag) {
        double sig = 0, err = 0;
        for (std::size_t i = 0; i + lag < y.size() && i < x.size(); ++i) {
            double const d = double(x[i]) - y[i + lag];
            sig += double(x[i]) * x[i];
            err += d * d;
        }
        // An exact match has no error to divide by and is skipped, so identical signals score
        // through their other lags only.
        if (err > 0) best = std::max(best, 10.0 * std::log10(sig / err));
    }
    return best;
}

}  // namespace

// Sends one second of speech through a single encoder and a single decoder, since both carry state
// from packet to packet, and checks the header of each packet on the way.
TEST(VoiceCodec, PacketCarriesHeaderAndDecodesToItsFrames) {
    Encoder e;
    ASSERT_EQ(e.setCodec(opus_8k), frame_samples);
    Decoder d;
    auto const speech = voiced(50 * frame_samples);  // one second
    std::vector<std::int16_t> heard;
    std::vector<std::int16_t> area(max_packet_samples);
    std::uint16_t expected_sequence = 0;
    // Packets of varying frame counts, as frames of a simulator give them.
    for (int at = 0, frames = 1; at < int(speech.size()); at += frames * frame_samples, frames = frames % 7 + 1) {
        // Frame counts run 1 to 7 and start over. The first round takes 28 of the 50 frames and
        // the next six packets 21, so the last packet, due to have 7, is cut to the 1 that
        // remains. The loop's step uses the cut value and lands exactly on the end.
        frames = std::min(frames, (int(speech.size()) - at) / frame_samples);
        Bytes const p = encodeOne(e, speech.data() + at, frames * frame_samples);
        ASSERT_GT(p.size(), header_size);
        Header h;
        ASSERT_EQ(check(p.data(), p.size(), h), Status::ok);
        EXPECT_EQ(h.version, version);
        EXPECT_EQ(h.codec, opus_8k);
        EXPECT_EQ(h.sequence, expected_sequence++);
        EXPECT_EQ(h.frames, frames);
        EXPECT_EQ(h.payload_length, p.size() - header_size);
        int const n = d.decode(p.data(), p.size(), area.data(), int(area.size()));
        ASSERT_EQ(n, frames * frame_samples);
        heard.insert(heard.end(), area.begin(), area.begin() + n);
    }
    ASSERT_EQ(heard.size(), speech.size());
    // Silence would give 0 dB: the waveform came through (real speech is
    // measured with the voice chat).
    EXPECT_GT(bestSnr(speech, heard), 4.0);
}

TEST(VoiceCodec, OnlyOurCodecAndWholeFittingFramesAreEncoded) {
    Encoder e;
    Bytes out(max_packet_bytes);
    // One frame more than a packet may hold, so the too-long call below still points at real
    // samples.
    auto const s = voiced((max_encoded_frames + 1) * frame_samples);
    EXPECT_EQ(e.encode(s.data(), frame_samples, out.data(), int(out.size())), 0);  // no codec yet
    EXPECT_EQ(e.setCodec(0), -1);
    EXPECT_EQ(e.setCodec(2), -1);
    ASSERT_EQ(e.setCodec(opus_8k), frame_samples);
    EXPECT_EQ(e.encode(s.data(), frame_samples - 1, out.data(), int(out.size())), 0);
    EXPECT_EQ(e.encode(s.data(), frame_samples + 1, out.data(), int(out.size())), 0);
    EXPECT_EQ(e.encode(s.data(), (max_encoded_frames + 1) * frame_samples, out.data(), int(out.size())), 0);
    // Nine bytes hold the header and one frame length but not a single byte of Opus data.
    EXPECT_EQ(e.encode(s.data(), frame_samples, out.data(), int(header_size) + 2), 0);  // no room
    EXPECT_EQ(e.sequence_, 0);  // nothing made, nothing counted
    // A second's packet stays within the server's relay limit.
    int const n = e.encode(s.data(), max_encoded_frames * frame_samples, out.data(), int(out.size()));
    EXPECT_GT(n, 0);
    EXPECT_LE(n, 8 * 1024);
    EXPECT_EQ(e.sequence_, 1);
}

TEST(VoiceCodec, DamagedPacketsGiveNoSamples) {
    Encoder e;
    ASSERT_EQ(e.setCodec(opus_8k), frame_samples);
    auto const s = voiced(3 * frame_samples);
    // Three frames, so that a case can claim one frame more or one fewer than the packet really
    // has.
    Bytes const good = encodeOne(e, s.data(), 3 * frame_samples);
    ASSERT_FALSE(good.empty());
    std::size_t const first_len = good[header_size] | good[header_size + 1] << 8;

    // A 40-ms Opus frame: valid to libopus, twice a frame's share of the area.
    Bytes long_frame(400);
    {
        int err = 0;
        OpusEncoder* o = opus_encoder_create(sample_rate, 1, OPUS_APPLICATION_VOIP, &err);
        ASSERT_EQ(err, OPUS_OK);
        auto const two = voiced(2 * frame_samples);
        // 320 samples in one call make a single 40-ms packet, which Encoder itself never produces
        // because it always passes 160.
        int const n = opus_encode(o, two.data(), 2 * frame_samples, long_frame.data(), int(long_frame.size()));
        opus_encoder_destroy(o);
        ASSERT_GT(n, 0);
        long_frame.resize(std::size_t(n));
    }

    struct Case {
        std::string name;
        Bytes packet;
        Status status;
        int capacity = max_packet_samples;
    };
    // Gives each case its own damaged copy, leaving good intact for the others and for the final
    // decode.
    auto with = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    // The payload length starts as 0 and is patched below, once the frame is in place. Everything
    // but the frame's duration is then valid, so the packet passes check and is refused by the
    // sample count in decode.
    Bytes one_long = {version, opus_8k, 0, 0, 1, 0, 0};
    one_long.push_back(std::uint8_t(long_frame.size()));
    one_long.push_back(std::uint8_t(long_frame.size() >> 8));
    one_long.insert(one_long.end(), long_frame.begin(), long_frame.end());
    put16(one_long, 5, unsigned(one_long.size() - header_size));
    // 103 frames would need 16480 samples, more than the 16384 of the full area; the count is
    // refused before any frame length is read.
    Bytes many_frames = with([](Bytes& b) { b[4] = std::uint8_t(max_frames + 1); });

    // The order of the tests in check decides which status a case gets. With the count raised to
    // 4, the walk uses up three frames and finds no bytes for a fourth length: truncated. With the
    // count lowered to 2, the third frame is left over: oversized. The overlong first frame stays
    // below 1275 bytes, so it is reported as truncated and not as a bad frame.
    std::vector<Case> const cases = {
        {"empty", {}, Status::truncated},
        {"header cut", Bytes(good.begin(), good.begin() + 6), Status::truncated},
        {"payload cut", Bytes(good.begin(), good.end() - 1), Status::truncated},
        {"byte beyond payload", with([](Bytes& b) { b.push_back(0); }), Status::oversized},
        {"length short of payload", with([](Bytes& b) { put16(b, 5, unsigned(b.size() - header_size - 1)); }),
         Status::oversized},
        {"more frames than the area holds", many_frames, Status::oversized},
        {"frames beyond a small area", good, Status::oversized, 2 * frame_samples},
        {"version 2", with([](Bytes& b) { b[0] = 2; }), Status::bad_version},
        {"version 0", with([](Bytes& b) { b[0] = 0; }), Status::bad_version},
        {"codec 2", with([](Bytes& b) { b[1] = 2; }), Status::bad_codec},
        {"no frames", Bytes{version, opus_8k, 0, 0, 0, 0, 0}, Status::bad_frame},
        {"frame of length 0", with([](Bytes& b) { put16(b, header_size, 0); }), Status::bad_frame},
        {"frame longer than the payload",
         with([&](Bytes& b) { put16(b, header_size, unsigned(first_len + b.size())); }), Status::truncated},
        {"frame count above its frames", with([](Bytes& b) { b[4] = 4; }), Status::truncated},
        {"frame count below its frames", with([](Bytes& b) { b[4] = 2; }), Status::oversized},
        {"a 40-ms frame", one_long, Status::bad_frame},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new decoder per case keeps one refusal from influencing the next.
        Decoder d;
        // The area with a guard behind it: nothing may land there.
        std::vector<std::int16_t> area(std::size_t(c.capacity) + 64, 0x5a5a);
        EXPECT_EQ(d.decode(c.packet.data(), c.packet.size(), area.data(), c.capacity), 0);
        EXPECT_EQ(d.status(), c.status) << statusText(d.status());
        // The guard starts at the capacity passed in, not at the full area: for the small area
        // that is sample 320.
        for (std::size_t i = std::size_t(c.capacity); i < area.size(); ++i) ASSERT_EQ(area[i], 0x5a5a);
    }

    // The same decoder goes on with a good packet after refusals.
    Decoder d;
    std::vector<std::int16_t> area(max_packet_samples);
    EXPECT_EQ(d.decode(many_frames.data(), many_frames.size(), area.data(), int(area.size())), 0);
    // The refusal above came from check, before libopus was called, so the decoder state is still
    // fresh and all 480 samples come out. Each decode also replaces the status of the one before.
    EXPECT_EQ(d.decode(good.data(), good.size(), area.data(), int(area.size())), 3 * frame_samples);
    EXPECT_EQ(d.status(), Status::ok);
}
