#pragma once
// Voice packets as simulators and server exchange them: Opus at 8 kHz
// mono in 20-ms frames behind a small header. The server relays the bytes
// unchanged; both ends agree on the codec id announced at connection.
//
// A packet, multi-byte fields little-endian:
//   u8 version (1), u8 codec (1), u16 sequence, u8 frame count (>= 1),
//   u16 payload length, then the payload: for each frame a u16 length and
//   that many bytes of one Opus frame.
//
// Decoding refuses anything else before libopus sees it: another version
// or codec, a length that is not exactly the payload's, frames that would
// not fit the caller's sample area. No exceptions; failures give 0.

#include <cstddef>
#include <cstdint>

struct OpusDecoder;
struct OpusEncoder;

namespace VskVoiceCodec {

inline constexpr std::uint8_t version = 1;
inline constexpr std::uint8_t opus_8k = 1;  // the one codec id
inline constexpr int sample_rate = 8000;
inline constexpr int frame_samples = 160;  // 20 ms
inline constexpr std::size_t header_size = 7;
// The areas of one packet: bytes when encoding, samples when decoding.
inline constexpr int max_packet_bytes = 16384;
inline constexpr int max_packet_samples = 16384;
// Frames of one packet: what fits the sample area.
inline constexpr int max_frames = max_packet_samples / frame_samples;
// What one packet made here holds at most: one second, within the server's
// 8-KiB relay limit however the frames vary.
inline constexpr int max_encoded_frames = 50;
inline constexpr int max_encoded_frame_bytes = 80;

struct Header {
    std::uint8_t version = 0;
    std::uint8_t codec = 0;
    std::uint16_t sequence = 0;
    std::uint8_t frames = 0;
    std::uint16_t payload_length = 0;
};

enum class Status {
    ok,
    truncated,      // shorter than its header or its frames say
    oversized,      // bytes beyond the payload, or more frames than fit
    bad_version,
    bad_codec,
    bad_frame,      // a frame's length or content libopus refuses
};
char const* statusText(Status status);

// Reads the header and walks the frame lengths; nothing is decoded.
Status check(std::uint8_t const* data, std::size_t length, Header& header, int max_samples = max_packet_samples);

// Samples per frame of a codec id; -1 for an id we do not speak.
int frameSize(int codec);

class Encoder {
public:
    Encoder() = default;
    ~Encoder();
    Encoder(Encoder const&) = delete;
    Encoder& operator=(Encoder const&) = delete;

    // Samples per frame; -1 when the codec is not ours or libopus fails.
    int setCodec(int codec);
    // Encodes count samples, a whole number of frames (at most
    // max_encoded_frames), into out; the packet's size, 0 when it cannot be
    // made or would not fit capacity.
    int encode(std::int16_t const* samples, int count, std::uint8_t* out, int capacity);

    std::uint16_t sequence_ = 0;  // of the next packet

private:
    OpusEncoder* state_ = nullptr;
};

class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(Decoder const&) = delete;
    Decoder& operator=(Decoder const&) = delete;

    // Decodes one packet into out (capacity samples): the number of
    // samples, 0 when the packet is refused (status() says why).
    int decode(std::uint8_t const* data, std::size_t length, std::int16_t* out, int capacity);
    Status status() const { return status_; }

private:
    OpusDecoder* state_ = nullptr;
    Status status_ = Status::ok;
};

}  // namespace VskVoiceCodec
