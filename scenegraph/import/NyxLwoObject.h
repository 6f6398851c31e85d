#pragma once
// The records of a LightWave object file (LWO2, and the older LWOB), read
// by our own IFF reader: layers with points, polygons and vertex maps,
// clips (image sources) and surfaces with the first texture layer of their
// base colour. Only what the importer uses is kept; every other chunk is
// passed over by its length.
//
// Numbers in the records are checked against the file: corners and
// vertex-map entries that name no point (or polygon) of their layer are
// dropped, every polygon names a surface of the list.

#include <cstdint>
#include <string>
#include <vector>

#include "AmxPoint.h"

struct NyxLwoClip {
    std::int32_t index = 0;
    // "STIL" for a still image; the code of the first sub-chunk otherwise.
    std::uint32_t type = 0;
    std::string still_path;
};

// One texture layer (an LWO2 block). LWOB textures are turned into the
// same form, their images into clips.
struct NyxLwoTexture {
    std::uint32_t type = 0;  // "IMAP", "PROC", "GRAD", "SHDR"
    std::uint32_t channel = 0;  // "COLR", ...
    std::string ordinal;
    std::int32_t clip_index = -1;
    int projection = 0;  // 0 planar, 1 cylindrical, 2 spherical, 3 cubic, 4 front, 5 UV
    int axis = 0;  // 0 X, 1 Y, 2 Z
    int wrap_w = 1, wrap_h = 1;  // 0 reset, 1 repeat, 2 mirror, 3 edge
    std::string vmap_name;
    AmxPoint3f size{1, 1, 1};
    AmxPoint3f center{0, 0, 0};
};

struct NyxLwoSurface {
    std::string name;
    float color[3] = {0.78431f, 0.78431f, 0.78431f};
    float diffuse = 1.0f;
    float luminosity = 0;
    float specularity = 0;
    float glossiness = 0.4f;
    float transparency = 0;
    bool has_color_texture = false;
    // The colour layer of the lowest ordinal.
    NyxLwoTexture color_texture;
};

struct NyxLwoPolygon {
    std::uint32_t type = 0;  // "FACE", "PTCH", ...
    int surface = 0;  // index into NyxLwoObject::surfaces
    std::vector<std::uint32_t> corners;  // point numbers within the layer
};

struct NyxLwoVMap {
    std::uint32_t type = 0;  // "TXUV", "WGHT", ...
    std::string name;
    int dimension = 0;
    bool per_polygon = false;  // a VMAD: each entry names its polygon too
    std::vector<std::uint32_t> points;
    std::vector<std::uint32_t> polygons;
    // dimension values per entry.
    std::vector<float> values;

    size_t size() const { return points.size(); }
};

struct NyxLwoLayer {
    std::vector<AmxPoint3f> points;
    std::vector<NyxLwoPolygon> polygons;
    std::vector<NyxLwoVMap> vmaps;
};

class NyxLwoObject {
public:
    // The four-character code of s ("FORM" → 0x464F524D).
    static constexpr std::uint32_t id(char const (&s)[5]) {
        return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
               std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
    }

    // Reads a whole file; false (why set) for a file that cannot be read or
    // is no LWO2/LWOB object. Damage after a sound start ends the reading
    // with what was read so far.
    bool read(std::string const& path, std::string* why = nullptr);
    // The same from bytes in memory.
    bool parse(std::uint8_t const* data, size_t size, std::string* why = nullptr);

    std::vector<NyxLwoLayer> layers;
    std::vector<NyxLwoClip> clips;
    std::vector<NyxLwoSurface> surfaces;
    // The surface names polygons are tagged with.
    std::vector<std::string> tags;
};
