#pragma once
// gzip replies of the tracking server: one or more members back to back,
// inflated as zcat does, each member's header flags, CRC and length checked
// by zlib. The output is bounded so a small reply cannot expand without
// limit.

#include <cstddef>
#include <string>

namespace Vsk {

constexpr std::size_t gz_max_bytes = 16u * 1024u * 1024u;
constexpr std::size_t gz_max_lines = 200000;

}  // namespace Vsk

// out = the text of every member of in; 0 (Z_OK) on success, else a zlib
// code: Z_DATA_ERROR (-3) for input that is not whole gzip members (empty,
// short, damaged, truncated), Z_BUF_ERROR (-5) when the text would pass
// maxBytes or hold more than maxLines line feeds (out then stops at the
// cap), Z_MEM_ERROR (-4) when zlib has no memory.
int gzDecompress(std::string const& in, std::string& out, std::size_t maxBytes = Vsk::gz_max_bytes,
                 std::size_t maxLines = Vsk::gz_max_lines);

// "Z_DATA_ERROR" for -3, "Z_MEM_ERROR" for -4, "Z_BUF_ERROR" for -5, else
// "Unknown error".
char const* gzErrorName(int code);
