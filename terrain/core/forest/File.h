#pragma once
// A whole file in memory with one zero byte appended, so that text files can
// be handed on as C strings (GL's program text, for one).

#include <cstdint>
#include <vector>

class File {
public:
    File() = default;
    // Loads at once; the result is found through length() and the buffer.
    explicit File(char const* filename);

    // False, with an error line in the program log, when the file cannot be
    // opened; the buffer then keeps what it held. A short read is not
    // reported: the bytes not read stay zero.
    bool load(char const* filename);

    // Bytes of the file, without the zero byte.
    std::uint32_t length() const { return mLength; }
    // The first byte, or null before a successful load.
    operator char const*() const { return mData.empty() ? nullptr : reinterpret_cast<char const*>(mData.data()); }

private:
    std::vector<std::uint8_t> mData;
    std::uint32_t mLength = 0;
};
