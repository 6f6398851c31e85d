#pragma once
// Writes a sequence of equally sized RGB_24 images as a compressed movie
// through FFmpeg: the container follows the file name, the encoder a small
// table of codec names.
//
//   NyxMovieCreator movie;
//   movie.setFrameRate(25);
//   movie.codec_ = "mpeg1video";
//   if (movie.open("flight.mpg", 640, 480))
//       for (...) if (movie.writeImageToVideo(frame) < 0) break;
//   movie.close();
//
// Every failure is logged and answered by a false or negative result; a
// failure while writing ends the movie (the file is finished as far as it
// can be) and later frames are refused. Main thread only.

#include <cstdint>
#include <string>

class NyxImage;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVOutputFormat;
struct AVPacket;
struct AVStream;
struct SwsContext;

class NyxMovieCreator {
public:
    NyxMovieCreator();
    // Finishes a movie still open.
    virtual ~NyxMovieCreator();
    NyxMovieCreator(NyxMovieCreator const&) = delete;
    NyxMovieCreator& operator=(NyxMovieCreator const&) = delete;

    // Kept for the next open.
    void setFrameRate(int fps) { frame_rate_ = fps; }
    // In units of 1024 bit/s.
    void setBitRate(int rate) { bit_rate_ = rate; }
    // In units of 1024 bits.
    void setBitRateTolerance(int tolerance) { bit_rate_tolerance_ = tolerance; }
    void setGopSize(int frames) { gop_size_ = frames; }
    void setQMin(int q) { qmin_ = q; }
    void setQMax(int q) { qmax_ = q; }

    // Creates the file and writes the container header; every frame that
    // follows must have this size. False (logged) when the container, codec,
    // rate or size is not supported or the file cannot be written.
    bool open(char const* filename, int width, int height);
    // Turns the RGB_24 image upside down in place (it arrives bottom row
    // first) and encodes it as the next frame. 0 when the encoder took it,
    // negative when the frame was refused (no movie open, wrong format or
    // size) or encoding or writing failed; the latter also ends the movie.
    int writeImageToVideo(NyxImage& image);
    // Drains the frames the encoder still holds, writes the trailer and
    // closes the file. False when any of that failed; true with no movie open.
    bool close();

    bool isOpen() const { return oc_ != nullptr; }
    // Frames handed to the encoder since open.
    int framesWritten() const { return frame_count_; }
    // The encoder of the open movie with its settings; null when none is open.
    AVCodecContext const* encoder() const { return enc_; }

    // libavcodec's codec id (an AVCodecID) of a codec name, 0 for none.
    static int getCodecID(std::string const& name);
    // Name of the libavcodec encoder used for a codec id.
    static char const* encoderName(int codec_id);

    // Codec name looked up at open; callers assign it directly.
    std::string codec_;

    // FFmpeg 5 registers its codecs and formats itself; the flag records
    // that the process-wide set-up ran.
    static bool video_system_initialized_;
    static void initVideoSystem();

protected:
    // The steps of open, write and close.
    AVStream* add_video_stream(AVFormatContext* oc, int codec_id, int width, int height);
    bool open_video(AVFormatContext* oc, AVStream* st);
    // Encodes one frame of packed pixels (source pixel format an
    // AVPixelFormat) and writes what the encoder gives back.
    int write_video_frame(unsigned char const* pixels, AVFormatContext* oc, AVStream* st, int src_format);
    // A frame of the pixel format and size, with a pixel buffer when asked.
    AVFrame* alloc_picture(int pix_format, int width, int height, bool alloc_buffer);
    void close_video(AVFormatContext* oc, AVStream* st);

private:
    // Writes every packet the encoder has ready; negative on failure.
    int writePackets();
    // Ends the movie: drains the encoder and writes the trailer when asked,
    // then frees everything. False when a step failed.
    bool finish(bool write_trailer);

    int frame_rate_ = 25;
    int bit_rate_ = 8192;
    int bit_rate_tolerance_ = 4096;
    int gop_size_ = 4;
    int qmin_ = 1;
    int qmax_ = 31;
    std::uint8_t mb_decision_ = 1;

    AVOutputFormat const* fmt_ = nullptr;
    AVFormatContext* oc_ = nullptr;
    AVStream* video_st_ = nullptr;
    AVCodecContext* enc_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* tmp_picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    int frame_count_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::string filename_;
};
