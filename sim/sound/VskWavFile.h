#pragma once
// Our reader of RIFF/WAVE files: uncompressed PCM, 8 or 16 bits, mono or
// stereo. Anything else (another codec, a missing or short chunk, a file
// that ends inside its data) is refused; nothing is read past the bytes
// given.

#include <cstddef>
#include <cstdint>
#include <vector>

struct VskWavData {
    int channels = 0;
    int bits = 0;
    int frequency = 0;
    std::vector<std::uint8_t> data;  // little-endian samples, whole frames
};

namespace Vsk {

// Files above this size are refused before they are read.
constexpr std::size_t max_wav_bytes = 64u << 20;

bool parseWav(std::uint8_t const* bytes, std::size_t size, VskWavData& out);
bool readWavFile(char const* path, VskWavData& out);

}  // namespace Vsk
