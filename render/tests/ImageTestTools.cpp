/*
 * Generates test images, moves them to and from PAM and PNM files, and has outside programs judge
 * them. In memory an image holds its bottom row first, so the writers and readPnm turn the rows
 * over at the file boundary. Outside programs are started through run, whose captured output the
 * ImageMagick helpers then parse, while the loading helpers go through NyxImage::load. Failures
 * come back as an empty image, an empty vector, false or -1; only expectTruncationsFail uses gtest
 * assertions itself.
 */
#include "ImageTestTools.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

// POSIX leaves this declaration to the program; run passes it on so that a child sees this
// process's environment.
extern char** environ;

namespace imgtest {

NyxImage picture(int w, int h, NyxImage::Format f, unsigned seed) {
    NyxImage img;
    img.setSize(w, h);
    img.setFormat(f);
    img.allocData();
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> noise(0, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // max(w - 1, 1) keeps a width of one from dividing by zero. The ramp ends exactly at
            // 255: a width of 5 gives 0, 63, 127, 191, 255.
            int const r = (x * 255) / std::max(w - 1, 1);
            int const g = ((x / 7 + y / 5) % 2) ? 230 : 20;
            // The standard fixes the generator's sequence but not the distribution's mapping, so a
            // seed repeats its picture within one standard library and perhaps not across two.
            int const b = noise(gen);
            int const a = (y * 255) / std::max(h - 1, 1);
            img.setPixel(x, y, NyxColor4i(r, g, b, a));
        }
    return img;
}

bool haveTool(std::string const& name) {
    char const* path = std::getenv("PATH");
    if (!path) return false;
    std::string p(path);
    size_t start = 0;
    // With <= a PATH ending in a colon gets one more turn with start == size; that entry is empty
    // and is skipped like other empty ones.
    while (start <= p.size()) {
        size_t const end = p.find(':', start);
        std::string const dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

int run(std::vector<std::string> const& argv, std::string const& log) {
    std::vector<char*> args;
    // The pointers refer into argv, which outlives the spawn. argv needs at least the program
    // name, since args[0] is what gets looked up on PATH.
    for (std::string const& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string const out = log.empty() ? "/dev/null" : log;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open: descriptor 2 copies whatever 1 is at that moment, so the other order
    // would leave errors on the parent's output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    int const rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    // A child ended by a signal has no exit status and gives -1, as one that could not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool loadQuiet(std::string const& path, NyxImage& img, std::string* err_text) {
    vttest::StderrCapture err;
    bool const ok = img.load(path.c_str());
    std::string const text = err.text();
    if (err_text) *err_text = text;
    return ok;
}

bool samePixels(NyxImage const& a, NyxImage const& b) {
    // The sizes are compared before the bytes, so memcmp reads no further than either image
    // reaches.
    return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
           a.memSize() == b.memSize() && std::memcmp(a.getData(0), b.getData(0), size_t(a.memSize())) == 0;
}

void expectTruncationsFail(vttest::TempDir const& tmp, std::string const& file, std::string const& ext) {
    std::string const bytes = vttest::readFile(file);
    // Also keeps the unsigned size() - 2 below from wrapping round.
    ASSERT_GT(bytes.size(), 2u);
    // Limits the loop to 60 cuts: 6000 bytes give a step of 101 and lengths 0, 101, up to 5959.
    // Files under 60 bytes are cut at each length.
    size_t const step = bytes.size() / 60 + 1;
    for (size_t n = 0; n < bytes.size() - 2; n += step) {
        NyxImage img;
        std::string err;
        EXPECT_FALSE(loadQuiet(tmp.write("cut" + std::to_string(n) + ext, bytes.substr(0, n)), img, &err))
            << file << " cut to " << n << " bytes";
        // A failed read says so.
        EXPECT_NE(err.find_first_not_of(" \n"), std::string::npos) << file << " cut to " << n << " bytes";
    }
}

NyxColor4i pixelFromTop(NyxImage const& img, int x, int y_from_top) {
    // The preset alpha is what the caller sees when getPixel leaves it alone.
    NyxColor4i c(0, 0, 0, 255);
    img.getPixel(x, img.height() - 1 - y_from_top, c);
    return c;
}

bool writePam(std::string const& path, NyxImage const& img) {
    // Anything but RGBA_32 and RGB_24 is written with one byte per pixel, so MONOA_16 must not be
    // passed.
    int const depth = img.format() == NyxImage::RGBA_32 ? 4 : img.format() == NyxImage::RGB_24 ? 3 : 1;
    char const* type = depth == 4 ? "RGB_ALPHA" : depth == 3 ? "RGB" : "GRAYSCALE";
    std::string s = "P7\nWIDTH " + std::to_string(img.width()) + "\nHEIGHT " + std::to_string(img.height()) +
                    "\nDEPTH " + std::to_string(depth) + "\nMAXVAL 255\nTUPLTYPE " + type + "\nENDHDR\n";
    // Rows are taken as packed, with no padding between them.
    size_t const row = static_cast<size_t>(img.width()) * depth;
    for (int y = img.height() - 1; y >= 0; --y)
        s.append(reinterpret_cast<char const*>(img.getData(0)) + y * row, row);
    return vttest::writeFile(path, s);
}

bool writePnm(std::string const& path, NyxImage const& img) {
    bool const grey = img.format() == NyxImage::MONO_8;
    std::string s = std::string(grey ? "P5\n" : "P6\n") + std::to_string(img.width()) + " " +
                    std::to_string(img.height()) + "\n255\n";
    size_t const row = static_cast<size_t>(img.width()) * (grey ? 1 : 3);
    for (int y = img.height() - 1; y >= 0; --y)
        s.append(reinterpret_cast<char const*>(img.getData(0)) + y * row, row);
    return vttest::writeFile(path, s);
}

NyxImage readPnm(std::string const& path) {
    std::string const bytes = vttest::readFile(path);
    NyxImage img;
    // Four header tokens, with comments ("# ...") between them.
    std::string tokens[4];
    size_t pos = 0;
    for (std::string& t : tokens) {
        // The cast matters because isspace is undefined for negative char values.
        while (pos < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[pos])) || bytes[pos] == '#')) {
            if (bytes[pos] == '#')
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            else
                ++pos;
        }
        while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) t += bytes[pos++];
    }
    int const w = std::atoi(tokens[1].c_str()), h = std::atoi(tokens[2].c_str());
    size_t const used = pos;
    bool const grey = tokens[0] == "P5";
    if ((!grey && tokens[0] != "P6") || tokens[3] != "255" || w <= 0 || h <= 0) return img;
    size_t const row = static_cast<size_t>(w) * (grey ? 1 : 3);
    // One whitespace byte ends the header; skipping more could swallow pixels that look like
    // blanks. For "P5\n2 2\n255\n" used is 10, the pixels start at 11, and 15 bytes are needed.
    if (bytes.size() < used + 1 + row * h) return img;
    img.setSize(w, h);
    img.setFormat(grey ? NyxImage::MONO_8 : NyxImage::RGB_24);
    img.allocData();
    for (int y = 0; y < h; ++y)
        std::memcpy(img.getData(0) + (h - 1 - y) * row, bytes.data() + used + 1 + y * row, row);
    return img;
}

std::vector<unsigned char> magickRgba(std::string const& path, int& w, int& h) {
    std::string const raw = path + ".rgba", size = path + ".size";
    w = h = 0;
    // "[0]" takes the first frame only. The printed size goes to one file and the raw pixels to
    // another.
    if (run({"convert", path + "[0]", "-print", "%w %h", "-depth", "8", "rgba:" + raw}, size) != 0) return {};
    if (std::sscanf(vttest::readFile(size).c_str(), "%d %d", &w, &h) != 2) return {};
    std::string const bytes = vttest::readFile(raw);
    if (bytes.size() != static_cast<size_t>(w) * h * 4) return {};
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

long magickAE(std::string const& a, std::string const& b, std::string const& fuzz) {
    std::string const log = a + ".ae";
    std::vector<std::string> args = {"compare", "-metric", "AE"};
    if (!fuzz.empty()) {
        args.push_back("-fuzz");
        args.push_back(fuzz);
    }
    args.insert(args.end(), {a, b, "null:"});
    // compare exits with 0 for alike and 1 for different images, both with a count; higher values
    // are errors.
    if (run(args, log) > 1) return -1;
    std::string const text = vttest::readFile(log);
    char* end = nullptr;
    // Read as a double because large counts can be printed like 1.04858e+06, where an integer
    // parse would stop at 1.
    double const v = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? -1 : static_cast<long>(v);
}

}  // namespace imgtest
