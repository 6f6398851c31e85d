// The frame just drawn as files: numbered screenshots under the
// installation root, the web image written at a fixed interval, with a
// ".lock" companion while it is being written, and the movie's frames.

#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "KbxLogger.h"
#include "NyxImage.h"
#include "NyxImageJpegIO.h"
#include "NyxMovieCreator.h"
#include "NyxScaleImage.h"
#include "VskApplication.h"
#include "flight/VskFlightModule.h"
#include "flight/VskFlightModule.h"

namespace {

// The window's pixels, bottom row first.
bool readFrame(NyxImage& image, int width, int height, bool alpha) {
    if (width <= 0 || height <= 0) return false;
    image.setFormat(alpha ? NyxImage::RGBA_32 : NyxImage::RGB_24);
    image.setSize(width, height);
    if (!image.allocData()) return false;
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ROW_LENGTH, width);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, image.getData());
    glPopClientAttrib();
    return true;
}

}  // namespace

bool VskApplication::grabImage(std::string const& file, int quality) {
    NyxImage image;
    // A JPEG keeps no alpha: read RGB, which the writer takes as it is
    // instead of converting every pixel.
    if (!readFrame(image, width_, height_, false)) return false;
    int const w = opts_.screenshot_width, h = opts_.screenshot_height;
    if (w >= 0 && h >= 0 && (w != image.width() || h != image.height())) {
        NyxScaleImage scale(w, h, Nyx::BOX);
        if (w == 0 || h == 0 || !image.transform(scale)) {
            logPrintf(3, "grabImage(): Scaling to %d x %d failed", w, h);
            return false;
        }
    }
    NyxImageJpegIO writer(file.c_str());
    writer.quality_ = quality;
    return image.save(writer);
}

bool VskApplication::grabScreenshot(std::string* saved) {
    std::string root;
    if (!getWorkDir(root)) {
        std::fputs("fatal error: couldn't find root directory - check installataion!\n", stderr);
        return false;
    }
    for (int n = 0; n < 1000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/screenshot%03d.jpg", n);
        std::string const path = root + name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0) continue;
        if (saved) *saved = path;
        return grabImage(path, 80);
    }
    logPrintf(3, "grabScreenshot(): Couldn't get free filename, remove some old screenshots!");
    return false;
}

std::string VskApplication::webImageName(std::string base, bool map, bool standings) {
    // Only a trailing ".jpg" names the file; one inside a folder's name stays.
    if (base.size() >= 4) {
        std::string const tail = base.substr(base.size() - 4);
        if (tail == ".jpg" || tail == ".JPG") base.resize(base.size() - 4);
    }
    return base + (map ? "map.jpg" : standings ? "standings.jpg" : "3d.jpg");
}

void VskApplication::webOutput(double seconds) {
    if (!opts_.web_output) return;
    web_output_time_ += seconds;
    if (web_output_time_ < opts_.web_output_interval) return;
    web_output_time_ = 0.0;
    bool const map = map_screen_ && curr_screen_ == map_screen_;
    bool const standings = !map && flight_module_ && flight_module_->isResultsMenuOpen();
    std::string const name = webImageName(opts_.web_image_path, map, standings);
    logPrintf(0, "web output: %s", name.c_str());
    std::string const lock = name + ".lock";
    if (FILE* f = std::fopen(lock.c_str(), "w")) std::fclose(f);
    grabImage(name, opts_.screenshot_quality);
    if (::unlink(lock.c_str()) != 0) logPrintf(3, "VskApplication::webOutput: Failed to delete lock file %s", lock.c_str());
}

bool VskApplication::openMovie() {
    VskOptions const& o = opts_;
    if (!o.movie_capture || o.movie_file.empty()) return false;
    closeMovie();
    // The rate divides the frame time: only a positive one will do.
    if (o.movie_fps <= 0) {
        logPrintf(3, "movie capture: frame rate %d refused, no movie", o.movie_fps);
        return false;
    }
    int const w = o.movie_width < 0 ? width_ : o.movie_width;
    int const h = o.movie_height < 0 ? height_ : o.movie_height;
    logPrintf(1, "movie capture: file = %s, fps = %d", o.movie_file.c_str(), o.movie_fps);
    auto movie = std::make_unique<NyxMovieCreator>();
    movie->setFrameRate(o.movie_fps);
    movie->setBitRate(o.movie_bitrate);
    movie->codec_ = o.movie_codec;
    // A writer that never opened would take frames it cannot write.
    if (!movie->open(o.movie_file.c_str(), w, h)) {
        logPrintf(3, "movie capture: couldn't open %s at %d x %d, no movie", o.movie_file.c_str(), w, h);
        return false;
    }
    movie_creator_ = std::move(movie);
    movie_width_ = w;
    movie_height_ = h;
    return true;
}

bool VskApplication::grabMovieFrame() {
    if (!movie_creator_) return false;
    NyxImage image;
    if (!readFrame(image, width_, height_, false)) return false;
    int const w = movie_width_, h = movie_height_;
    if (w != image.width() || h != image.height()) {
        NyxScaleImage scale(w, h, Nyx::BOX);
        if (!image.transform(scale)) {
            logPrintf(3, "grabMovieFrame(): Scaling to %d x %d failed", w, h);
            return false;
        }
    }
    if (movie_creator_->writeImageToVideo(image) >= 0) {
        // Each full second of the movie is said, for whoever waits on a
        // stretch of flight recorded (frames are flight time, not wall time).
        int const n = movie_creator_->framesWritten();
        if (opts_.movie_fps > 0 && n % opts_.movie_fps == 0)
            logPrintf(1, "movie capture: %d s of flight recorded", n / opts_.movie_fps);
        return true;
    }
    // The writer ends its movie on a failed write: later frames would be
    // refused one by one.
    if (!movie_creator_->isOpen()) {
        logPrintf(3, "movie capture: writing failed after %d frames, movie closed", movie_creator_->framesWritten());
        movie_creator_.reset();
    }
    return false;
}

bool VskApplication::closeMovie() {
    if (!movie_creator_) return true;
    int const frames = movie_creator_->framesWritten();
    bool const ok = movie_creator_->close();
    if (ok)
        logPrintf(1, "movie capture: %d frames written", frames);
    else
        logPrintf(3, "movie capture: finishing the movie failed after %d frames", frames);
    movie_creator_.reset();
    return ok;
}
