// Voice chat on OpenAL Soft's loopback device at 8 kHz: a speaker whose
// microphone is fed by the test, packets handed to a listener as a peer's,
// and what the listener's source renders, sample by sample.

#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KbxLogger.h"
#include "RunProgram.h"
#include "SoundTestUtil.h"
#include "TestSupport.h"
#include "VskSoundEnv.h"
#include "voice/VskVoiceChat.h"

using namespace soundtest;

namespace {

// Speech travels here from microphone samples through encoded packets to a listener's OpenAL
// source, and the rendered result is compared with a second decoder. The fixture's packet()
// encodes a continuing voice, and hear() gives each packet both to the listener and to reference_,
// whose output gathers in expected_. Codec state runs on from packet to packet, so both decoders
// need the same packets in the same order. A queued buffer counts as played only after enough
// samples are rendered, and listener_.update() then refills, restarts or stops. The capture tests
// use a separate speaker fed by FakeMic.
constexpr int rate = VskVoiceCodec::sample_rate;
// 160 samples, or 20 ms at 8 kHz; the steps in the capture test below rest on this size.
constexpr int frame = VskVoiceCodec::frame_samples;

// A microphone: samples arrive when the test says so.
class FakeMic : public VskVoiceCapture {
public:
    int start() override {
        // Counted even when the start is set to fail. An error of 0 means success.
        ++starts;
        return start_error;
    }
    int stop() override {
        ++stops;
        return 0;
    }
    int available() override { return int(waiting.size()); }
    // The samples are taken out of the queue even when an error is returned. The count must not
    // exceed available(), because front() on an empty deque is undefined.
    int fetch(std::int16_t* out, int count) override {
        for (int i = 0; i < count; ++i) {
            out[i] = waiting.front();
            waiting.pop_front();
        }
        return fetch_error;
    }
    void arrive(std::vector<std::int16_t> const& s, std::size_t from, std::size_t n) {
        // Past the end of s the microphone delivers silence, so the last step of a recording may
        // ask for more than is left.
        for (std::size_t i = from; i < from + n; ++i) waiting.push_back(i < s.size() ? s[i] : 0);
    }

    std::deque<std::int16_t> waiting;
    int starts = 0, stops = 0, start_error = 0, fetch_error = 0;
};

// A voiced sound: harmonics of 130 Hz under a slow envelope.
std::vector<std::int16_t> voiced(int n, double phase = 0.0) {
    // The phase is in seconds, which lets a later call carry on the wave where an earlier one
    // ended.
    std::vector<std::int16_t> s(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        double const t = i / double(rate) + phase;
        double v = 0.0;
        for (int h = 1; h <= 10; ++h) v += std::sin(2 * M_PI * 130.0 * h * t) / h;
        // The weights 1/h for ten harmonics add up to about 2.93, so the value stays below about
        // 14,650 and cannot overflow 16 bits.
        s[std::size_t(i)] = std::int16_t(std::lround(5000.0 * (0.6 + 0.4 * std::sin(2 * M_PI * 2.0 * t)) * v));
    }
    return s;
}

// Speech spoken by espeak-ng and resampled to 8 kHz mono by sox; empty
// when either is missing.
std::vector<std::int16_t> spokenSpeech(vttest::TempDir const& dir) {
    if (vttest::findProgram("espeak-ng").empty() || vttest::findProgram("sox").empty()) return {};
    std::string out;
    std::string const wav = dir.file("speech.wav"), raw = dir.file("speech.raw");
    if (vttest::runProgram({"espeak-ng", "-w", wav,
                            "Tow plane, glider two seven is ready for take off. Strong thermal over the ridge, "
                            "climbing two metres per second."},
                           out) != 0)
        return {};
    if (vttest::runProgram({"sox", wav, "-t", "raw", "-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer",
                            raw},
                           out) != 0)
        return {};
    std::string const bytes = vttest::readFile(raw);
    std::vector<std::int16_t> s(bytes.size() / 2);
    // Two bytes make a sample, low byte first. The casts to uint8_t stop a low byte above 127 from
    // being sign-extended over the high one.
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = std::int16_t(std::uint8_t(bytes[2 * i]) | std::uint8_t(bytes[2 * i + 1]) << 8);
    return s;
}

// SNR in dB of y against x at the codec delay that suits y best.
double bestSnr(std::vector<std::int16_t> const& x, std::vector<std::int16_t> const& y, int* lag_out = nullptr) {
    double best = -100.0;
    // Lags of up to 159 samples are tried, just short of one frame.
    for (std::size_t lag = 0; lag < 160 && lag < y.size(); ++lag) {
        double sig = 0, err = 0;
        // Sample i of x is paired with sample i + lag of y, and just the stretch where both exist
        // is counted.
        for (std::size_t i = 0; i + lag < y.size() && i < x.size(); ++i) {
            double const d = double(x[i]) - y[i + lag];
            sig += double(x[i]) * x[i];
            err += d * d;
        }
        // The check on err avoids a division by zero. An error with a tenth of the signal's energy
        // gives 10 dB.
        if (err > 0 && 10.0 * std::log10(sig / err) > best) {
            best = 10.0 * std::log10(sig / err);
            if (lag_out) *lag_out = int(lag);
        }
    }
    return best;
}

bool has(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

// Every test starts with an initialized listener that has heard nothing, a fresh encoder, and two
// fresh decoders: peer_, passed to the listener with each packet, and reference_, used for
// comparison. The log level belongs to a logger shared by the process, so it is saved here and put
// back afterwards.
class VoiceChat : public ::testing::Test {
protected:
    void SetUp() override {
        useNullBackend();
        VskSoundEnv::clearSounds();
        ASSERT_TRUE(env_.initializeLoopback(rate));
        saved_level_ = Kbx::log.getLogLevel();
        // Several tests search the log for messages, which must not be filtered out by the level
        // in force before.
        Kbx::log.setLogLevel(Kbx::LOG_DEBUG);
        encoder_.setCodec(VskVoiceCodec::opus_8k);
        ASSERT_TRUE(listener_.initialize());
        peer_ = new VskVoiceChat::Decoder();
    }
    void TearDown() override {
        Kbx::log.setLogLevel(saved_level_);
        VskSoundEnv::clearSounds();
    }

    // A packet of frames frames of the speaker's voice, as the peer sends it.
    std::vector<std::uint8_t> packet(int frames = 1) {
        // The time offset comes from the samples already encoded, so consecutive packets form one
        // unbroken wave.
        auto const s = voiced(frames * frame, sent_ / double(rate));
        sent_ += frames * frame;
        std::vector<std::uint8_t> p(VskVoiceCodec::max_packet_bytes);
        // The encoder writes into a buffer of the largest size, which is then cut to the number of
        // bytes it reports.
        p.resize(std::size_t(encoder_.encode(s.data(), frames * frame, p.data(), int(p.size()))));
        return p;
    }
    // Hands a packet to the listener and decodes it as the test's reference.
    void hear(std::vector<std::uint8_t> const& p) {
        // A failed ASSERT leaves this helper but not the calling test. The packet is then missing
        // from expected_ as well.
        ASSERT_TRUE(listener_.receivePacket(p.data(), p.size(), peer_.get()));
        std::vector<std::int16_t> area(VskVoiceCodec::max_packet_samples);
        // The reference decodes the same bytes as the listener will, so its state keeps step with
        // peer_. Packets given to receivePacket() directly do not appear in expected_.
        int const n = reference_.decode(p.data(), p.size(), area.data(), int(area.size()));
        expected_.insert(expected_.end(), area.begin(), area.begin() + n);
    }
    std::vector<float> render(int n) {
        // Each call moves the playback clock on by n samples, including calls whose result is
        // thrown away.
        std::vector<float> out(std::size_t(n), 0.0f);
        env_.render(out.data(), n);
        return out;
    }
    ALint sourceInt(ALenum what) {
        ALint v = 0;
        alGetSourcei(listener_.source_, what, &v);
        return v;
    }
    // Rendered samples against the reference decoder's, from its sample
    // `from` on: the largest difference in 16-bit steps.
    double worstDifference(std::vector<float> const& played, std::size_t from) {
        double worst = 0.0;
        // Floats are scaled back to 16-bit steps by 32768. The at() call throws if more is
        // rendered than the reference has decoded, so tests must not compare beyond the last
        // packet.
        for (std::size_t i = 0; i < played.size(); ++i)
            worst = std::max(worst, std::fabs(played[i] * 32768.0 - expected_.at(from + i)));
        return worst;
    }

    // Declared before listener_ and so destroyed after it: the device outlives the listener that
    // uses it.
    VskSoundEnv env_;
    Kbx::LogLevel saved_level_ = Kbx::LOG_INFO;
    VskVoiceCodec::Encoder encoder_;
    VskVoiceCodec::Decoder reference_;
    KbxRef<VskVoiceChat::Decoder> peer_;
    VskVoiceChat listener_;
    std::vector<std::int16_t> expected_;
    // Samples encoded so far, whether or not the packets were ever handed over.
    int sent_ = 0;
};

}  // namespace

TEST(VoiceChatErrors, OpenALErrorTexts) {
    struct Case {
        int code;
        char const* text;
    };
    // 42 and 0xA006 lie outside the run of known codes 0xA001 to 0xA005 and must get the fallback
    // text.
    for (Case c : {Case{0, "AL_NO_ERROR"}, Case{0xA001, "AL_INVALID_NAME"}, Case{0xA002, "AL_INVALID_ENUM"},
                   Case{0xA003, "AL_INVALID_VALUE"}, Case{0xA004, "AL_INVALID_OPERATION"},
                   Case{0xA005, "AL_OUT_OF_MEMORY"}, Case{42, "(Unknown Error)"}, Case{0xA006, "(Unknown Error)"}})
        EXPECT_STREQ(GetALErrorString(c.code), c.text) << c.code;
}

// Speech made now by espeak-ng goes from the speaker's microphone at 60
// frames a second through packets to the listener, whose source plays
// exactly what the peer's decoder gives.
TEST_F(VoiceChat, SpokenSpeechPlaysAsDecoded) {
    vttest::TempDir dir;
    auto const speech = spokenSpeech(dir);
    if (speech.empty()) GTEST_SKIP() << "espeak-ng or sox missing";

    VskVoiceChat speaker;
    auto mic_owner = std::make_unique<FakeMic>();
    // The speaker takes ownership below, so this reference is the way to go on feeding the
    // microphone.
    FakeMic& mic = *mic_owner;
    ASSERT_TRUE(speaker.setCapture(std::move(mic_owner)));
    speaker.startCapture();
    ASSERT_TRUE(speaker.capturing_);

    std::vector<float> played;
    long started_at = -1;
    std::size_t fed = 0;
    double due = 0.0;
    // Ends once all speech is fed and the listener has fallen idle; 1800 steps, 30 seconds, is the
    // limit if it never does.
    for (int f = 0; f < 60 * 30 && (fed < speech.size() || listener_.playing_); ++f) {
        // 8000 / 60 is 133.33 samples, so the fraction is carried over and the steps come out as
        // 133, 133, 134 and so on. Rounding each step alone would make the clock drift.
        due += rate / 60.0;
        std::size_t const n = std::size_t(due);
        due -= double(n);
        if (fed < speech.size()) {
            mic.arrive(speech, fed, n);
            fed += n;
            if (fed >= speech.size()) speaker.stopCapture();
        }
        speaker.update();
        for (auto const& p : speaker.output_packets_) hear(p.data);
        // Without this the same packets would be heard again on the next step.
        speaker.clearOutputPackets();
        bool const was_playing = listener_.playing_;
        listener_.update();
        // Noted before rendering, so started_at is the index of the first sample of speech in
        // played. A second start from idle would put a gap in the speech and break the comparison,
        // hence the assertion.
        if (!was_playing && listener_.playing_) {
            ASSERT_EQ(started_at, -1) << "playback restarted from idle";
            started_at = long(played.size());
        }
        // As many samples are played as the microphone delivered, which keeps both ends on one
        // clock.
        auto const out = render(int(n));
        played.insert(played.end(), out.begin(), out.end());
    }
    ASSERT_GE(started_at, 0);
    EXPECT_FALSE(listener_.playing_);
    // Whole frames only: the last part-frame of speech is never sent.
    EXPECT_EQ(expected_.size(), speech.size() / frame * frame);
    ASSERT_GE(played.size(), std::size_t(started_at) + expected_.size());
    // Cuts off the silence rendered while the listener was building its reserve, and whatever
    // follows the last decoded sample.
    std::vector<float> const heard(played.begin() + started_at, played.begin() + started_at + long(expected_.size()));
    EXPECT_LE(worstDifference(heard, 0), 1.0);

    int lag = 0;
    // The samples sent to the speaker are compared with the decoded ones, so this measures the
    // codec; playback was checked above.
    double const snr = bestSnr(speech, expected_, &lag);
    std::printf("Voice: %.1f s of speech, SNR %.2f dB at a delay of %d samples\n", speech.size() / double(rate), snr,
                lag);
    RecordProperty("snr_db", std::to_string(snr));
    EXPECT_GE(snr, 10.0);
}

TEST_F(VoiceChat, FourthPacketStartsPlaybackWithAllFourQueued) {
    for (int i = 0; i < 3; ++i) {
        hear(packet());
        listener_.update();
        EXPECT_FALSE(listener_.playing_);
    }
    // Waiting packets are held in input_packets_ and reach the source together, when the fourth
    // arrives.
    EXPECT_EQ(sourceInt(AL_BUFFERS_QUEUED), 0);
    // The reserve is counted in packets here: three of one frame and one of two make four buffers
    // but five frames, which is why five are rendered below.
    hear(packet(2));
    listener_.update();
    ASSERT_TRUE(listener_.playing_);
    EXPECT_EQ(sourceInt(AL_BUFFERS_QUEUED), 4);
    EXPECT_TRUE(listener_.input_packets_.empty());
    EXPECT_EQ(sourceInt(AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_LE(worstDifference(render(5 * frame), 0), 1.0);
}

TEST_F(VoiceChat, PacketThatDecodesToNothingIsSkippedAtTheStart) {
    hear(packet());
    auto bad = packet();
    // A 40-ms Opus frame behind a good header: refused by the decoder.
    bad[VskVoiceCodec::header_size + 2] = 0x10;
    // Given to the listener directly, since hear() would also pass it to the reference. It is
    // accepted because its header and length are still good; the failure shows up at decoding.
    ASSERT_TRUE(listener_.receivePacket(bad.data(), bad.size(), peer_.get()));
    hear(packet());
    hear(packet());
    vttest::StderrCapture log;
    listener_.update();
    EXPECT_TRUE(has(log.text(), "VskVoiceChat: Warning - Empty voice packet after decoding"));
    ASSERT_TRUE(listener_.playing_);
    // Four packets were enough to start, but the one that gave no samples takes up no buffer.
    EXPECT_EQ(sourceInt(AL_BUFFERS_QUEUED), 3);
}

TEST_F(VoiceChat, OneBufferRefilledPerFrameWithAllThatCame) {
    for (int i = 0; i < 4; ++i) hear(packet());
    listener_.update();
    ASSERT_TRUE(listener_.playing_);
    // 330 samples: two buffers of 160 are finished and the third is ten samples in.
    auto played = render(2 * frame + 10);  // two buffers done
    for (int i = 0; i < 3; ++i) hear(packet());
    listener_.update();
    EXPECT_EQ(sourceInt(AL_BUFFERS_QUEUED), 3);  // two left, one refilled
    // Two buffers came free but one was enough, because a single refill takes all three waiting
    // packets.
    EXPECT_EQ(listener_.free_buffers_.size(), 1u);
    EXPECT_TRUE(listener_.input_packets_.empty());
    ALint size = 0;
    alGetBufferi(listener_.buffers_[0], AL_SIZE, &size);  // the first played, the first refilled
    // Three frames of 160 samples at two bytes each, 960 bytes.
    EXPECT_EQ(size, 3 * frame * 2);
    // The rest of the queue and the refilled buffer play on without a gap
    // (all but its last ten samples here).
    auto const more = render(5 * frame - 20);
    played.insert(played.end(), more.begin(), more.end());
    EXPECT_LE(worstDifference(played, 0), 1.0);
    // 330 and 780 samples make 1110 of the 1120 decoded, so the source has not yet run out and
    // stopped.
    EXPECT_EQ(sourceInt(AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(VoiceChat, StarvedQueueRestartsAndAnEmptyOneStops) {
    for (int i = 0; i < 4; ++i) hear(packet());
    listener_.update();
    // 690 samples against 640 queued. The source stops by itself, but the listener does not learn
    // of it until its next update.
    render(4 * frame + 50);  // ran dry
    EXPECT_EQ(sourceInt(AL_SOURCE_STATE), AL_STOPPED);
    // Where the next packet's samples will begin in expected_, since the comparison below must
    // skip the four already played.
    std::size_t const next = expected_.size();
    hear(packet());
    {
        vttest::StderrCapture log;
        // While playing_ is still set, one packet is enough to restart; the reserve of four
        // applies to a start from idle.
        listener_.update();
        EXPECT_TRUE(has(log.text(), "VskVoiceChat: restart playback (1 buffers in queue)"));
    }
    EXPECT_TRUE(listener_.playing_);
    EXPECT_EQ(sourceInt(AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_LE(worstDifference(render(frame), next), 1.0);

    render(50);
    listener_.update();  // dry, nothing queued
    // With no packet to refill from, the listener goes idle and takes its used buffers off the
    // source.
    EXPECT_FALSE(listener_.playing_);
    EXPECT_EQ(sourceInt(AL_BUFFERS_QUEUED), 0);
    // A new reserve of four is needed again.
    for (int i = 0; i < 3; ++i) hear(packet());
    listener_.update();
    EXPECT_FALSE(listener_.playing_);
    hear(packet());
    listener_.update();
    EXPECT_TRUE(listener_.playing_);
}

TEST_F(VoiceChat, FailedStartLeavesNothingQueuedForTheNext) {
    // Source 0 is not valid, so OpenAL itself raises the error and the listener's own error check
    // is put to work.
    listener_.source_play_ = [](unsigned) { alSourcePlay(0); };  // AL_INVALID_NAME
    for (int i = 0; i < 4; ++i) hear(packet());
    {
        vttest::StderrCapture log;
        listener_.update();
        EXPECT_TRUE(has(log.text(), "VskVoiceChat: alSourcePlay failed: AL_INVALID_NAME"));
    }
    EXPECT_FALSE(listener_.playing_);
    // The four buffers were queued before the play call failed. Left there, they would be heard
    // ahead of the next speech.
    EXPECT_EQ(sourceInt(AL_BUFFERS_QUEUED), 0);

    listener_.source_play_ = alSourcePlay;
    // The reference did decode the four lost packets, so the comparison starts after them.
    std::size_t const next = expected_.size();
    for (int i = 0; i < 4; ++i) hear(packet());
    listener_.update();
    ASSERT_TRUE(listener_.playing_);
    EXPECT_LE(worstDifference(render(4 * frame), next), 1.0);
}

TEST_F(VoiceChat, ReceivedPacketsAreCheckedAndCapped) {
    // Uses sequence number 0, which the flood below has to allow for.
    auto const good = packet();
    struct Case {
        char const* name;
        std::vector<std::uint8_t> bytes;
        bool with_decoder;
    };
    // Copies the good packet with one byte replaced, so each case differs from a valid packet in a
    // single respect.
    auto changed = [&](std::size_t at, std::uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    std::vector<Case> const refused = {
        {"no decoder", good, false},
        {"truncated", {good.begin(), good.end() - 3}, true},
        {"oversized", [&] { auto b = good; b.push_back(1); return b; }(), true},
        {"wrong version", changed(0, 9), true},
        {"wrong codec", changed(1, 2), true},
    };
    for (Case const& c : refused) {
        EXPECT_FALSE(listener_.receivePacket(c.bytes.data(), c.bytes.size(), c.with_decoder ? peer_.get() : nullptr))
            << c.name;
    }
    EXPECT_TRUE(listener_.input_packets_.empty());
    // Every refusal is counted, the packet without a decoder included.
    EXPECT_EQ(listener_.dropped_packets_, refused.size());

    // A flood: the newest four seconds stay.
    int const total = VskVoiceChat::max_input_frames + 50;
    // The listener is not updated in between, so nothing but the cap takes packets out of the
    // queue.
    for (int i = 0; i < total; ++i) hear(packet());
    ASSERT_EQ(listener_.input_packets_.size(), std::size_t(VskVoiceChat::max_input_frames));
    VskVoiceCodec::Header first, last;
    auto const& q = listener_.input_packets_;
    ASSERT_EQ(VskVoiceCodec::check(q.front().data.data(), q.front().data.size(), first), VskVoiceCodec::Status::ok);
    ASSERT_EQ(VskVoiceCodec::check(q.back().data.data(), q.back().data.size(), last), VskVoiceCodec::Status::ok);
    EXPECT_EQ(last.sequence, total);  // the good packet above was number 0
    // The flood is numbered 1 to max + 50. Dropping the oldest 50 leaves 51 at the front.
    EXPECT_EQ(first.sequence, total - VskVoiceChat::max_input_frames + 1);
    // A large packet makes room by as many frames as it brings.
    hear(packet(20));
    // The cap counts frames, not packets: a packet of 20 frames pushes out 20 single-frame packets
    // and adds one, a net loss of 19.
    EXPECT_EQ(listener_.input_packets_.size(), std::size_t(VskVoiceChat::max_input_frames - 19));
}

TEST_F(VoiceChat, WithoutACaptureDeviceItOnlyListens) {
    // The null backend has no capture: initialize() found none.
    EXPECT_EQ(listener_.capture_device_, nullptr);
    EXPECT_NE(listener_.source_, 0u);
    // Without a device the key press has no effect, and stopping and updating afterwards must be
    // harmless too.
    listener_.startCapture();
    EXPECT_FALSE(listener_.capturing_);
    listener_.stopCapture();
    listener_.update();
    EXPECT_TRUE(listener_.output_packets_.empty());
}

TEST_F(VoiceChat, CaptureSendsWholeFramesAndKeepsTheRest) {
    VskVoiceChat speaker;
    auto owner = std::make_unique<FakeMic>();
    FakeMic& mic = *owner;
    ASSERT_TRUE(speaker.setCapture(std::move(owner)));
    EXPECT_EQ(speaker.frame_size_, frame);
    auto const s = voiced(40 * frame);

    // Samples before the key is pressed are not taken.
    mic.arrive(s, 0, 100);
    speaker.update();
    // The speaker leaves the samples in the device while it is not capturing.
    EXPECT_EQ(mic.waiting.size(), 100u);
    mic.waiting.clear();

    speaker.startCapture();
    // A second press while capturing must not start the device again.
    speaker.startCapture();
    EXPECT_EQ(mic.starts, 1);
    struct Step {
        std::size_t arriving;
        std::size_t packets;  // made this frame
        int frames;           // in that packet
        std::size_t left;     // waiting for the next frame
    };
    std::size_t at = 0;
    // What is left over counts towards the next step: 100 is too little, 200 gives a frame and
    // leaves 40, 1040 gives six frames in one packet and leaves 80, nothing new changes nothing,
    // and 80 more completes a frame exactly.
    for (Step const st : {Step{100, 0, 0, 100}, Step{100, 1, 1, 40}, Step{1000, 1, 6, 80}, Step{0, 0, 0, 80},
                          Step{80, 1, 1, 0}}) {
        mic.arrive(s, at, st.arriving);
        at += st.arriving;
        speaker.update();
        ASSERT_EQ(speaker.output_packets_.size(), st.packets) << "after " << at;
        if (st.packets) {
            EXPECT_EQ(speaker.output_packets_.back().frames, st.frames);
        }
        EXPECT_EQ(speaker.captured_.size(), st.left);
        speaker.clearOutputPackets();
    }
    // More than a packet holds goes out as several, all in this frame.
    mic.arrive(s, 0, std::size_t(VskVoiceCodec::max_encoded_frames + 3) * frame);
    speaker.update();
    ASSERT_EQ(speaker.output_packets_.size(), 2u);
    EXPECT_EQ(speaker.output_packets_[0].frames, VskVoiceCodec::max_encoded_frames);
    // The earlier steps left nothing over, so the split is exact: a full packet, then the
    // remaining three frames.
    EXPECT_EQ(speaker.output_packets_[1].frames, 3);
    speaker.clearOutputPackets();

    mic.arrive(s, 0, 50);
    speaker.update();
    speaker.stopCapture();
    EXPECT_FALSE(speaker.capturing_);
    EXPECT_EQ(mic.stops, 1);
    EXPECT_EQ(speaker.captured_.size(), 50u);  // until the next press
    mic.arrive(s, 0, 500);
    speaker.update();
    // Neither the 50 samples kept nor the 500 that came after the stop are sent.
    EXPECT_TRUE(speaker.output_packets_.empty());
    speaker.startCapture();
    // The new press discards the remainder, so the end of the last speech does not open the next.
    EXPECT_TRUE(speaker.captured_.empty());
}

TEST_F(VoiceChat, CaptureFailuresAreLoggedAndSendNothing) {
    VskVoiceChat speaker;
    auto owner = std::make_unique<FakeMic>();
    FakeMic& mic = *owner;
    ASSERT_TRUE(speaker.setCapture(std::move(owner)));
    // Capture errors are ALC codes, whose names differ from the AL ones: 0xA004 is
    // ALC_INVALID_VALUE here but AL_INVALID_OPERATION for a source.
    mic.start_error = 0xA001;
    {
        vttest::StderrCapture log;
        speaker.startCapture();
        EXPECT_TRUE(has(log.text(), "VskVoiceChat: alcCaptureStart() failed: ALC_INVALID_DEVICE"));
    }
    EXPECT_FALSE(speaker.capturing_);
    mic.start_error = 0;
    // The failed start left capturing_ false, so this press tries the device again.
    speaker.startCapture();
    mic.fetch_error = 0xA004;
    mic.arrive(voiced(frame), 0, frame);
    {
        vttest::StderrCapture log;
        speaker.update();
        EXPECT_TRUE(has(log.text(), "VskVoiceChat: alcCaptureSamples() failed: ALC_INVALID_VALUE"));
    }
    // The fake filled the buffer with a whole frame, yet a failed fetch means that none of it may
    // be used.
    EXPECT_TRUE(speaker.captured_.empty());
    EXPECT_TRUE(speaker.output_packets_.empty());
}

// While received speech plays, the other sounds' mixer is at 0.05; the
// option off leaves it alone.
TEST_F(VoiceChat, OverrideLowersTheOtherSoundsWhilePlaying) {
    KbxRef<VskMixerControl> mixer = new VskMixerControl(0.8f);
    vttest::TempDir dir;
    KbxRef<VskSample> hum = new VskSample();
    ASSERT_TRUE(hum->loadWav(dir.write("hum.wav", wavFile(square16(rate), 1, 16, rate)).c_str()));
    KbxRef<VskSound> engine = new VskSound(hum.get(), mixer.get());
    engine->setGain(0.5f);
    engine->setLooping(true);
    VskSoundEnv::update();
    ALfloat gain = 0.0f;

    // Cleared so that a flag seen afterwards can come from applyOverride() alone.
    mixer->changed_ = false;
    listener_.applyOverride(*mixer, true, 0.8f);
    EXPECT_FALSE(mixer->changed_);  // not playing, already at the effects volume

    for (int i = 0; i < 4; ++i) hear(packet());
    listener_.update();
    ASSERT_TRUE(listener_.playing_);
    // With the option off the gain stays at the effects volume even during speech.
    listener_.applyOverride(*mixer, false, 0.8f);
    EXPECT_FLOAT_EQ(mixer->gain_, 0.8f);
    listener_.applyOverride(*mixer, true, 0.8f);
    EXPECT_FLOAT_EQ(mixer->gain_, VskVoiceChat::override_gain);
    EXPECT_TRUE(mixer->changed_);
    engine->play();  // a source exists only while playing
    VskSoundEnv::update();
    alGetSourcef(engine->source_, AL_GAIN, &gain);
    // The sound's own gain still applies on top of the lowered mixer: 0.05 * 0.5 = 0.025.
    EXPECT_NEAR(gain, 0.05f * 0.5f, 1e-6);

    // One frame more than the four queued, so the source runs dry and the update below finds
    // nothing to refill it with.
    render(5 * frame);
    listener_.update();  // ran dry: stopped
    ASSERT_FALSE(listener_.playing_);
    // The mixer is not restored by the end of playback itself; it takes this call, made after the
    // listener's update, to bring back 0.8.
    listener_.applyOverride(*mixer, true, 0.8f);
    EXPECT_FLOAT_EQ(mixer->gain_, 0.8f);
    VskSoundEnv::update();
    alGetSourcef(engine->source_, AL_GAIN, &gain);
    EXPECT_NEAR(gain, 0.8f * 0.5f, 1e-6);
}
