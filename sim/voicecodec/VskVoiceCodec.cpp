/*
 * Packs 160-sample frames of 16-bit speech into one packet and unpacks them again. Encoding puts
 * each frame behind its own length and fills in the header last, when the frame count and payload
 * size are settled. Decoding first sends the whole packet through check, then walks the same
 * lengths again without bounds tests, so it depends on check having passed. The encoder and
 * decoder states live across packets, and setCodec has to succeed before encode produces anything.
 */
#include "VskVoiceCodec.h"

#include <opus.h>

#include <algorithm>

namespace VskVoiceCodec {

namespace {

// Speech at 8 kHz, about 2.4 kB/s: well inside the server's voice budget.
// Complexity 5 keeps nearly all of 10's fidelity at about half its time.
constexpr opus_int32 bitrate = 20000;
constexpr int complexity = 5;
// The largest frame libopus makes or accepts.
constexpr int max_frame_bytes = 1275;

// Low byte first, whatever the host's byte order: 0x34, 0x12 gives 0x1234.
unsigned get16(std::uint8_t const* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

void put16(std::uint8_t* p, unsigned v) {
    p[0] = static_cast<std::uint8_t>(v & 0xff);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
}

}  // namespace

char const* statusText(Status status) {
    switch (status) {
    case Status::ok: return "ok";
    case Status::truncated: return "truncated";
    case Status::oversized: return "oversized";
    case Status::bad_version: return "unknown version";
    case Status::bad_codec: return "unknown codec";
    case Status::bad_frame: return "bad frame";
    }
    return "unknown";
}

int frameSize(int codec) { return codec == opus_8k ? frame_samples : -1; }

Status check(std::uint8_t const* data, std::size_t length, Header& header, int max_samples) {
    if (!data || length < header_size) return Status::truncated;
    Header h;
    h.version = data[0];
    h.codec = data[1];
    h.sequence = static_cast<std::uint16_t>(get16(data + 2));
    h.frames = data[4];
    h.payload_length = static_cast<std::uint16_t>(get16(data + 5));
    if (h.version != version) return Status::bad_version;
    if (h.codec != opus_8k) return Status::bad_codec;
    if (h.frames == 0) return Status::bad_frame;
    // Bounds the decoder's output before any frame is read: 3 frames need 480 samples, so an area
    // of 320 refuses them.
    if (static_cast<long>(h.frames) * frame_samples > max_samples) return Status::oversized;
    std::size_t const body = length - header_size;
    if (body < h.payload_length) return Status::truncated;
    if (body > h.payload_length) return Status::oversized;
    std::uint8_t const* p = data + header_size;
    std::size_t left = h.payload_length;
    for (int f = 0; f < h.frames; ++f) {
        if (left < 2) return Status::truncated;
        std::size_t const n = get16(p);
        p += 2;
        left -= 2;
        // Checked before n is compared with what is left, so a length above 1275 is a bad frame
        // even when the packet is also too short for it.
        if (n == 0 || n > static_cast<std::size_t>(max_frame_bytes)) return Status::bad_frame;
        if (n > left) return Status::truncated;
        p += n;
        left -= n;
    }
    if (left != 0) return Status::oversized;
    // Copied only after every test has passed; on a refusal the caller's header keeps its old
    // contents.
    header = h;
    return Status::ok;
}

// ---- encoder ----

Encoder::~Encoder() {
    if (state_) opus_encoder_destroy(state_);
}

int Encoder::setCodec(int codec) {
    int const size = frameSize(codec);
    if (size < 0) return -1;
    // A repeated call keeps the existing encoder and its signal history.
    if (!state_) {
        int error = OPUS_OK;
        state_ = opus_encoder_create(sample_rate, 1, OPUS_APPLICATION_VOIP, &error);
        if (error != OPUS_OK || !state_) {
            state_ = nullptr;
            return -1;
        }
        opus_encoder_ctl(state_, OPUS_SET_BITRATE(bitrate));
        opus_encoder_ctl(state_, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
        opus_encoder_ctl(state_, OPUS_SET_COMPLEXITY(complexity));
    }
    return size;
}

int Encoder::encode(std::int16_t const* samples, int count, std::uint8_t* out, int capacity) {
    if (!state_ || !samples || !out || count <= 0 || count % frame_samples != 0) return 0;
    int const frames = count / frame_samples;
    if (frames > max_encoded_frames) return 0;
    // The payload length is 16 bits: never beyond the packet area.
    capacity = std::min(capacity, max_packet_bytes);
    int pos = static_cast<int>(header_size);
    for (int f = 0; f < frames; ++f) {
        // Two bytes are set aside for the frame's length. With capacity 9 the first frame has 9 -
        // 7 - 2 = 0 bytes of room and the call gives 0.
        int const room = std::min(capacity - pos - 2, max_encoded_frame_bytes);
        if (room < 1) return 0;
        opus_int32 const n = opus_encode(state_, samples + f * frame_samples, frame_samples, out + pos + 2, room);
        if (n < 1) return 0;
        put16(out + pos, static_cast<unsigned>(n));
        pos += 2 + n;
    }
    out[0] = version;
    out[1] = opus_8k;
    put16(out + 2, sequence_);
    out[4] = static_cast<std::uint8_t>(frames);
    put16(out + 5, static_cast<unsigned>(pos) - header_size);
    // Counts only finished packets, so a failed call leaves no gap in the numbering; after 65535
    // it wraps to 0.
    ++sequence_;
    return pos;
}

// ---- decoder ----

Decoder::Decoder() {
    int error = OPUS_OK;
    state_ = opus_decoder_create(sample_rate, 1, &error);
    if (error != OPUS_OK) state_ = nullptr;
}

Decoder::~Decoder() {
    if (state_) opus_decoder_destroy(state_);
}

int Decoder::decode(std::uint8_t const* data, std::size_t length, std::int16_t* out, int capacity) {
    Header h;
    // With the full area at most 102 frames pass, as 102 * 160 = 16320 fits in 16384.
    status_ = check(data, length, h, std::min(capacity, max_packet_samples));
    if (status_ != Status::ok) return 0;
    if (!state_ || !out) {
        status_ = Status::bad_frame;
        return 0;
    }
    std::uint8_t const* p = data + header_size;
    int done = 0;
    for (int f = 0; f < h.frames; ++f) {
        int const n = static_cast<int>(get16(p));
        p += 2;
        // A frame of another duration would write past its share.
        if (opus_packet_get_nb_samples(p, n, sample_rate) != frame_samples ||
            opus_decode(state_, p, n, out + done, frame_samples, 0) != frame_samples) {
            // Earlier frames of this packet may already be in out; the 0 returned tells the caller
            // to use none of them.
            status_ = Status::bad_frame;
            return 0;
        }
        p += n;
        done += frame_samples;
    }
    return done;
}

}  // namespace VskVoiceCodec
