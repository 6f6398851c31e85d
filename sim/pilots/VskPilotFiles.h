#pragma once
// Output files named by the pilots' configuration files.

#include <cstddef>
#include <cstdio>

// Copies a path read from a configuration file into a bounded buffer;
// false, with a line on standard error from who, when it does not fit
// (a cut name would write to another file).
bool copyPathName(char const* who, char const* key, char const* value, char* dst, std::size_t size);

// Closes a file written with stdio; false, with a line on standard error,
// when a write or the close failed (a full disk must not pass as success).
bool closeWrittenFile(char const* who, char const* path, std::FILE* file);
