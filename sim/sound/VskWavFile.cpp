/*
 * Reads a whole WAV file into memory and takes the format and the samples from its chunks.
 * readWavFile checks the size and does the file work; parseWav then walks the chunks and ends at
 * the first data chunk. The output is written only once everything has been checked, so a refused
 * file leaves it as it was.
 */
#include "VskWavFile.h"

#include <cstdio>
#include <cstring>

namespace {

std::uint32_t le32(std::uint8_t const* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(std::uint8_t const* p) { return std::uint16_t(p[0] | p[1] << 8); }

}  // namespace

namespace Vsk {

bool parseWav(std::uint8_t const* bytes, std::size_t size, VskWavData& out) {
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    bool have_fmt = false;
    int channels = 0, bits = 0;
    std::uint32_t frequency = 0;
    std::size_t pos = 12;
    // pos never passes size, because each length is checked before it is added; the unsigned
    // subtraction therefore cannot wrap.
    while (size - pos >= 8) {
        std::uint8_t const* chunk = bytes + pos;
        std::size_t const length = le32(chunk + 4);
        std::size_t const body = pos + 8;
        if (length > size - body) return false;  // ends inside the chunk
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) return false;
            std::uint8_t const* f = bytes + body;
            if (le16(f) != 1) return false;  // PCM only
            channels = le16(f + 2);
            frequency = le32(f + 4);
            bits = le16(f + 14);
            if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return false;
            if (frequency == 0 || frequency > 384000) return false;
            have_fmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Without the format the frame size is still 0, and the division below would be by
            // zero.
            if (!have_fmt) return false;
            std::size_t const frame = std::size_t(channels) * (bits / 8);
            // Cuts a partial last frame: 16-bit stereo has frames of 4 bytes, so 10 bytes give 8.
            std::size_t const n = length / frame * frame;
            if (n == 0) return false;
            out.channels = channels;
            out.bits = bits;
            out.frequency = int(frequency);
            out.data.assign(bytes + body, bytes + body + n);
            return true;
        }
        // Chunks are padded to an even length.
        std::size_t const next = length + (length & 1);
        if (next > size - body) return false;
        pos = body + next;
    }
    return false;
}

bool readWavFile(char const* path, VskWavData& out) {
    if (!path) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::vector<std::uint8_t> bytes;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    // ftell gives -1 on failure, which the size > 0 test below refuses along with empty files.
    long const size = ok ? std::ftell(f) : -1;
    ok = ok && size > 0 && std::size_t(size) <= max_wav_bytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(std::size_t(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok && parseWav(bytes.data(), bytes.size(), out);
}

}  // namespace Vsk
