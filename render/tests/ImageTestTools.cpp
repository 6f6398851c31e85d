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
            const int r = (x * 255) / std::max(w - 1, 1);
            const int g = ((x / 7 + y / 5) % 2) ? 230 : 20;
            const int b = noise(gen);
            const int a = (y * 255) / std::max(h - 1, 1);
            img.setPixel(x, y, NyxColor4i(r, g, b, a));
        }
    return img;
}

bool haveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string p(path);
    size_t start = 0;
    while (start <= p.size()) {
        const size_t end = p.find(':', start);
        const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

int run(const std::vector<std::string>& argv, const std::string& log) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = log.empty() ? "/dev/null" : log;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool loadQuiet(const std::string& path, NyxImage& img, std::string* err_text) {
    vttest::StderrCapture err;
    const bool ok = img.load(path.c_str());
    const std::string text = err.text();
    if (err_text) *err_text = text;
    return ok;
}

bool samePixels(const NyxImage& a, const NyxImage& b) {
    return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
           a.memSize() == b.memSize() && std::memcmp(a.getData(0), b.getData(0), size_t(a.memSize())) == 0;
}

void expectTruncationsFail(const vttest::TempDir& tmp, const std::string& file, const std::string& ext) {
    const std::string bytes = vttest::readFile(file);
    ASSERT_GT(bytes.size(), 2u);
    const size_t step = bytes.size() / 60 + 1;
    for (size_t n = 0; n < bytes.size() - 2; n += step) {
        NyxImage img;
        EXPECT_FALSE(loadQuiet(tmp.write("cut" + std::to_string(n) + ext, bytes.substr(0, n)), img))
            << file << " cut to " << n << " bytes";
    }
}

NyxColor4i pixelFromTop(const NyxImage& img, int x, int y_from_top) {
    NyxColor4i c(0, 0, 0, 255);
    img.getPixel(x, img.height() - 1 - y_from_top, c);
    return c;
}

bool writePam(const std::string& path, const NyxImage& img) {
    const int depth = img.format() == NyxImage::RGBA_32 ? 4 : img.format() == NyxImage::RGB_24 ? 3 : 1;
    const char* type = depth == 4 ? "RGB_ALPHA" : depth == 3 ? "RGB" : "GRAYSCALE";
    std::string s = "P7\nWIDTH " + std::to_string(img.width()) + "\nHEIGHT " + std::to_string(img.height()) +
                    "\nDEPTH " + std::to_string(depth) + "\nMAXVAL 255\nTUPLTYPE " + type + "\nENDHDR\n";
    const size_t row = static_cast<size_t>(img.width()) * depth;
    for (int y = img.height() - 1; y >= 0; --y)
        s.append(reinterpret_cast<const char*>(img.getData(0)) + y * row, row);
    return vttest::writeFile(path, s);
}

bool writePnm(const std::string& path, const NyxImage& img) {
    const bool grey = img.format() == NyxImage::MONO_8;
    std::string s = std::string(grey ? "P5\n" : "P6\n") + std::to_string(img.width()) + " " +
                    std::to_string(img.height()) + "\n255\n";
    const size_t row = static_cast<size_t>(img.width()) * (grey ? 1 : 3);
    for (int y = img.height() - 1; y >= 0; --y)
        s.append(reinterpret_cast<const char*>(img.getData(0)) + y * row, row);
    return vttest::writeFile(path, s);
}

NyxImage readPnm(const std::string& path) {
    const std::string bytes = vttest::readFile(path);
    NyxImage img;
    // Four header tokens, with comments ("# ...") between them.
    std::string tokens[4];
    size_t pos = 0;
    for (std::string& t : tokens) {
        while (pos < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[pos])) || bytes[pos] == '#')) {
            if (bytes[pos] == '#')
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            else
                ++pos;
        }
        while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) t += bytes[pos++];
    }
    const int w = std::atoi(tokens[1].c_str()), h = std::atoi(tokens[2].c_str());
    const size_t used = pos;
    const bool grey = tokens[0] == "P5";
    if ((!grey && tokens[0] != "P6") || tokens[3] != "255" || w <= 0 || h <= 0) return img;
    const size_t row = static_cast<size_t>(w) * (grey ? 1 : 3);
    if (bytes.size() < used + 1 + row * h) return img;
    img.setSize(w, h);
    img.setFormat(grey ? NyxImage::MONO_8 : NyxImage::RGB_24);
    img.allocData();
    for (int y = 0; y < h; ++y)
        std::memcpy(img.getData(0) + (h - 1 - y) * row, bytes.data() + used + 1 + y * row, row);
    return img;
}

std::vector<unsigned char> magickRgba(const std::string& path, int& w, int& h) {
    const std::string raw = path + ".rgba", size = path + ".size";
    w = h = 0;
    if (run({"convert", path + "[0]", "-print", "%w %h", "-depth", "8", "rgba:" + raw}, size) != 0) return {};
    if (std::sscanf(vttest::readFile(size).c_str(), "%d %d", &w, &h) != 2) return {};
    const std::string bytes = vttest::readFile(raw);
    if (bytes.size() != static_cast<size_t>(w) * h * 4) return {};
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

long magickAE(const std::string& a, const std::string& b, const std::string& fuzz) {
    const std::string log = a + ".ae";
    std::vector<std::string> args = {"compare", "-metric", "AE"};
    if (!fuzz.empty()) {
        args.push_back("-fuzz");
        args.push_back(fuzz);
    }
    args.insert(args.end(), {a, b, "null:"});
    if (run(args, log) > 1) return -1;
    const std::string text = vttest::readFile(log);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? -1 : static_cast<long>(v);
}

}  // namespace imgtest
