/*
 * Carries radio speech both ways between OpenAL and two packet queues. While capturing, update()
 * fetches samples, encodes whole codec frames and appends packets to the output queue. In the
 * other direction receivePacket() checks and queues what peers send, and update() decodes it into
 * buffers queued on a single source. The flag playing_ decides whether update() tries to start
 * playback or feeds the one that runs. Source and buffers belong to the OpenAL context that is
 * current in initialize(), so the destructor compares context generations before it deletes them.
 */
#include "voice/VskVoiceChat.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>

#include "KbxLogger.h"
#include "VskSoundEnv.h"

namespace {

// The caller passes the code it has read: alGetError() clears the error, so asking again here
// would find none.
void logAL(char const* what, ALenum error) {
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "%s%s", what, GetALErrorString(error));
}

}  // namespace

char const* GetALErrorString(int error) {
    switch (error) {
    case AL_NO_ERROR: return "AL_NO_ERROR";
    case AL_INVALID_NAME: return "AL_INVALID_NAME";
    case AL_INVALID_ENUM: return "AL_INVALID_ENUM";
    case AL_INVALID_VALUE: return "AL_INVALID_VALUE";
    case AL_INVALID_OPERATION: return "AL_INVALID_OPERATION";
    case AL_OUT_OF_MEMORY: return "AL_OUT_OF_MEMORY";
    default: return "(Unknown Error)";
    }
}

VskPushToTalk::~VskPushToTalk() = default;

// Both places that start the source call through source_play_, which is alSourcePlay unless it is
// replaced.
VskVoiceChat::VskVoiceChat() : source_play_(alSourcePlay) {}

VskVoiceChat::~VskVoiceChat() {
    encoder_.reset();
    capture_device_.reset();
    // Names of a context that is gone are not ours to delete in another.
    if (generation_ != 0 && generation_ == VskSoundEnv::generation()) {
        if (source_) {
            // The buffers have to be detached first, as OpenAL refuses to delete a buffer that a
            // source still uses.
            resetSource();
            alDeleteSources(1, &source_);
        }
        if (buffers_[0]) alDeleteBuffers(num_buffers, buffers_);
    }
    clearInputPackets();
    clearOutputPackets();
}

// A null or empty name selects the default capture device. A device that does not open is no
// failure, as listening still works; a refused codec or missing OpenAL objects are.
bool VskVoiceChat::initialize(char const* captureDeviceName) {
    std::string name = captureDeviceName ? captureDeviceName : "";
    if (name.empty()) {
        char const* d = alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
        if (d) name = d;
    }
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Initialize OpenAL capture device: %s", name.empty() ? "NULL" : name.c_str());
    if (auto device = VskALCapture::open(name.empty() ? nullptr : name.c_str())) {
        capture_device_ = std::move(device);
        if (!makeEncoder()) return false;
    } else {
        Kbx::log.logPuts(Kbx::LOG_WARNING,
                         "VskVoiceChat: Open capture device failed! Only listening will be supported.");
    }
    // Drops an older error, which the check below would otherwise blame on alGenSources.
    alGetError();
    alGenSources(1, &source_);
    if (ALenum const e = alGetError(); e != AL_NO_ERROR || source_ == 0) {
        logAL("VskVoiceChat: Create source failed: ", e);
        // With a zero source, startPlayback() and updatePlayback() return at once.
        source_ = 0;
        return false;
    }
    // Set before the buffers are made, so that the destructor deletes the source even if they
    // fail.
    generation_ = VskSoundEnv::generation();
    alGenBuffers(num_buffers, buffers_);
    if (ALenum const e = alGetError(); e != AL_NO_ERROR) {
        logAL("VskVoiceChat: Create buffers failed: ", e);
        // A zero first name tells the destructor that there are no buffers to delete.
        std::fill(std::begin(buffers_), std::end(buffers_), 0u);
        return false;
    }
    return true;
}

// The new capture has not been started, so capturing_ is reset. Null removes the capture and
// counts as success.
bool VskVoiceChat::setCapture(std::unique_ptr<VskVoiceCapture> capture) {
    capturing_ = false;
    capture_device_ = std::move(capture);
    return !capture_device_ || makeEncoder();
}

bool VskVoiceChat::makeEncoder() {
    encoder_ = std::make_unique<VskVoiceCodec::Encoder>();
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskVoiceChat: Set codec = %d", int(codec_));
    frame_size_ = encoder_->setCodec(codec_);
    // A size of 0 is not an error. Frames of 2 samples are used instead, which gives encodeData()
    // a size it can divide by. Only a negative size means that the codec was refused.
    if (frame_size_ == 0) frame_size_ = 2;
    if (frame_size_ < 0) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskVoiceChat: Set codec failed!");
        encoder_.reset();
        return false;
    }
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskVoiceChat: Frame size = %d", frame_size_);
    return true;
}

void VskVoiceChat::update() {
    if (capture_device_ && capturing_) {
        captureData();
        if (!captured_.empty()) encodeCapturedData();
    }
    if (playing_)
        updatePlayback();
    else if (!input_packets_.empty())
        startPlayback();
}

// ---- capture ----

void VskVoiceChat::startCapture() {
    // A repeated start must not get through, because the clear below would throw away speech not
    // yet encoded.
    if (!capture_device_ || capturing_) return;
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskVoiceChat: start capture");
    // Less than a frame may be left from the last transmission and would otherwise be sent at the
    // head of this one.
    captured_.clear();
    if (int const e = capture_device_->start()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskVoiceChat: alcCaptureStart() failed: %s", GetALCErrorString(e));
        return;
    }
    // Set only after the device has started, so after a failure the next call tries again.
    capturing_ = true;
}

void VskVoiceChat::stopCapture() {
    if (!capture_device_) return;
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskVoiceChat: stop capture");
    int const e = capture_device_->stop();
    // Cleared even if stopping failed, so that update() fetches no more.
    capturing_ = false;
    if (e) Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskVoiceChat: alcCaptureStop() failed: %s", GetALCErrorString(e));
}

void VskVoiceChat::captureData() {
    if (!capture_device_) return;
    int const n = capture_device_->available();
    if (n <= 0) return;
    std::size_t const old = captured_.size();
    // The new samples are fetched in place behind those still waiting. If that fails, the vector
    // shrinks back, or the added zeros would be sent as silence.
    captured_.resize(old + std::size_t(n));
    if (int const e = capture_device_->fetch(captured_.data() + old, n)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskVoiceChat: alcCaptureSamples() failed: %s", GetALCErrorString(e));
        captured_.resize(old);
    }
}

// Encodes packet after packet and keeps the rest that does not fill a frame. With frames of 160
// samples, 500 captured samples give 480 encoded ones, and 20 wait for the next update.
void VskVoiceChat::encodeCapturedData() {
    std::size_t done = 0;
    while (done < captured_.size()) {
        int const n = encodeData(captured_.data() + done, int(captured_.size() - done));
        // Zero means that less than a frame is left or that there is no encoder. Going on would
        // loop forever.
        if (n <= 0) break;
        done += std::size_t(n);
    }
    captured_.erase(captured_.begin(), captured_.begin() + long(done));
}

int VskVoiceChat::encodeData(std::int16_t const* samples, int count) {
    if (!encoder_ || frame_size_ <= 0) return 0;
    // The division rounds down to whole frames. What exceeds the limit of one packet is taken by
    // the caller's next pass.
    int const frames = std::min(count / frame_size_, VskVoiceCodec::max_encoded_frames);
    int const n = frame_size_ * frames;
    if (n <= 0) return 0;
    packet_area_.resize(VskVoiceCodec::max_packet_bytes);
    int const bytes = encoder_->encode(samples, n, packet_area_.data(), int(packet_area_.size()));
    // Samples that cannot be encoded are dropped all the same: kept, they
    // would pile up for as long as the key is held.
    if (bytes <= 0) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskVoiceChat: encoding failed");
        return n;
    }
    // The packet gets its own copy, because packet_area_ is used again for the next one. It is
    // there to be sent, not played, so it has no decoder.
    output_packets_.push_back(Packet{{packet_area_.begin(), packet_area_.begin() + bytes}, nullptr, frames});
    return n;
}

// ---- received packets ----

bool VskVoiceChat::receivePacket(std::uint8_t const* data, std::size_t length, Decoder* decoder) {
    // The first drop is a warning, the rest (a flood) only debug lines.
    auto drop = [this](char const* why) {
        Kbx::log.logPrintf(dropped_packets_++ ? Kbx::LOG_DEBUG : Kbx::LOG_WARNING, "VskVoiceChat: voice packet %s",
                           why);
        return false;
    };
    if (!decoder) return drop("of a sender without a decoder dropped");
    VskVoiceCodec::Header h;
    // The check fills in the number of frames, so the cap can be applied without decoding.
    // Decoding waits until playback.
    VskVoiceCodec::Status const s = VskVoiceCodec::check(data, length, h);
    if (s != VskVoiceCodec::Status::ok) return drop(VskVoiceCodec::statusText(s));
    // The oldest speech goes first: what is said now stays close behind.
    while (!input_packets_.empty() && input_frames_ + h.frames > max_input_frames) {
        input_frames_ -= input_packets_.front().frames;
        input_packets_.pop_front();
        drop("dropped, too much speech waiting");
    }
    input_packets_.push_back(Packet{{data, data + length}, decoder, h.frames});
    // input_frames_ is the sum of the frames in the queue. Code that takes packets out must lower
    // it too, or the cap would drop speech because of packets long gone.
    input_frames_ += h.frames;
    return true;
}

// Appends to out, which lets updatePlayback() join several packets. The vector grows by the
// largest packet, is decoded into and is then cut to the n samples delivered, so a refused packet
// adds nothing.
void VskVoiceChat::decodePacket(Packet const& packet, std::vector<std::int16_t>& out) {
    if (!packet.decoder) return;
    std::size_t const old = out.size();
    out.resize(old + VskVoiceCodec::max_packet_samples);
    int const n = packet.decoder->codec_.decode(packet.data.data(), packet.data.size(), out.data() + old,
                                                 VskVoiceCodec::max_packet_samples);
    out.resize(old + std::size_t(n));
    if (n == 0)
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskVoiceChat: voice packet refused (%s)",
                           VskVoiceCodec::statusText(packet.decoder->codec_.status()));
}

// While speech plays the mixer gets override_gain, otherwise fx_volume. changed_ is set only when
// the gain differs, so repeated calls do not mark an unchanged mixer. Without voice_override the
// mixer is left as it is.
void VskVoiceChat::applyOverride(VskMixerControl& mixer, bool voice_override, float fx_volume) const {
    if (!voice_override) return;
    float const want = playing_ ? override_gain : fx_volume;
    if (mixer.gain_ != want) {
        mixer.gain_ = want;
        mixer.changed_ = true;
    }
}

// ---- playback ----

void VskVoiceChat::resetSource() {
    // Stopping comes first, since OpenAL does not let the buffer of a playing source be changed.
    // Setting buffer 0 then empties the whole queue.
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alGetError();
}

void VskVoiceChat::startPlayback() {
    // Waits for more than start_reserve packets, so that playback begins with some speech in hand.
    // Exactly start_reserve is not enough.
    if (!source_ || input_packets_.size() <= start_reserve) return;
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskVoiceChat: start playback");
    int i = 0;
    while (!input_packets_.empty() && i < num_buffers) {
        Packet const p = std::move(input_packets_.front());
        input_packets_.pop_front();
        input_frames_ -= p.frames;
        samples_.clear();
        decodePacket(p, samples_);
        if (samples_.empty()) {
            Kbx::log.logPuts(Kbx::LOG_ERROR, "VskVoiceChat: Warning - Empty voice packet after decoding");
            // i stays as it is, so the next packet that decodes gets this buffer.
            continue;
        }
        alGetError();
        // The size is in bytes, two per sample: 160 samples are 320 bytes.
        alBufferData(buffers_[i], AL_FORMAT_MONO16, samples_.data(), ALsizei(samples_.size() * 2),
                     VskVoiceCodec::sample_rate);
        if (ALenum const e = alGetError(); e != AL_NO_ERROR) {
            logAL("VskVoiceChat: alBufferData failed: ", e);
            resetSource();
            return;
        }
        alSourceQueueBuffers(source_, 1, &buffers_[i]);
        if (ALenum const e = alGetError(); e != AL_NO_ERROR) {
            logAL("VskVoiceChat: alSourceQueueBuffers failed: ", e);
            resetSource();
            return;
        }
        ++i;
    }
    if (i == 0) return;  // nothing that decoded
    alSourcef(source_, AL_GAIN, gain_);
    alGetError();
    source_play_(source_);
    // A failed start leaves nothing queued: the buffers are filled again
    // at the next start.
    if (ALenum const e = alGetError(); e != AL_NO_ERROR) {
        logAL("VskVoiceChat: alSourcePlay failed: ", e);
        resetSource();
        return;
    }
    playing_ = true;
    // Names left from the last playback may be queued again by now. A buffer counts as free only
    // after updatePlayback() has unqueued it.
    free_buffers_.clear();
}

// Takes back the buffers that have been played, puts all waiting speech into one of them, and then
// restarts a source that ran dry or ends playback.
void VskVoiceChat::updatePlayback() {
    if (!source_) return;
    alSourcef(source_, AL_GAIN, gain_);
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
        ALuint b = 0;
        alGetError();
        alSourceUnqueueBuffers(source_, 1, &b);
        if (ALenum const e = alGetError(); e != AL_NO_ERROR) {
            logAL("VskVoiceChat::updatePlayback() alSourceUnqueueBuffers failed: ", e);
            return;
        }
        free_buffers_.push_back(b);
    }
    if (!free_buffers_.empty() && !input_packets_.empty()) {
        samples_.clear();
        // All waiting packets share one buffer, so a backlog costs a single free buffer: three
        // packets of 160 samples become one of 480.
        for (Packet const& p : input_packets_) decodePacket(p, samples_);
        input_packets_.clear();
        input_frames_ = 0;
        if (!samples_.empty()) {
            ALuint const b = free_buffers_.front();
            alGetError();
            alBufferData(b, AL_FORMAT_MONO16, samples_.data(), ALsizei(samples_.size() * 2),
                         VskVoiceCodec::sample_rate);
            if (ALenum const e = alGetError(); e != AL_NO_ERROR) {
                logAL("VskVoiceChat::updatePlayback() alBufferData failed: ", e);
                return;
            }
            alSourceQueueBuffers(source_, 1, &b);
            if (ALenum const e = alGetError(); e != AL_NO_ERROR) {
                logAL("VskVoiceChat::updatePlayback() alSourceQueueBuffers failed: ", e);
                return;
            }
            // Removed only once it is queued, so after a failure above the buffer is still listed
            // as free.
            free_buffers_.erase(free_buffers_.begin());
        }
    }
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return;
    ALint queued = 0;
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    // The source stops by itself when its queue runs out. Played buffers were unqueued above, so
    // what is queued now is new speech and needs another start.
    if (queued > 0) {
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskVoiceChat: restart playback (%d buffers in queue)", queued);
        alGetError();
        source_play_(source_);
        if (ALenum const e = alGetError(); e != AL_NO_ERROR)
            logAL("VskVoiceChat::updatePlayback() alSourcePlay failed: ", e);
    } else {
        // Nothing is left to play. Speech that comes later has to build up the reserve again.
        stopPlayback();
    }
}

void VskVoiceChat::stopPlayback() {
    if (!source_) return;
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    for (ALint k = 0; k < processed; ++k) {
        ALuint b = 0;
        alGetError();
        alSourceUnqueueBuffers(source_, 1, &b);
        if (ALenum const e = alGetError(); e != AL_NO_ERROR) {
            logAL("VskVoiceChat::updatePlayback() alSourceUnqueueBuffers failed ", e);
            return;
        }
    }
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskVoiceChat: stop playback (%d unqueued buffers)", processed);
    alGetError();
    alSourceStop(source_);
    if (ALenum const e = alGetError(); e != AL_NO_ERROR) {
        logAL("VskVoiceChat::updatePlayback() alSourceStop failed: ", e);
        return;
    }
    // Detaches whatever is still queued, so the next startPlayback() can fill the buffers from the
    // first one on.
    alSourcei(source_, AL_BUFFER, 0);
    // Comes last: after an early return above playing_ is still true, and the next update() goes
    // through updatePlayback() again.
    playing_ = false;
}

// Queue and frame count are cleared together to keep them in step.
void VskVoiceChat::clearInputPackets() {
    input_packets_.clear();
    input_frames_ = 0;
}

void VskVoiceChat::clearOutputPackets() { output_packets_.clear(); }
