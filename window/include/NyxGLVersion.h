#pragma once
// Reading the OpenGL version and extension strings.

namespace Nyx {

// The version string's first three digits packed as hexadecimal digits,
// read from its start while there are digits and dots: "1.5.3" gives 0x153,
// "2.0" 0x200, "1.10" 0x110, "4.5 (Compatibility Profile)" 0x450.
int packGLVersion(char const* version);

// True when name stands in the blank-separated list as a whole word (the
// capability record's test: an empty name or one with a blank never does).
bool hasExtension(char const* extensions, char const* name);

// Whether full-screen multisampling can be asked for: the ARB extension is
// there, or the version is 1.3 or later (where multisampling is core).
bool multisampleSupported(int packed_version, char const* extensions);

// Logs the pending OpenGL error at error level as "GL: " and its text and
// returns it; 0, and nothing logged, when there is none.
int glReportError();

}  // namespace Nyx
