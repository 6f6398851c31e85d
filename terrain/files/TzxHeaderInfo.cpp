/*
 * Reads and writes the header at the start of a terrain grid file. Reading checks the magic, takes
 * the 52-byte fixed part and lets the version found there choose the tail: 64 bytes that are
 * skipped, or the extended one with two strings. Writing produces only the extended tail, so a
 * header reads back only if hasExtendedLayout() holds for its version.
 */
#include "TzxHeaderInfo.h"

#include <cstring>

#include "KbxUtil.h"

namespace Tzx {

namespace {
constexpr char file_magic[4] = {'T', 'Z', 'F', 'X'};
}

bool readString(std::string& s, FILE* file) {
    s.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF && c != 0) s.push_back(static_cast<char>(c));
    // The closing zero makes an odd length even, while an even length has a second zero to
    // consume: "ab" and "abc" both take 4 bytes, an empty string 2.
    if (s.size() % 2 == 0) std::fgetc(file);
    return true;
}

bool writeString(std::string const& s, FILE* file) {
    // Never more than the first zero: the reader stops there.
    std::size_t const n = std::strlen(s.c_str());
    std::fwrite(s.data(), 1, n, file);
    static char const zeros[2] = {0, 0};
    std::fwrite(zeros, 1, n % 2 == 0 ? 2 : 1, file);
    return true;
}

HeaderInfo::HeaderInfo() : magic{'T', 'Z', 'F', 'X'}, version_major(1), version_minor(2) {}

bool HeaderInfo::read(FILE* file) {
    char m[4];
    if (std::fread(m, 1, 4, file) != 4 || std::memcmp(m, file_magic, 4) != 0) {
        std::fputs("Invalid magic in file header!\n", stderr);
        return false;
    }
    // The fixed part into locals first: a header cut short changes nothing.
    std::uint16_t ver[2];
    double geo[4];
    std::int32_t counts[3];
    if (Kbx::freadLE(ver, 2, 2, file) != 2 || Kbx::freadLE(geo, 8, 4, file) != 4 ||
        Kbx::freadLE(counts, 4, 3, file) != 3) {
        std::fputs("Terrain file header cut short!\n", stderr);
        return false;
    }
    // hasExtendedLayout() below looks at the members, so the version must be stored before the
    // tail is read.
    std::memcpy(magic, m, 4);
    version_major = ver[0];
    version_minor = ver[1];
    lat0 = geo[0];
    lon0 = geo[1];
    dlat = geo[2];
    dlon = geo[3];
    nlat = counts[0];
    nlon = counts[1];
    num_levels = counts[2];
    if (!hasExtendedLayout()) {
        char tail[64];
        if (std::fread(tail, 1, sizeof tail, file) != sizeof tail) {
            std::fputs("Terrain file header cut short!\n", stderr);
            return false;
        }
        return true;
    }
    if (Kbx::freadLE(&reserved, 4, 1, file) != 1) return false;
    readString(text1, file);
    readString(text2, file);
    // readString does not report an early end of the file; a cut inside the strings shows up here,
    // where the four words are then missing.
    return Kbx::freadLE(reserved_words, 4, 4, file) == 4;
}

bool HeaderInfo::write(FILE* file) const {
    std::uint16_t const ver[2] = {version_major, version_minor};
    double const geo[4] = {lat0, lon0, dlat, dlon};
    std::int32_t const counts[3] = {nlat, nlon, num_levels};
    bool ok = std::fwrite(magic, 1, 4, file) == 4;
    ok = ok && Kbx::fwriteLE(ver, 2, 2, file) == 2;
    ok = ok && Kbx::fwriteLE(geo, 8, 4, file) == 4;
    ok = ok && Kbx::fwriteLE(counts, 4, 3, file) == 3;
    ok = ok && Kbx::fwriteLE(&reserved, 4, 1, file) == 1;
    ok = ok && writeString(text1, file) && writeString(text2, file);
    ok = ok && Kbx::fwriteLE(reserved_words, 4, 4, file) == 4;
    // writeString returns true even when its fwrite fails; the stream's error flag catches that.
    return ok && !std::ferror(file);
}

bool hasNormalBlock(std::uint16_t version_major, std::uint16_t version_minor) {
    float const version = static_cast<float>(version_major + version_minor / 10.0);
    // Rounded to float, 1.1 becomes about 1.10000002, just above the double 1.1; compared in
    // double, version 1.1 would fail the test.
    return static_cast<double>(version) > 1.1;
}

}  // namespace Tzx
