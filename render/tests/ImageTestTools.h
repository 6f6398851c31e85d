#pragma once
// Helpers of the image-file tests: generated pictures, and the independent
// tools (ImageMagick, djpeg, OpenJPEG) run on files in a temporary directory.

#include <cstdint>
#include <string>
#include <vector>

#include "NyxImage.h"
#include "TestSupport.h"

namespace imgtest {

// A picture with gradients, hard edges and noise in RGB_24, RGBA_32, MONO_8
// or MONOA_16; the same seed gives the same picture.
NyxImage picture(int w, int h, NyxImage::Format f, unsigned seed);

// True when the program is on PATH.
bool haveTool(std::string const& name);
// Runs a program with its arguments (no shell); standard output and error
// go to the file `log` when given. Returns its exit status, -1 when it could
// not run.
int run(std::vector<std::string> const& argv, std::string const& log = "");

// Writes an RGB_24, RGBA_32 or MONO_8 image as a PAM file, top row first.
bool writePam(std::string const& path, NyxImage const& img);
// Binary PPM (RGB_24) or PGM (MONO_8), top row first.
bool writePnm(std::string const& path, NyxImage const& img);
// Reads a binary PPM or PGM of 8 bits as an image with the top row last, as
// our readers deliver it; an empty image on failure.
NyxImage readPnm(std::string const& path);

// ImageMagick's reading of a file as 8-bit RGBA, top row first; empty on
// failure. Width and height are returned too.
std::vector<unsigned char> magickRgba(std::string const& path, int& w, int& h);
// ImageMagick's count of differing pixels (compare -metric AE); -1 on error.
long magickAE(std::string const& a, std::string const& b, std::string const& fuzz = "");

// Loads a file through the reader the factory picks, with standard error
// captured (the readers say there what they see); its text in err_text.
bool loadQuiet(std::string const& path, NyxImage& img, std::string* err_text = nullptr);
// Same header and the same bytes.
bool samePixels(NyxImage const& a, NyxImage const& b);
// Every shorter prefix of a file (but the last two bytes) fails to load,
// with a line on standard error; each is written to a new file in tmp,
// named by its length and ext.
void expectTruncationsFail(vttest::TempDir const& tmp, std::string const& file, std::string const& ext);

// Pixel (x, y) from the top of an image as RGBA (alpha 255 without alpha).
NyxColor4i pixelFromTop(NyxImage const& img, int x, int y_from_top);

}  // namespace imgtest
