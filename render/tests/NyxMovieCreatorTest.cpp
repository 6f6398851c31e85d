// Movies: each codec name in its container as ffprobe reads it back (codec,
// time base, every frame, key-frame spacing, B-frames), the picture the
// right way up, refused settings and frames, and a full disk.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "ImageTestTools.h"
#include "NyxMovieCreator.h"
#include "TestSupport.h"

namespace {

using imgtest::picture;

// What ffprobe reads from the video stream of a file.
struct Probe {
    std::map<std::string, std::string> fields;  // stream and format entries
    std::string packet_keys;                    // 'K' or '_' per packet, coded order
    std::string pict_types;                     // 'I', 'P', 'B' per frame, display order

    // A const map has no operator[], hence the find. A missing key gives an empty string, so when
    // ffprobe fails, the comparisons in the tests fail with a readable value and nothing throws.
    std::string operator[](std::string const& key) const {
        auto const it = fields.find(key);
        return it == fields.end() ? "" : it->second;
    }
};

// The arguments come by value because the common ffprobe options are put in front of them. Each
// call writes to the same probe.txt, so the lines are read into memory before the next call
// replaces it. A failed run gives no lines.
std::vector<std::string> probeLines(vttest::TempDir const& tmp, std::vector<std::string> args) {
    std::string const out = tmp.file("probe.txt");
    args.insert(args.begin(), {"ffprobe", "-v", "error", "-select_streams", "v:0"});
    std::vector<std::string> lines;
    if (imgtest::run(args, out) != 0) return lines;
    std::istringstream in(vttest::readFile(out));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Three runs of ffprobe fill the three parts. The first decodes the stream to count its frames, so
// nb_read_frames is what a player would really get and not a number taken from a header.
Probe probe(vttest::TempDir const& tmp, std::string const& file) {
    Probe p;
    for (std::string const& line :
         probeLines(tmp, {"-count_frames", "-show_entries",
                          "stream=codec_name,time_base,r_frame_rate,nb_read_frames,extradata_size:format=format_name",
                          "-of", "default=nw=1", file})) {
        // Only the first equals sign separates name and value, so a value may contain more of
        // them.
        size_t const eq = line.find('=');
        if (eq != std::string::npos) p.fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    for (std::string const& line : probeLines(tmp, {"-show_entries", "packet=flags", "-of", "csv=p=0", file}))
        p.packet_keys += line[0] == 'K' ? 'K' : '_';
    // Only the first letter counts, so further text on the line does no harm. probeLines drops
    // empty lines, which makes line[0] valid here and above.
    for (std::string const& line : probeLines(tmp, {"-show_entries", "frame=pict_type", "-of", "csv=p=0", file}))
        p.pict_types += line[0];
    return p;
}

// Longest run of packets without a key frame after the first.
int longestKeySpacing(std::string const& keys) {
    int longest = 0, since = 0;
    for (char k : keys) {
        // The key packet itself counts as 1, so the result is the distance between key frames and
        // can be compared with the gop size directly: K___K gives 4.
        since = k == 'K' ? 1 : since + 1;
        longest = std::max(longest, since);
    }
    return longest;
}

// Any other picture type sets the run back to 0, so IBBPBP gives 2. The string has to be in
// display order, because coded order moves the B-frames behind the picture they refer to.
int longestBRun(std::string const& types) {
    int longest = 0, run = 0;
    for (char t : types) {
        run = t == 'B' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Writes n frames of changing noise; false when open or a frame failed.
bool writeMovie(NyxMovieCreator& movie, std::string const& file, int w, int h, int n, bool close = true) {
    // The codec and all settings must be in place before this call, as open passes them to the
    // encoder. With close set to false a successful call leaves the movie open, with frames
    // possibly still inside the encoder.
    if (!movie.open(file.c_str(), w, h)) return false;
    for (int i = 0; i < n; ++i) {
        // The frame is a fresh, non-const image each time, since writing turns it over in place.
        // The seed changes with i, so no two frames ask for the same noise.
        NyxImage frame = picture(w, h, NyxImage::RGB_24, 100 + static_cast<unsigned>(i));
        if (movie.writeImageToVideo(frame) != 0) return false;
    }
    return !close || movie.close();
}

bool haveTools() { return imgtest::haveTool("ffprobe") && imgtest::haveTool("ffmpeg"); }

// codec is the name given to the creator and encoded_as the one ffprobe reports. They differ where
// a name stands for another encoder: mpeg4 has to come out as msmpeg4v2 and mpeg1movie as
// mpeg1video.
struct CodecCase {
    char const* codec;
    char const* file;
    char const* encoded_as;
    char const* time_base;  // the container's stream time base
    bool b_frames;
};

class MovieCodecTest : public testing::TestWithParam<CodecCase> {};

TEST_P(MovieCodecTest, StreamReadsBackWithEveryFrame) {
    if (!haveTools()) GTEST_SKIP() << "ffprobe not installed";
    CodecCase const& c = GetParam();
    vttest::TempDir tmp;
    std::string const file = tmp.file(c.file);
    NyxMovieCreator movie;
    movie.codec_ = c.codec;
    // Eleven is no multiple of the default gop size of 4, so the movie ends inside a group and
    // close has to fetch what the encoder still holds.
    int const frames = 11;
    {
        vttest::StderrCapture quiet;
        ASSERT_TRUE(writeMovie(movie, file, 64, 48, frames));
    }
    EXPECT_EQ(movie.framesWritten(), frames);

    Probe const p = probe(tmp, file);
    EXPECT_EQ(p["codec_name"], c.encoded_as);
    // The encoder counts in 1/25 s, but the container picks its own unit, so timestamps need
    // converting: one frame is 3600 ticks at 1/90000, 40 at 1/1000 and 512 at 1/12800. Without it
    // the frame rate checked next would be wrong.
    EXPECT_EQ(p["time_base"], c.time_base);
    EXPECT_EQ(p["r_frame_rate"], "25/1");
    // Frames the encoder held back for B-frames are in the file too.
    EXPECT_EQ(p["nb_read_frames"], std::to_string(frames));
    // ASSERT, because the next line reads the first packet and an empty string has none.
    ASSERT_EQ(p.packet_keys.size(), size_t(frames));
    EXPECT_EQ(p.packet_keys[0], 'K');
    // An upper bound and not an exact value: an encoder may set a key frame earlier than the gop
    // size demands, but not later.
    EXPECT_LE(longestKeySpacing(p.packet_keys), 4) << p.packet_keys;
    if (c.b_frames) {
        EXPECT_EQ(longestBRun(p.pict_types), 2) << p.pict_types;
    } else {
        EXPECT_EQ(p.pict_types.find('B'), std::string::npos) << p.pict_types;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, MovieCodecTest,
                         testing::Values(CodecCase{"mpeg1video", "m1.mpg", "mpeg1video", "1/90000", true},
                                         CodecCase{"mpeg1movie", "m1.mpeg", "mpeg1video", "1/90000", true},
                                         CodecCase{"mpeg2video", "m2.mpg", "mpeg2video", "1/90000", true},
                                         CodecCase{"mpeg4", "divx.avi", "msmpeg4v2", "1/25", false},
                                         CodecCase{"msmpeg4v2", "ms.avi", "msmpeg4v2", "1/25", false},
                                         CodecCase{"wmv1", "w1.asf", "wmv1", "1/1000", false},
                                         CodecCase{"wmv2", "w2.asf", "wmv2", "1/1000", false},
                                         CodecCase{"mpeg2video", "m2.mov", "mpeg2video", "1/12800", true}),
                         [](testing::TestParamInfo<CodecCase> const& info) {
                             // gtest wants unique names made of letters, digits and underscores.
                             // The codec alone is not unique, as mpeg2video appears with two
                             // containers, so the file name is added and its dot replaced.
                             std::string name = std::string(info.param.codec) + "_" + info.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(MovieCreator, SettingsReachTheStream) {
    if (!haveTools()) GTEST_SKIP() << "ffprobe not installed";
    vttest::TempDir tmp;
    NyxMovieCreator movie;
    movie.codec_ = "msmpeg4v2";
    movie.setFrameRate(10);
    movie.setGopSize(6);
    {
        vttest::StderrCapture quiet;
        ASSERT_TRUE(writeMovie(movie, tmp.file("s.avi"), 32, 32, 13));
    }
    Probe const p = probe(tmp, tmp.file("s.avi"));
    EXPECT_EQ(p["time_base"], "1/10");
    EXPECT_EQ(p["r_frame_rate"], "10/1");
    // Thirteen frames with a gop size of 6 put key frames at 0, 6 and 12, so the last packet is a
    // key frame again. This codec is used without B-frames, so packets come in display order and
    // the pattern is exact.
    EXPECT_EQ(p.packet_keys, "K_____K_____K");
}

// What the encoder is told: the members in its units, at most two B-frames
// and rate-distortion macroblock decisions for MPEG-1, and global headers
// for the containers that keep stream headers in the file header.
TEST(MovieCreator, EncoderSettings) {
    // The first loop leaves all settings at their defaults and changes only codec and container,
    // so the values it checks are the creator's own. The part after it sets each one to something
    // else.
    struct Case {
        char const* codec;
        char const* file;
        int max_b_frames;
        int mb_decision;
        bool global_header;
    };
    Case const cases[] = {
        {"mpeg1video", "a.mpg", 2, FF_MB_DECISION_RD, false},  {"mpeg2video", "b.mpg", 2, FF_MB_DECISION_BITS, false},
        {"msmpeg4v2", "c.avi", 0, FF_MB_DECISION_BITS, false}, {"wmv2", "d.asf", 0, FF_MB_DECISION_BITS, false},
        {"mpeg2video", "e.mov", 2, FF_MB_DECISION_BITS, true}, {"mpeg1video", "f.mp4", 2, FF_MB_DECISION_RD, true},
    };
    vttest::TempDir tmp;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        NyxMovieCreator movie;
        movie.codec_ = c.codec;
        vttest::StderrCapture quiet;
        ASSERT_TRUE(movie.open(tmp.file(c.file).c_str(), 32, 32));
        // The encoder context is read while the movie is open; the pointer should not be used
        // after close.
        AVCodecContext const* enc = movie.encoder();
        // Bit rate and tolerance are given in units of 1024 bits: the defaults are 8192 * 1024 and
        // 4096 * 1024, and the 100 and 50 set further down arrive as 102400 and 51200.
        EXPECT_EQ(enc->bit_rate, 8388608);
        EXPECT_EQ(enc->bit_rate_tolerance, 4194304);
        EXPECT_EQ(enc->time_base.num, 1);
        EXPECT_EQ(enc->time_base.den, 25);
        EXPECT_EQ(enc->gop_size, 4);
        EXPECT_EQ(enc->qmin, 1);
        EXPECT_EQ(enc->qmax, 31);
        EXPECT_EQ(enc->pix_fmt, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(enc->max_b_frames, c.max_b_frames);
        EXPECT_EQ(enc->mb_decision, c.mb_decision);
        EXPECT_EQ((enc->flags & AV_CODEC_FLAG_GLOBAL_HEADER) != 0, c.global_header);
        EXPECT_TRUE(movie.close());
    }

    NyxMovieCreator movie;
    movie.codec_ = "msmpeg4v2";
    movie.setBitRate(100);
    movie.setBitRateTolerance(50);
    movie.setFrameRate(12);
    movie.setGopSize(9);
    movie.setQMin(3);
    movie.setQMax(20);
    vttest::StderrCapture quiet;
    ASSERT_TRUE(movie.open(tmp.file("g.avi").c_str(), 32, 32));
    AVCodecContext const* enc = movie.encoder();
    EXPECT_EQ(enc->bit_rate, 102400);
    EXPECT_EQ(enc->bit_rate_tolerance, 51200);
    EXPECT_EQ(enc->time_base.den, 12);
    EXPECT_EQ(enc->gop_size, 9);
    EXPECT_EQ(enc->qmin, 3);
    EXPECT_EQ(enc->qmax, 20);
}

TEST(MovieCreator, UnknownExtensionWritesMpeg) {
    if (!haveTools()) GTEST_SKIP() << "ffprobe not installed";
    vttest::TempDir tmp;
    NyxMovieCreator movie;
    movie.codec_ = "mpeg1video";
    vttest::StderrCapture err;
    ASSERT_TRUE(writeMovie(movie, tmp.file("clip.xyzzy"), 32, 32, 3));
    // The text is searched and not compared whole, since the libraries may write lines of their
    // own to stderr. The fallback is the MPEG container, so the codec chosen above has to be one
    // that it can hold.
    EXPECT_NE(err.text().find("Could not deduce output format from file extension: using MPEG."), std::string::npos);
    Probe const p = probe(tmp, tmp.file("clip.xyzzy"));
    EXPECT_EQ(p["format_name"], "mpeg");
    EXPECT_EQ(p["nb_read_frames"], "3");
}

// The image arrives bottom row first and is turned over in place: the movie
// shows it the right way up and the caller sees it flipped.
TEST(MovieCreator, PictureRightWayUp) {
    if (!haveTools()) GTEST_SKIP() << "ffmpeg not installed";
    vttest::TempDir tmp;
    int const w = 64, h = 64;
    // Bright top half (the last rows of the buffer), dark bottom half.
    NyxImage frame = picture(w, h, NyxImage::RGB_24, 7);
    for (int y = 0; y < h; ++y) std::fill_n(frame.getData(0) + y * w * 3, w * 3, y >= h / 2 ? 230 : 20);
    // The expected result is made before writing, because the call changes frame itself.
    NyxImage flipped(frame);
    flipped.flipVertical();

    NyxMovieCreator movie;
    movie.codec_ = "msmpeg4v2";
    {
        vttest::StderrCapture quiet;
        ASSERT_TRUE(movie.open(tmp.file("up.avi").c_str(), w, h));
        ASSERT_EQ(movie.writeImageToVideo(frame), 0);
        ASSERT_TRUE(movie.close());
    }
    // The caller's image must now equal the flipped copy. Code that writes the same image twice
    // has to expect it the other way up the second time.
    EXPECT_TRUE(imgtest::samePixels(frame, flipped));

    // Decoding to raw rgb24 gives plain rows from the top with no header, 64 * 64 * 3 bytes, so
    // the lambda below can address a pixel directly. It reads the red channel, which is enough for
    // grey.
    ASSERT_EQ(imgtest::run({"ffmpeg", "-v", "error", "-i", tmp.file("up.avi"), "-f", "rawvideo", "-pix_fmt", "rgb24",
                            tmp.file("up.rgb")}),
              0);
    std::string const rgb = vttest::readFile(tmp.file("up.rgb"));
    ASSERT_EQ(rgb.size(), size_t(w * h * 3));
    auto const at = [&](int x, int y_from_top) { return static_cast<unsigned char>(rgb[(y_from_top * w + x) * 3]); };
    // The codec loses detail and the colours pass through YUV, so 12 steps of difference are
    // allowed, far less than the 210 between bright and dark. Both points lie well away from the
    // border at row 32.
    EXPECT_NEAR(at(10, 5), 230, 12);
    EXPECT_NEAR(at(50, 58), 20, 12);
}

TEST(MovieCreator, OpenRefusesWhatItCannotWrite) {
    struct Case {
        char const* what;
        char const* codec;
        char const* file;
        int fps, w, h;
        char const* message;
    };
    vttest::TempDir tmp;
    // The table keeps only a pointer to this text, so the string has to live as long as the cases
    // do.
    std::string const missing_dir = tmp.file("no/such/dir/m.avi");
    // The refusals come from different stages: encoder lookup, the creator's own checks of rate
    // and size, the codec's opening and the file's. MPEG-1 knows a fixed list of frame rates
    // without 7 and stores the width in 12 bits, at most 4095, so those two cases fail only when
    // the codec is opened.
    Case const cases[] = {
        {"default codec", "mjpeg", "m.avi", 25, 64, 48, "could not find encoder for codec 'mjpeg"},
        {"unknown codec", "h265", "m.avi", 25, 64, 48, "could not find encoder for codec 'h265"},
        {"codec names are case-sensitive", "MPEG1VIDEO", "m.mpg", 25, 64, 48, "could not find encoder for codec"},
        {"no frame rate", "msmpeg4v2", "m.avi", 0, 64, 48, "unsupported frame rate 0"},
        {"rate MPEG-1 lacks", "mpeg1video", "m.mpg", 7, 64, 48, "could not open codec mpeg1video"},
        {"empty size", "msmpeg4v2", "m.avi", 25, 0, 48, "unsupported movie size 0x48"},
        {"negative size", "msmpeg4v2", "m.avi", 25, 64, -2, "unsupported movie size 64x-2"},
        {"size beyond MPEG-1", "mpeg1video", "m.mpg", 25, 8192, 16, "could not open codec mpeg1video"},
        {"unwritable file", "msmpeg4v2", missing_dir.c_str(), 25, 64, 48, "Could not open "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The path in the missing directory is already absolute and is used as it is; the plain
        // names are placed in the temporary directory.
        std::string const file = c.file[0] == '/' ? std::string(c.file) : tmp.file(c.file);
        NyxMovieCreator movie;
        movie.codec_ = c.codec;
        movie.setFrameRate(c.fps);
        vttest::StderrCapture err;
        EXPECT_FALSE(movie.open(file.c_str(), c.w, c.h));
        EXPECT_NE(err.text().find(c.message), std::string::npos) << err.text();
        EXPECT_FALSE(movie.isOpen());
        NyxImage frame = picture(64, 48, NyxImage::RGB_24, 1);
        // After a refused open, writing must return an error without touching an encoder that is
        // not there, and close has nothing to do and reports success.
        EXPECT_LT(movie.writeImageToVideo(frame), 0);
        EXPECT_TRUE(movie.close());
    }

    // A refused open leaves the creator ready for the next one.
    NyxMovieCreator movie;
    movie.codec_ = "mjpeg";
    vttest::StderrCapture quiet;
    EXPECT_FALSE(movie.open(tmp.file("a.avi").c_str(), 32, 32));
    movie.codec_ = "msmpeg4v2";
    EXPECT_TRUE(writeMovie(movie, tmp.file("a.avi"), 32, 32, 2));
    // One movie at a time.
    EXPECT_TRUE(movie.open(tmp.file("b.avi").c_str(), 32, 32));
    // The second open is refused while b.avi is being written, and that refusal must not disturb
    // the first movie, which still closes properly.
    EXPECT_FALSE(movie.open(tmp.file("c.avi").c_str(), 32, 32));
    EXPECT_TRUE(movie.close());
}

TEST(MovieCreator, RefusesFramesThatDoNotFit) {
    vttest::TempDir tmp;
    NyxMovieCreator movie;
    movie.codec_ = "msmpeg4v2";
    vttest::StderrCapture err;
    ASSERT_TRUE(movie.open(tmp.file("f.avi").c_str(), 32, 32));
    // One frame has the right size but the wrong format, the other the right format but half the
    // height, so each check is met alone.
    NyxImage rgba = picture(32, 32, NyxImage::RGBA_32, 1);
    NyxImage small = picture(32, 16, NyxImage::RGB_24, 1);
    NyxImage const rgba_before(rgba);
    EXPECT_LT(movie.writeImageToVideo(rgba), 0);
    EXPECT_LT(movie.writeImageToVideo(small), 0);
    // Accepted frames are flipped in place, so the checks have to come before the flip; otherwise
    // a refused image would come back upside down.
    EXPECT_TRUE(imgtest::samePixels(rgba, rgba_before));
    EXPECT_NE(err.text().find("frame refused: RGBA_32 32x32"), std::string::npos);
    // The movie goes on.
    NyxImage good = picture(32, 32, NyxImage::RGB_24, 2);
    EXPECT_EQ(movie.writeImageToVideo(good), 0);
    EXPECT_TRUE(movie.close());
    // Only accepted frames count. The two refused ones neither end the movie nor leave a gap in
    // the count.
    EXPECT_EQ(movie.framesWritten(), 1);
}

// A file that open started is finished whatever follows: closed without a
// frame, or left to the destructor with frames still in the encoder.
TEST(MovieCreator, EveryOpenedFileIsFinished) {
    if (!haveTools()) GTEST_SKIP() << "ffprobe not installed";
    vttest::TempDir tmp;
    {
        vttest::StderrCapture quiet;
        NyxMovieCreator empty;
        empty.codec_ = "msmpeg4v2";
        ASSERT_TRUE(empty.open(tmp.file("empty.avi").c_str(), 32, 32));
        EXPECT_TRUE(empty.close());
        NyxMovieCreator left;
        left.codec_ = "mpeg1video";
        // The last argument leaves the movie open, so only the destructor at the end of this block
        // can fetch the remaining frames and write the end of the file. The probes must therefore
        // stay outside the block.
        ASSERT_TRUE(writeMovie(left, tmp.file("left.mpg"), 32, 32, 5, false));
    }
    // The trailer gives the RIFF chunk its length.
    std::string const avi = vttest::readFile(tmp.file("empty.avi"));
    ASSERT_GT(avi.size(), 8u);
    EXPECT_EQ(avi.substr(0, 4), "RIFF");
    std::uint32_t riff = 0;
    std::memcpy(&riff, avi.data() + 4, 4);
    // The length at byte 4 counts what follows the first 8 bytes. It is known only at the end, so
    // a file that was never finished would not hold the right value. RIFF stores it little-endian,
    // and the plain memcpy expects a machine of the same byte order.
    EXPECT_EQ(riff, avi.size() - 8);
    EXPECT_EQ(probe(tmp, tmp.file("empty.avi"))["codec_name"], "msmpeg4v2");
    EXPECT_EQ(probe(tmp, tmp.file("left.mpg"))["nb_read_frames"], "5");
}

// A full disk ends the capture with a logged error; the program goes on.
TEST(MovieCreator, FullDiskStopsCapture) {
    NyxMovieCreator movie;
    movie.codec_ = "mpeg1video";
    vttest::StderrCapture err;
    // On Linux /dev/full opens like any file, but each write to it fails as if no space were left.
    // The name has no extension, so the MPEG fallback applies and the codec has to suit it.
    ASSERT_TRUE(movie.open("/dev/full", 320, 240));
    // Output is buffered, so the error may show only some frames after the write that caused it.
    // Up to 40 frames of noise, which compresses badly, are allowed to fill the buffers.
    int result = 0, frames = 0;
    for (; frames < 40 && result == 0; ++frames) {
        NyxImage frame = picture(320, 240, NyxImage::RGB_24, static_cast<unsigned>(frames));
        result = movie.writeImageToVideo(frame);
    }
    EXPECT_LT(result, 0) << "no failure after " << frames << " frames";
    // The failing call itself closes the movie, so the caller need not. Later frames are refused
    // with a negative result, and an extra close still reports success.
    EXPECT_FALSE(movie.isOpen());
    std::string const text = err.text();
    EXPECT_NE(text.find("capture stopped"), std::string::npos) << text;
    NyxImage frame = picture(320, 240, NyxImage::RGB_24, 1);
    EXPECT_LT(movie.writeImageToVideo(frame), 0);
    EXPECT_TRUE(movie.close());
}

}  // namespace
