/*
 * Computes MD5 digests of byte arrays, C files and streams. The update() overloads all end in the
 * byte-array one, which counts the bits, gathers partial blocks in buffer_ and gives full 64-byte
 * blocks to transform(). finalize() sends the padding and the length through the same path, then
 * writes state_ to digest_. Input must come before finalize() and the digest can be read only
 * after it; finalized_ enforces both with a message on stderr and an early return.
 */
#include "MD5.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>

namespace {

// Whole blocks of the file are hashed where they were read.
std::size_t const piece_size = 64 * 1024;

// Takes the bit of y where x has a 1 and the bit of z where x has a 0: x = 1 gives z ^ y ^ z = y,
// x = 0 gives z.
inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); }
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// One step: a = b + ((a + f(b, c, d) + x + t) <<< s)
#define MD5_STEP(f, a, b, c, d, x, s, t) \
    (a) += f((b), (c), (d)) + (x) + std::uint32_t(t); \
    (a) = std::rotl((a), (s)) + (b)
// Round 2's function as the sum of its two disjoint halves, so that the
// half without b is added while b is still being worked out.
#define MD5_STEP_G(a, b, c, d, x, s, t) \
    (a) += (x) + std::uint32_t(t) + (~(d) & (c)); \
    (a) += (d) & (b); \
    (a) = std::rotl((a), (s)) + (b)

}  // namespace

MD5::MD5() { init(); }

MD5::MD5(std::FILE* file) {
    init();
    update(file);
    finalize();
}

MD5::MD5(std::ifstream& stream) {
    init();
    update(stream);
    finalize();
}

MD5::MD5(std::istream& stream) {
    init();
    update(stream);
    finalize();
}

void MD5::init() {
    finalized_ = false;
    count_[0] = count_[1] = 0;
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    fillBytes(buffer_, 0, sizeof buffer_);
    fillBytes(digest_, 0, sizeof digest_);
}

void MD5::update(unsigned char const* input, unsigned int length) {
    if (finalized_) {
        std::fputs("MD5::update:  Can't update a finalized digest!\n", stderr);
        return;
    }
    if (length == 0) return;

    // count_ holds bits, so the shift by 3 gives bytes and the mask the fill level of buffer_, 0
    // to 63. Read it before count_ advances.
    unsigned int index = (count_[0] >> 3) & 0x3f;
    // Bit count: 8 * length into the low word, carry and the top bits of
    // length into the high word.
    std::uint32_t bits = std::uint32_t(length) << 3;
    count_[0] += bits;
    // An unsigned sum smaller than what was added has wrapped, so a carry is due. The shift by 3
    // dropped the top three bits of length; the next line adds them.
    if (count_[0] < bits) ++count_[1];
    count_[1] += std::uint32_t(length >> 29);

    unsigned int partLen = 64 - index;
    unsigned int i = 0;
    // With 3 bytes buffered and length 200, partLen is 61: those bytes complete the buffer, 139 /
    // 64 = 2 blocks are hashed straight from input, i becomes 189 and 11 bytes are left for the
    // buffer.
    if (length >= partLen) {
        copyBytes(buffer_ + index, input, partLen);
        transform(buffer_, 1);
        i = partLen;
        std::size_t const blocks = (length - i) / 64;
        transform(input + i, blocks);
        i += unsigned(blocks * 64);
        index = 0;
    }
    copyBytes(buffer_ + index, input + i, length - i);
}

void MD5::update(std::FILE* file) {
    if (!file) return;
    std::unique_ptr<unsigned char[]> piece(new unsigned char[piece_size]);
    std::size_t n;
    while ((n = std::fread(piece.get(), 1, piece_size, file)) > 0) update(piece.get(), unsigned(n));
    // The file is closed here, not by the caller, even if update() refused the data because the
    // digest was finalized.
    std::fclose(file);
}

void MD5::update(std::ifstream& stream) {
    if (!stream.good()) return;
    // The cast selects the istream overload; without it this function would call itself without
    // end.
    update(static_cast<std::istream&>(stream));
}

void MD5::update(std::istream& stream) {
    std::unique_ptr<char[]> piece(new char[piece_size]);
    while (stream.good()) {
        stream.read(piece.get(), std::streamsize(piece_size));
        // The last read may come up short and end the loop, but gcount() still tells how many
        // bytes arrived, so the tail is hashed first. A count of 0 adds nothing.
        update(reinterpret_cast<unsigned char const*>(piece.get()), unsigned(stream.gcount()));
    }
}

void MD5::finalize() {
    if (finalized_) {
        std::fputs("MD5::finalize:  Already finalized this digest!\n", stderr);
        return;
    }
    static unsigned char const padding[64] = {0x80};

    unsigned char bits[8];
    // Saved before the padding, because update() counts the padding as well and the trailer must
    // hold the length of the message alone.
    encode(bits, count_, 8);
    unsigned int index = (count_[0] >> 3) & 0x3f;
    // Fills up to 56 bytes modulo 64, leaving 8 for the length. Index 3 gives 53, and 3 + 53 + 8 =
    // 64; index 60 gives 60, and 60 + 60 + 8 = 128. Index 56 takes a full 64, as padding is never
    // empty.
    unsigned int padLen = index < 56 ? 56 - index : 120 - index;
    update(padding, padLen);
    update(bits, 8);
    encode(digest_, state_, 16);
    fillBytes(buffer_, 0, sizeof buffer_);
    // Set last, since the two update() calls above would be refused otherwise.
    finalized_ = true;
}

// The caller owns the array and must release it with delete[], also when the digest was not
// finished.
unsigned char* MD5::raw_digest() const {
    // Always 16 bytes, so a caller that reads the digest before it is
    // finished reads zeros rather than past the end.
    unsigned char* s = new unsigned char[16]();
    if (!finalized_) {
        std::fputs("MD5::raw_digest:  Can't get digest if you haven't finalized the digest!\n", stderr);
        return s;
    }
    copyBytes(s, digest_, 16);
    return s;
}

char* MD5::hex_digest() const {
    // Room for 32 digits and a terminator, zeroed so that an unfinished digest comes back as an
    // empty string. The caller releases it with delete[].
    char* s = new char[33]();
    if (!finalized_) {
        std::fputs("MD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n", stderr);
        return s;
    }
    static char const digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        s[2 * i] = digits[digest_[i] >> 4];
        s[2 * i + 1] = digits[digest_[i] & 0x0f];
    }
    return s;
}

std::ostream& operator<<(std::ostream& out, MD5 md5) {
    char* s = md5.hex_digest();
    out << s;
    delete[] s;
    return out;
}

void MD5::transform(unsigned char const* blocks, std::size_t count) {
    std::uint32_t s0 = state_[0], s1 = state_[1], s2 = state_[2], s3 = state_[3];
    for (; count > 0; --count, blocks += 64) {
        std::uint32_t a = s0, b = s1, c = s2, d = s3;
        std::uint32_t x[16];
        // MD5 takes the block as little-endian words, which a plain copy yields on such a machine.
        // memcpy has no alignment demand, and blocks may point anywhere into the caller's input.
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(x, blocks, 64);
        else
            decode(x, blocks, 64);

        // Round 1
        MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478);
        // The registers change roles at each step, so that the one just computed is passed as b to
        // the next. No values are moved between them, and the steps cannot be reordered.
        MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756);
        MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070db);
        MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee);
        MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf);
        MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62a);
        MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613);
        MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501);
        MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8);
        MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af);
        MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1);
        MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7be);
        MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122);
        MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193);
        MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438e);
        MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821);

        // Round 2
        MD5_STEP_G(a, b, c, d, x[1], 5, 0xf61e2562);
        // The word index advances by 5 modulo 16 here (1, 6, 11, 0), by 3 in round 3 (5, 8, 11,
        // 14) and by 7 in round 4 (0, 7, 14, 5).
        MD5_STEP_G(d, a, b, c, x[6], 9, 0xc040b340);
        MD5_STEP_G(c, d, a, b, x[11], 14, 0x265e5a51);
        MD5_STEP_G(b, c, d, a, x[0], 20, 0xe9b6c7aa);
        MD5_STEP_G(a, b, c, d, x[5], 5, 0xd62f105d);
        MD5_STEP_G(d, a, b, c, x[10], 9, 0x02441453);
        MD5_STEP_G(c, d, a, b, x[15], 14, 0xd8a1e681);
        MD5_STEP_G(b, c, d, a, x[4], 20, 0xe7d3fbc8);
        MD5_STEP_G(a, b, c, d, x[9], 5, 0x21e1cde6);
        MD5_STEP_G(d, a, b, c, x[14], 9, 0xc33707d6);
        MD5_STEP_G(c, d, a, b, x[3], 14, 0xf4d50d87);
        MD5_STEP_G(b, c, d, a, x[8], 20, 0x455a14ed);
        MD5_STEP_G(a, b, c, d, x[13], 5, 0xa9e3e905);
        MD5_STEP_G(d, a, b, c, x[2], 9, 0xfcefa3f8);
        MD5_STEP_G(c, d, a, b, x[7], 14, 0x676f02d9);
        MD5_STEP_G(b, c, d, a, x[12], 20, 0x8d2a4c8a);

        // Round 3
        MD5_STEP(H, a, b, c, d, x[5], 4, 0xfffa3942);
        MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771f681);
        MD5_STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122);
        MD5_STEP(H, b, c, d, a, x[14], 23, 0xfde5380c);
        MD5_STEP(H, a, b, c, d, x[1], 4, 0xa4beea44);
        MD5_STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9);
        MD5_STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60);
        MD5_STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70);
        MD5_STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6);
        MD5_STEP(H, d, a, b, c, x[0], 11, 0xeaa127fa);
        MD5_STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085);
        MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881d05);
        MD5_STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039);
        MD5_STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5);
        MD5_STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8);
        MD5_STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665);

        // Round 4
        MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244);
        MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97);
        MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7);
        MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039);
        MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3);
        MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
        MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47d);
        MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1);
        MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f);
        MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
        MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314);
        MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1);
        MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82);
        MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235);
        MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
        MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391);

        // The block's result is added to the state it started from, modulo 2^32, and the next
        // block starts from these sums.
        s0 += a;
        s1 += b;
        s2 += c;
        s3 += d;
    }
    state_[0] = s0;
    state_[1] = s1;
    state_[2] = s2;
    state_[3] = s3;
}

#undef MD5_STEP
#undef MD5_STEP_G

// length counts bytes and must be a multiple of 4; finalize() passes 8 for the count and 16 for
// the state. The low byte goes first: 0x67452301 becomes 01 23 45 67.
void MD5::encode(unsigned char* output, std::uint32_t const* input, unsigned int length) {
    for (unsigned int i = 0, j = 0; j < length; ++i, j += 4) {
        output[j] = static_cast<unsigned char>(input[i] & 0xff);
        output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xff);
        output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xff);
        output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xff);
    }
}

void MD5::decode(std::uint32_t* output, unsigned char const* input, unsigned int length) {
    for (unsigned int i = 0, j = 0; j < length; ++i, j += 4) {
        output[i] = std::uint32_t(input[j]) | (std::uint32_t(input[j + 1]) << 8) |
                    (std::uint32_t(input[j + 2]) << 16) | (std::uint32_t(input[j + 3]) << 24);
    }
}

void MD5::copyBytes(unsigned char* output, unsigned char const* input, unsigned int length) {
    if (length > 0) std::memcpy(output, input, length);
}

void MD5::fillBytes(unsigned char* output, unsigned char value, unsigned int length) {
    if (length > 0) std::memset(output, value, length);
}
