#pragma once
// The texture configuration of a terrain (.tex) and the tile texture names
// made from its path pattern.
//
// The pattern is data from a scenery, never a printf format: it may hold
// literal text and exactly three integer placeholders ("%d", "%i" with an
// optional "0" or "-" flag and a width up to 2 digits; "%%" is a percent
// sign), filled in by our own code with level, row and column.

#include <string>

namespace Tzx {

struct TexConfig {
    std::string path;  // pattern, with the .tex file's directory in front
    int size = -1;     // texels of a tile texture side
};

// A relative path that stays below its directory: not empty, not absolute,
// no ".." component.
bool isSafeRelativePath(std::string const& path);

// Whether the pattern is acceptable as above.
bool checkTexPattern(std::string const& pattern);
// The name for one tile; false (name untouched) for a pattern that
// checkTexPattern refuses or a name longer than 255 characters.
bool formatTexPath(std::string const& pattern, int level, int row, int col, std::string& name);

// Reads "key = value" lines: "path" (relative to the .tex file, refused with
// a log line when absolute, with "..", or not an acceptable pattern),
// "format" (checked, not kept: the files carry their own), "size". False
// when the file cannot be read or path or size is missing, with the messages
// of the terrain on standard error.
bool readTexConfig(std::string const& tex_file, TexConfig& config);
// Writes path (as given, relative), format and size; false on a write error.
bool writeTexConfig(std::string const& tex_file, std::string const& path, char const* format, int size);

}  // namespace Tzx
