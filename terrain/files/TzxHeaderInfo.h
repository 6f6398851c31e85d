#pragma once
// The header record at the start of a terrain grid file and the string record
// used in it. Little-endian on file.

#include <cstdint>
#include <cstdio>
#include <string>

namespace Tzx {

// Characters, a zero byte, and one more zero byte when the length is even,
// so the record always takes an even number of bytes. Reading stops at the
// end of the file and keeps what was read; both always return true.
bool readString(std::string& s, FILE* file);
bool writeString(std::string const& s, FILE* file);

struct HeaderInfo {
    HeaderInfo();

    // Reads from the current position and leaves the file after the header.
    // False on a wrong magic ("Invalid magic in file header!" on standard
    // error) and on a file cut short anywhere in the header.
    bool read(FILE* file);
    // Always the extended layout, whatever the version members say.
    bool write(FILE* file) const;

    // Versions 0.x, 1.0 and 1.1 have the short 64-byte tail instead.
    bool hasExtendedLayout() const { return version_major != 0 && version_minor > 1; }

    char magic[4];
    std::uint16_t version_major;
    std::uint16_t version_minor;
    double lat0 = 0.0;  // south edge, degrees
    double lon0 = 0.0;  // west edge, degrees
    double dlat = 0.0;  // grid spacing, degrees
    double dlon = 0.0;
    std::int32_t nlat = 0;  // grid cells; nlat + 1 rows of points
    std::int32_t nlon = 0;
    std::int32_t num_levels = 0;  // levels of the tile quad tree
    std::uint32_t reserved = 0;
    std::string text1;
    std::string text2;
    std::uint32_t reserved_words[4] = {0, 0, 0, 0};
};

// Whether TIN tile records of a terrain of this version carry the normal
// block: the version as major + minor / 10 in single precision above 1.1, so
// 1.1 itself has it and 1.0 has not.
bool hasNormalBlock(std::uint16_t version_major, std::uint16_t version_minor);

}  // namespace Tzx
