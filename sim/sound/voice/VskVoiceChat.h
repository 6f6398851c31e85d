#pragma once
// Spoken messages between the simulators of a multiplayer flight. While
// push-to-talk is held, 8 kHz mono speech is captured, encoded in whole
// codec frames (the rest waits for the next frame) and left as packets in
// output_packets_ for the network client. Packets of other pilots arrive
// with their sender's decoder and play through one OpenAL source fed from
// four buffers, in the context of the sound environment.
//
// Playback waits for a reserve of four packets, then refills at most one
// played buffer a frame with everything received since; a source that ran
// dry with buffers queued is restarted, one with nothing queued stops.
// Received packets are checked before they are kept: no decoder, or a
// header we do not speak, and they are dropped; the queue holds at most a
// few seconds of speech (the oldest go), so a flooding peer bounds neither
// memory nor delay. Main thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "KbxObject.h"
#include "KbxRef.h"
#include "VskMixerControl.h"
#include "VskVoiceCodec.h"
#include "voice/VskPushToTalk.h"
#include "voice/VskVoiceCapture.h"

// Text of an OpenAL error code, for the log; "(Unknown Error)" for others.
char const* GetALErrorString(int error);

class VskVoiceChat : public VskPushToTalk {
public:
    // One sender's decoder state: the network client keeps one per peer.
    class Decoder : public KbxObject {
    public:
        VskVoiceCodec::Decoder codec_;
    };

    struct Packet {
        std::vector<std::uint8_t> data;
        KbxRef<Decoder> decoder;  // empty on packets made here
        int frames = 0;
    };

    static constexpr int num_buffers = 4;
    // The playback reserve: more than this many packets start it.
    static constexpr std::size_t start_reserve = 3;
    // Received speech kept at most (20-ms frames): four seconds.
    static constexpr int max_input_frames = 200;
    static constexpr float override_gain = 0.05f;

    VskVoiceChat();
    ~VskVoiceChat() override;
    VskVoiceChat(VskVoiceChat const&) = delete;
    VskVoiceChat& operator=(VskVoiceChat const&) = delete;

    // Opens the capture device (null: the default one; none found: only
    // listening) and makes the playback source and buffers in the current
    // context. False when the codec cannot be set or source or buffers
    // cannot be made.
    bool initialize(char const* captureDeviceName = nullptr);
    // Captures from the given source instead (injected samples); the
    // encoder is set up as for a device. False when the codec cannot be set.
    bool setCapture(std::unique_ptr<VskVoiceCapture> capture);

    // Once a frame: capture and encode, then play.
    void update();

    // Push to talk. Nothing without a capture device.
    bool capturing() const override { return capturing_; }
    void startCapture() override;
    void stopCapture() override;

    // A packet of a peer, with that peer's decoder; false when dropped.
    bool receivePacket(std::uint8_t const* data, std::size_t length, Decoder* decoder);
    // The gain the other sounds get: override_gain while received speech
    // plays and the option asks for it, fx_volume otherwise; the mixer is
    // flagged changed only when its gain changes.
    void applyOverride(VskMixerControl& mixer, bool voice_override, float fx_volume) const;

    // The steps of update.
    void captureData();
    void encodeCapturedData();
    int encodeData(std::int16_t const* samples, int count);
    // Appends the packet's samples to out; nothing for a packet without a
    // decoder or one its decoder refuses.
    void decodePacket(Packet const& packet, std::vector<std::int16_t>& out);
    void startPlayback();
    void updatePlayback();
    void stopPlayback();

    void clearInputPackets();
    void clearOutputPackets();

    std::unique_ptr<VskVoiceCapture> capture_device_;
    unsigned buffers_[num_buffers] = {0, 0, 0, 0};
    std::vector<unsigned> free_buffers_;
    unsigned source_ = 0;
    std::unique_ptr<VskVoiceCodec::Encoder> encoder_;
    int frame_size_ = 0;
    std::uint8_t codec_ = VskVoiceCodec::opus_8k;
    float gain_ = 1.0f;
    std::vector<std::int16_t> captured_;
    std::deque<Packet> input_packets_;
    std::deque<Packet> output_packets_;
    bool capturing_ = false;
    bool playing_ = false;
    // Received packets dropped: no decoder, a bad header, or over the cap.
    unsigned long dropped_packets_ = 0;
    // OpenAL's alSourcePlay; a test puts a failing one here.
    void (*source_play_)(unsigned source);

private:
    bool makeEncoder();
    // Stops the source and takes every buffer off it.
    void resetSource();
    int input_frames_ = 0;
    unsigned generation_ = 0;  // of the context source and buffers belong to
    std::vector<std::int16_t> samples_;  // one buffer's samples, kept between frames
    std::vector<std::uint8_t> packet_area_;
};
