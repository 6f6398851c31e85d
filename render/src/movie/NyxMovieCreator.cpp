/*
 * Encodes a run of equally sized RGB images into a video file with the FFmpeg libraries. open
 * picks the container from the file name, sets up stream and encoder and writes the file header;
 * writeImageToVideo then converts an image to the encoder's pixel format, sends it and writes
 * whatever packets are ready. Both close and the error paths end in finish, which can drain the
 * encoder and write the trailer, and then frees everything. Frame rate, bit rate and the other
 * encoder settings are read while open runs, so they have to be set before it.
 */
#include "NyxMovieCreator.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cstring>

#include "KbxLogger.h"
#include "NyxImage.h"

namespace {

struct CodecName {
    char const* name;
    AVCodecID id;
};

// The codec names callers may give. "mpeg4" stays the MS-MPEG-4 v2 stream
// it always was (players of the time knew it as DivX), and "mpeg1movie",
// the options' default, is no encoder name: MPEG-1 is the nearest.
constexpr CodecName codec_names[] = {
    {"mpeg4", AV_CODEC_ID_MSMPEG4V2},
    {"msmpeg4v2", AV_CODEC_ID_MSMPEG4V2},
    {"mpeg1video", AV_CODEC_ID_MPEG1VIDEO},
    {"mpeg2video", AV_CODEC_ID_MPEG2VIDEO},
    {"wmv1", AV_CODEC_ID_WMV1},
    {"wmv2", AV_CODEC_ID_WMV2},
    {"mpeg1movie", AV_CODEC_ID_MPEG1VIDEO},
};

// Containers whose encoders put their stream headers into the file header.
bool wantsGlobalHeader(AVOutputFormat const* fmt) {
    for (char const* name : {"mp4", "mov", "3gp"})
        if (std::strcmp(fmt->name, name) == 0) return true;
    return false;
}

std::string errorText(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return text;
}

// A tolerance of 4000000 times 1024 is 4096000000, past INT_MAX, and comes out as 2147483647.
int clampToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

bool NyxMovieCreator::video_system_initialized_ = false;

void NyxMovieCreator::initVideoSystem() { video_system_initialized_ = true; }

NyxMovieCreator::NyxMovieCreator() : codec_("mjpeg") {
    if (!video_system_initialized_) initVideoSystem();
}

// A movie still open is finished here too; a failure then shows only in the log.
NyxMovieCreator::~NyxMovieCreator() { close(); }

// Names must match exactly, case included; a name outside the table gives AV_CODEC_ID_NONE, on
// which open gives up.
int NyxMovieCreator::getCodecID(std::string const& name) {
    for (CodecName const& c : codec_names)
        if (name == c.name) return c.id;
    return AV_CODEC_ID_NONE;
}

// Turns the id back into one name, so "mpeg4" ends up at the msmpeg4v2 encoder. An id added to
// codec_names needs a case here as well, or add_video_stream finds no encoder.
char const* NyxMovieCreator::encoderName(int codec_id) {
    switch (codec_id) {
    case AV_CODEC_ID_MSMPEG4V2:
        return "msmpeg4v2";
    case AV_CODEC_ID_MPEG1VIDEO:
        return "mpeg1video";
    case AV_CODEC_ID_MPEG2VIDEO:
        return "mpeg2video";
    case AV_CODEC_ID_WMV1:
        return "wmv1";
    case AV_CODEC_ID_WMV2:
        return "wmv2";
    default:
        return nullptr;
    }
}

bool NyxMovieCreator::open(char const* filename, int width, int height) {
    Kbx::log.logPrintf(Kbx::LOG_INFO, "NyxMovieCreator: open file: %s, %dx%d", filename ? filename : "", width, height);
    if (isOpen()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxMovieCreator: %s is still open", filename_.c_str());
        return false;
    }
    if (!filename || !*filename) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "NyxMovieCreator: no file name");
        return false;
    }
    // The rate becomes the denominator of the encoder's time base, so it cannot be zero.
    if (frame_rate_ <= 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxMovieCreator: unsupported frame rate %d", frame_rate_);
        return false;
    }
    if (width <= 0 || height <= 0 ||
        av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(height), 0, nullptr) < 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxMovieCreator: unsupported movie size %dx%d", width, height);
        return false;
    }

    AVOutputFormat const* fmt = av_guess_format(nullptr, filename, nullptr);
    if (!fmt) {
        Kbx::log.logPuts(Kbx::LOG_ERROR,
                         "NyxMovieCreator: Could not deduce output format from file extension: using MPEG.");
        fmt = av_guess_format("mpeg", nullptr, nullptr);
    }
    if (!fmt) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "NyxMovieCreator: Could not find suitable output format");
        return false;
    }
    int const codec_id = getCodecID(codec_);
    if (codec_id == AV_CODEC_ID_NONE) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxMovieCreator: could not find encoder for codec '%s'", codec_.c_str());
        return false;
    }

    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, fmt, nullptr, filename) < 0 || !oc) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Memory error");
        return false;
    }
    // From here on errors leave through finish, which needs oc_ and fmt_ set. The checks above can
    // simply return because they hold nothing that needs freeing.
    oc_ = oc;
    fmt_ = fmt;
    filename_ = filename;
    width_ = width;
    height_ = height;
    frame_count_ = 0;

    video_st_ = add_video_stream(oc_, codec_id, width, height);
    if (!video_st_ || !open_video(oc_, video_st_)) {
        finish(false);
        return false;
    }
    av_dump_format(oc_, 0, filename, 1);

    // Formats with AVFMT_NOFILE do their own output, so pb is neither opened here nor closed in
    // finish.
    if (!(fmt_->flags & AVFMT_NOFILE)) {
        int const err = avio_open(&oc_->pb, filename, AVIO_FLAG_WRITE);
        if (err < 0) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxMovieCreator: Could not open %s: %s", filename,
                               errorText(err).c_str());
            finish(false);
            return false;
        }
    }
    // Writing the header can change the stream's time base, hence the rescaling in writePackets.
    int const err = avformat_write_header(oc_, nullptr);
    if (err < 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxMovieCreator: could not write the header of %s: %s", filename,
                           errorText(err).c_str());
        finish(false);
        return false;
    }
    return true;
}

// The stream belongs to oc and is freed with it, while enc_ is freed by close_video; a half-done
// setup can therefore return null and leave the rest to the finish call in open.
AVStream* NyxMovieCreator::add_video_stream(AVFormatContext* oc, int codec_id, int width, int height) {
    char const* name = encoderName(codec_id);
    AVCodec const* codec = name ? avcodec_find_encoder_by_name(name) : nullptr;
    if (!codec) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxMovieCreator: codec not found: %s", name ? name : "none");
        return nullptr;
    }
    AVStream* st = avformat_new_stream(oc, nullptr);
    enc_ = avcodec_alloc_context3(codec);
    if (!st || !enc_) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "NyxMovieCreator::add_video_stream: Could not alloc stream!");
        return nullptr;
    }
    AVCodecContext* c = enc_;
    c->codec_id = codec->id;
    c->codec_type = AVMEDIA_TYPE_VIDEO;
    c->bit_rate = std::int64_t(bit_rate_) * 1024;
    c->bit_rate_tolerance = clampToInt(std::int64_t(bit_rate_tolerance_) * 1024);
    c->width = width;
    c->height = height;
    // One tick is one frame: at 25 frames a second, frame 50 lies at 50 / 25 = 2 seconds.
    c->time_base = AVRational{1, frame_rate_};
    c->framerate = AVRational{frame_rate_, 1};
    c->gop_size = gop_size_;
    c->qmin = qmin_;
    c->qmax = qmax_;
    c->mb_decision = mb_decision_;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    if (c->codec_id == AV_CODEC_ID_MPEG1VIDEO || c->codec_id == AV_CODEC_ID_MPEG2VIDEO) c->max_b_frames = 2;
    if (c->codec_id == AV_CODEC_ID_MPEG1VIDEO) c->mb_decision = FF_MB_DECISION_RD;
    // Has to be set before avcodec_open2, which makes the stream headers that open_video then
    // copies to the stream's parameters.
    if (wantsGlobalHeader(oc->oformat)) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    st->time_base = c->time_base;
    return st;
}

bool NyxMovieCreator::open_video(AVFormatContext* /*oc*/, AVStream* st) {
    AVCodec const* codec = enc_->codec;
    int err = avcodec_open2(enc_, codec, nullptr);
    if (err < 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxMovieCreator: could not open codec %s at %dx%d, %d fps: %s", codec->name,
                           enc_->width, enc_->height, frame_rate_, errorText(err).c_str());
        return false;
    }
    err = avcodec_parameters_from_context(st->codecpar, enc_);
    if (err >= 0) {
        picture_ = alloc_picture(enc_->pix_fmt, enc_->width, enc_->height, true);
        // Has no buffer of its own: write_video_frame points it at the caller's pixels for each
        // frame.
        tmp_picture_ = alloc_picture(AV_PIX_FMT_RGB24, enc_->width, enc_->height, false);
        packet_ = av_packet_alloc();
        sws_ = sws_getContext(enc_->width, enc_->height, AV_PIX_FMT_RGB24, enc_->width, enc_->height, enc_->pix_fmt,
                              SWS_BICUBIC, nullptr, nullptr, nullptr);
    }
    if (err < 0 || !picture_ || !tmp_picture_ || !packet_ || !sws_) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "NyxMovieCreator: Could not allocate picture");
        return false;
    }
    return true;
}

AVFrame* NyxMovieCreator::alloc_picture(int pix_format, int width, int height, bool alloc_buffer) {
    AVFrame* picture = av_frame_alloc();
    if (!picture) return nullptr;
    picture->format = pix_format;
    picture->width = width;
    picture->height = height;
    // av_frame_free sets picture to null, so a failed buffer gives a null result.
    if (alloc_buffer && av_frame_get_buffer(picture, 0) < 0) av_frame_free(&picture);
    return picture;
}

int NyxMovieCreator::writeImageToVideo(NyxImage& image) {
    if (!isOpen()) return AVERROR(EINVAL);
    if (image.format() != NyxImage::RGB_24 || image.width() != width_ || image.height() != height_ ||
        !image.hasPixels()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxMovieCreator: frame refused: %s %dx%d, the movie takes RGB_24 %dx%d",
                           NyxImage::formatToString(image.format()), image.width(), image.height(), width_, height_);
        return AVERROR(EINVAL);
    }
    // Images start at the bottom row, video frames at the top. The flip works on the caller's
    // image and is not undone.
    image.flipVertical();
    int const err = write_video_frame(image.getData(0), oc_, video_st_, AV_PIX_FMT_RGB24);
    // A failure ends the movie. If the output itself reported an error the trailer is left out;
    // after an encoder error it is still attempted.
    if (err < 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR,
                           "NyxMovieCreator: Error while writing video frame %d of %s: %s; capture stopped",
                           frame_count_, filename_.c_str(), errorText(err).c_str());
        // A file that refuses bytes takes no trailer either.
        finish(!oc_->pb || oc_->pb->error >= 0);
    }
    return err;
}

int NyxMovieCreator::write_video_frame(unsigned char const* pixels, AVFormatContext* /*oc*/, AVStream* /*st*/,
                                       int src_format) {
    auto const src = static_cast<AVPixelFormat>(src_format);
    // The converter is made for RGB 24; the encoder's own format goes as it is.
    if (src != AV_PIX_FMT_RGB24 && src != enc_->pix_fmt) return AVERROR(EINVAL);
    // Sets pointers and row sizes only and copies nothing, so pixels has to last until the frame
    // is converted. Alignment 1 means rows without padding: 322 RGB pixels take 966 bytes.
    int err = av_image_fill_arrays(tmp_picture_->data, tmp_picture_->linesize, pixels, src, width_, height_, 1);
    if (err < 0) return err;
    tmp_picture_->format = src;
    AVFrame* frame = tmp_picture_;
    if (src != enc_->pix_fmt) {
        // The encoder may still hold the last picture (B-frames): then it
        // gets a fresh buffer rather than a copy we would overwrite anyway.
        if (!av_frame_is_writable(picture_)) {
            av_frame_unref(picture_);
            // av_frame_unref has reset these fields, and av_frame_get_buffer needs them to size
            // the new buffer.
            picture_->format = enc_->pix_fmt;
            picture_->width = width_;
            picture_->height = height_;
            if ((err = av_frame_get_buffer(picture_, 0)) < 0) return err;
        }
        sws_scale(sws_, tmp_picture_->data, tmp_picture_->linesize, 0, height_, picture_->data, picture_->linesize);
        frame = picture_;
    }
    frame->pts = frame_count_;
    // writePackets emptied the encoder after the frame before; without that, this call could
    // answer EAGAIN and not take the frame.
    if ((err = avcodec_send_frame(enc_, frame)) < 0) return err;
    ++frame_count_;
    err = writePackets();
    return err < 0 ? err : 0;
}

int NyxMovieCreator::writePackets() {
    for (;;) {
        int err = avcodec_receive_packet(enc_, packet_);
        // Both are normal ends: EAGAIN means that the encoder wants more frames, as when it holds
        // some back for B-frames, and AVERROR_EOF that draining is complete.
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return 0;
        if (err < 0) return err;
        // Every packet is one frame; containers with edit lists (mov) drop
        // a last frame that lasts no time.
        if (packet_->duration <= 0) packet_->duration = 1;
        // The stream counts in its own ticks: with 1/25 for the encoder and 1/90000 for the
        // stream, pts 50 becomes 180000 and a duration of 1 becomes 3600. The duration therefore
        // has to be set before this line.
        av_packet_rescale_ts(packet_, enc_->time_base, video_st_->time_base);
        packet_->stream_index = video_st_->index;
        // Takes over the packet's data and leaves packet_ blank, so it can be used again without
        // an unref.
        if ((err = av_interleaved_write_frame(oc_, packet_)) < 0) return err;
    }
}

void NyxMovieCreator::close_video(AVFormatContext* /*oc*/, AVStream* /*st*/) {
    avcodec_free_context(&enc_);
    av_frame_free(&picture_);
    av_frame_free(&tmp_picture_);
    av_packet_free(&packet_);
    // Unlike the calls above, this one does not reset the pointer, hence the next line. All of
    // them accept null, which a failed open can leave.
    sws_freeContext(sws_);
    sws_ = nullptr;
}

// Needs oc_ and fmt_ set, and write_trailer may be true only once the header has been written. The
// order matters: drain the encoder, write the trailer, close the file, then free the context that
// holds pb and the stream.
bool NyxMovieCreator::finish(bool write_trailer) {
    bool ok = true;
    auto check = [&](int err, char const* what) {
        // A failure is logged and remembered but does not stop the later steps, so everything is
        // still released.
        if (err >= 0) return;
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxMovieCreator: %s of %s failed: %s", what, filename_.c_str(),
                           errorText(err).c_str());
        ok = false;
    };
    if (write_trailer) {
        // Frames held back for B-frames or rate control go out before the trailer.
        int err = avcodec_send_frame(enc_, nullptr);
        // The null frame sent above starts draining, so this call runs until AVERROR_EOF or an
        // error.
        if (err >= 0) err = writePackets();
        check(err, "draining the encoder");
        check(av_write_trailer(oc_), "writing the trailer");
    }
    close_video(oc_, video_st_);
    if (oc_->pb && !(fmt_->flags & AVFMT_NOFILE)) check(avio_closep(&oc_->pb), "closing");
    avformat_free_context(oc_);
    oc_ = nullptr;
    video_st_ = nullptr;
    fmt_ = nullptr;
    return ok;
}

// Closing when nothing is open counts as success, so the destructor can call this at any time.
bool NyxMovieCreator::close() {
    if (!isOpen()) return true;
    int const frames = frame_count_;
    bool const ok = finish(true);
    Kbx::log.logPrintf(ok ? Kbx::LOG_INFO : Kbx::LOG_ERROR, "NyxMovieCreator: %s %s, %d frames",
                       ok ? "closed" : "could not finish", filename_.c_str(), frames);
    return ok;
}
