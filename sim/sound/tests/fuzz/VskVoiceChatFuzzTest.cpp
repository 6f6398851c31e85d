// Damaged voice packets of peers, with and without decoders, through the
// voice chat's queue and playback on the loopback device: kept speech stays
// within its cap and playback goes on. Seeded; the sanitizer builds make
// the bounds checks.

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "KbxLogger.h"
#include "SoundTestUtil.h"
#include "TestSupport.h"
#include "VskSoundEnv.h"
#include "voice/VskVoiceChat.h"

using namespace soundtest;

TEST(VskVoiceChatFuzz, DamagedPacketsAreQueuedAndPlayedSafely) {
    useNullBackend();
    VskSoundEnv env;
    ASSERT_TRUE(env.initializeLoopback(VskVoiceCodec::sample_rate));
    VskVoiceChat chat;
    ASSERT_TRUE(chat.initialize());
    // Two decoders, so that packets of different senders mix in one queue and each decoder meets
    // damaged and whole packets in turn.
    KbxRef<VskVoiceChat::Decoder> peers[2] = {new VskVoiceChat::Decoder(), new VskVoiceChat::Decoder()};

    VskVoiceCodec::Encoder encoder;
    encoder.setCodec(VskVoiceCodec::opus_8k);
    std::vector<std::int16_t> speech(VskVoiceCodec::max_encoded_frames * VskVoiceCodec::frame_samples);
    // A sawtooth between -2000 and 1999 in steps of 53. For i = 76 it is 4028 % 4000 - 2000 =
    // -1972.
    for (std::size_t i = 0; i < speech.size(); ++i) speech[i] = std::int16_t((i * 53) % 4000 - 2000);

    std::mt19937 gen(vttest::fuzzSeed(166));
    auto pick = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    int const rounds = vttest::fuzzRounds(3000);
    std::vector<float> out(400);
    std::vector<std::uint8_t> area(VskVoiceCodec::max_packet_bytes);
    for (int r = 0; r < rounds; ++r) {
        int const frames = pick(1, VskVoiceCodec::max_encoded_frames / 4);
        int const n = encoder.encode(speech.data(), frames * VskVoiceCodec::frame_samples, area.data(), int(area.size()));
        // Only the n encoded bytes are copied, so the edits below change this packet and not the
        // area used for the next one.
        std::vector<std::uint8_t> p(area.begin(), area.begin() + n);
        // Zero to three edits, so some packets arrive whole. Truncating at 0 empties the packet,
        // and the loop must then stop because there is no position left to pick.
        for (int e = pick(0, 3); e > 0 && !p.empty(); --e) {
            std::size_t const at = std::size_t(pick(0, int(p.size()) - 1));
            switch (pick(0, 2)) {
            case 0: p[at] = std::uint8_t(pick(0, 255)); break;
            case 1: p.resize(at); break;
            default: p.insert(p.begin() + long(at), std::uint8_t(pick(0, 255))); break;
            }
        }
        // About one packet in ten comes from a sender without a decoder.
        VskVoiceChat::Decoder* decoder = pick(0, 9) == 0 ? nullptr : peers[pick(0, 1)].get();
        chat.receivePacket(p.data(), p.size(), decoder);
        int frames_kept = 0;
        // The frames are counted from the queue itself rather than taken from the chat's running
        // total, so a wrong total would show up here.
        for (auto const& q : chat.input_packets_) frames_kept += q.frames;
        ASSERT_LE(frames_kept, VskVoiceChat::max_input_frames);
        // Playback runs in about one round of four. In between, packets pile up and press against
        // the cap.
        if (pick(0, 3) == 0) {
            chat.update();
            env.render(out.data(), pick(1, int(out.size())));
        }
    }
}
