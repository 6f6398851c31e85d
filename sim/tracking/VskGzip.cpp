#include "VskGzip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <zlib.h>

namespace {

// Output room per inflate call.
constexpr std::size_t chunk = 16384;

// The line feeds of text, stopping once there are more than limit.
std::size_t countLines(char const* text, std::size_t size, std::size_t limit, std::size_t counted) {
    char const* end = text + size;
    for (char const* p = text; counted <= limit; ++p) {
        p = static_cast<char const*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!p) break;
        ++counted;
    }
    return counted;
}

}  // namespace

char const* gzErrorName(int code) {
    switch (code) {
    case Z_MEM_ERROR: return "Z_MEM_ERROR";
    case Z_DATA_ERROR: return "Z_DATA_ERROR";
    case Z_BUF_ERROR: return "Z_BUF_ERROR";
    default: return "Unknown error";
    }
}

int gzDecompress(std::string const& in, std::string& out, std::size_t maxBytes, std::size_t maxLines) {
    if (in.empty()) return Z_DATA_ERROR;

    z_stream s{};
    // 16 + 15: gzip members only, with zlib reading the header's optional
    // fields and checking the trailer.
    int rc = inflateInit2(&s, 16 + MAX_WBITS);
    if (rc != Z_OK) {
        std::fprintf(stderr, "inflateInit() failed!: %d\n", rc);
        return rc;
    }
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    std::size_t left = in.size();
    std::size_t lines = countLines(out.data(), out.size(), maxLines, 0);
    char buf[chunk];
    int result = Z_DATA_ERROR;
    for (;;) {
        // avail_in is 32 bits; a reply is capped far below that, but feed it
        // in pieces all the same.
        if (s.avail_in == 0 && left > 0) {
            s.avail_in = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
            left -= s.avail_in;
        }
        s.next_out = reinterpret_cast<Bytef*>(buf);
        s.avail_out = chunk;
        rc = inflate(&s, Z_NO_FLUSH);
        std::size_t const have = chunk - s.avail_out;
        if (have > 0) {
            std::size_t const room = maxBytes > out.size() ? maxBytes - out.size() : 0;
            std::size_t const take = std::min(have, room);
            std::size_t const before = lines;
            lines = countLines(buf, take, maxLines, lines);
            if (lines > maxLines) {
                // Keep the text up to the last line feed allowed.
                std::size_t keep = 0;
                std::size_t n = before;
                while (n < maxLines) {
                    keep = static_cast<std::size_t>(
                               static_cast<char const*>(std::memchr(buf + keep, '\n', take - keep)) - buf) + 1;
                    ++n;
                }
                out.append(buf, keep);
                result = Z_BUF_ERROR;
                break;
            }
            out.append(buf, take);
            if (take < have) {
                result = Z_BUF_ERROR;
                break;
            }
        }
        if (rc == Z_STREAM_END) {
            if (s.avail_in == 0 && left == 0) {
                result = Z_OK;
                break;
            }
            // Another member follows: as zcat, take it as a whole new one.
            rc = inflateReset(&s);
            if (rc != Z_OK) break;
            continue;
        }
        if (rc == Z_NEED_DICT) {
            std::fputs("inflate() Need dictionary!\n", stderr);
            result = Z_DATA_ERROR;
            break;
        }
        if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR) {
            std::fprintf(stderr, "inflate() failed!: %s\n", s.msg ? s.msg : gzErrorName(rc));
            result = rc;
            break;
        }
        // Z_BUF_ERROR with the input used up: the member was cut short.
        if (rc == Z_BUF_ERROR || (have == 0 && s.avail_in == 0 && left == 0)) {
            result = Z_DATA_ERROR;
            break;
        }
    }
    inflateEnd(&s);
    return result;
}
