// Damaged voice packets through the decoder: truncated, flipped, grown or
// random bytes behind a good header. Each gives 0 samples or whole frames
// inside the area, never a write past it (run under VT_ASAN). Fixed seeds.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "VskVoiceCodec.h"

namespace {

using namespace VskVoiceCodec;
using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> goodPackets() {
    Encoder e;
    e.setCodec(opus_8k);
    std::vector<Bytes> out;
    std::vector<std::int16_t> s(20 * frame_samples);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = std::int16_t(8000.0 * std::sin(i * 0.11) * std::sin(i * 0.0013) + 3000.0 * std::sin(i * 0.57));
    Bytes buf(max_packet_bytes);
    for (int frames : {1, 2, 5, 12}) {
        int const n = e.encode(s.data(), frames * frame_samples, buf.data(), int(buf.size()));
        out.emplace_back(buf.begin(), buf.begin() + n);
    }
    return out;
}

Bytes mutate(Bytes b, std::mt19937& rng) {
    auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
    auto byte = [&rng] { return std::uint8_t(std::uniform_int_distribution<int>(0, 255)(rng)); };
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
    case 0:  // truncated
        b.resize(pick(b.size()));
        break;
    case 1:  // flipped bytes, often in the header
        for (std::size_t k = 1 + pick(3); k > 0 && !b.empty(); --k)
            b[pick(std::min<std::size_t>(b.size() - 1, pick(1) ? 8 : b.size()))] ^= byte() | 1;
        break;
    case 2:  // random bytes inside the payload
        for (std::size_t k = pick(24); k > 0 && b.size() > header_size; --k)
            b[header_size + pick(b.size() - header_size - 1)] = byte();
        break;
    case 3:  // grown
        for (std::size_t k = 1 + pick(40); k > 0; --k) b.insert(b.begin() + long(pick(b.size())), byte());
        break;
    case 4:  // a good header over random bytes, its lengths made to agree
        b.resize(header_size + pick(2000));
        for (std::size_t i = header_size; i < b.size(); ++i) b[i] = byte();
        b[5] = std::uint8_t((b.size() - header_size) & 0xff);
        b[6] = std::uint8_t((b.size() - header_size) >> 8);
        break;
    default:  // random frame count
        if (b.size() > 4) b[4] = byte();
        break;
    }
    return b;
}

}  // namespace

TEST(VoiceCodecFuzz, DamagedPacketsStayInsideTheArea) {
    std::mt19937 rng(vttest::fuzzSeed(66));
    auto const seeds = goodPackets();
    int const rounds = vttest::fuzzRounds(20000);
    int decoded = 0;
    Decoder d;
    for (int r = 0; r < rounds; ++r) {
        Bytes const p = mutate(seeds[std::size_t(r) % seeds.size()], rng);
        // Areas from a few frames to the full size: exactly that large, so
        // the sanitizer sees a write one past it.
        int const capacity = std::uniform_int_distribution<int>(1, max_packet_samples)(rng);
        std::vector<std::int16_t> area(static_cast<std::size_t>(capacity));
        int const n = d.decode(p.data(), p.size(), area.data(), capacity);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, capacity);
        ASSERT_EQ(n % frame_samples, 0);
        if (n > 0) {
            ++decoded;
            Header h;
            ASSERT_EQ(check(p.data(), p.size(), h, capacity), Status::ok);
            ASSERT_EQ(n, h.frames * frame_samples);
        }
    }
    // Some damage leaves a packet whole (payload bytes changed): the run
    // reaches libopus, not only the header checks.
    EXPECT_GT(decoded, rounds / 50);
}
