#pragma once
// Byte order, little-endian binary IO (plain and gzip files), file copy and
// search, string splitting and URL encoding.

#include <cstdio>
#include <string>
#include <vector>

namespace Kbx {

// Reverses the bytes of each of count elements of size bytes, in place.
void byteswap(unsigned char* data, int size, int count);

// True on a little-endian host (tested at run time on the 16-bit number 1).
bool hostIsLittleEndian();

// Binary IO of count elements of size bytes, little-endian in the file.
// freadLE/fwriteLE return the number of elements transferred.
int freadLE(void* buf, int size, int count, FILE* file);
int fwriteLE(void const* data, int size, int count, FILE* file);
// gzfile is a zlib gzFile. gzreadLE returns the bytes read (-1 on error),
// gzwriteLE the bytes written (0 on error).
int gzreadLE(void*& gzfile, void* buf, int size, int count);
int gzwriteLE(void*& gzfile, void const* data, int size, int count);

// Copies src to dst (replaced as a whole). False, with a line on standard
// error, when both name the same file or a file cannot be read or written.
bool copyFile(std::string const& src, std::string const& dst);

// Names containing pattern (lower-cased both unless caseSensitive).
// First match as dir + "/" + name.
bool findFileInDir(std::string const& dir, std::string const& pattern, std::string& result,
                   bool caseSensitive = false);
// Appends bare names of matching entries of dir; returns found.size(), or -1
// when dir cannot be opened.
int findFilesInDir(std::string const& dir, std::string const& pattern, std::vector<std::string>& found,
                   bool caseSensitive = false);
// Appends full paths of matching non-directory entries of dir and all its
// subdirectories, depth first; returns found.size(), or -1 when dir cannot be
// opened.
int recFindFilesInDir(std::string const& dir, std::string const& pattern, std::vector<std::string>& found,
                      bool caseSensitive = false);

// Appends the pieces of text between delimiter characters; with merge a run
// of delimiters counts as one. Returns tokens.size().
int splitString(std::string const& text, std::string const& delimiters, std::vector<std::string>& tokens,
                bool merge = false);

// Form encoding: blank -> '+', letters, digits, '/' and '.' kept, the rest %xx.
void urlEncode(std::string const& in, std::string& out);
// Appends the decoded text to out.
void urlDecode(std::string const& in, std::string& out);

// Not measured: always 0.
int CPUSpeed();

}  // namespace Kbx
