#pragma once
// Incremental MD5 message digest (RFC 1321).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>

// Feed bytes in any number of pieces with update(), then finalize() once and
// read the 16-byte digest with raw_digest() or hex_digest(). Misuse (feeding
// or finalizing twice, reading too early) is reported on standard error and
// otherwise ignored.
class MD5 {
public:
    MD5();
    // Digest of the whole content, already finalized. The FILE* form closes
    // the file (see update(FILE*)).
    explicit MD5(std::FILE* file);
    explicit MD5(std::ifstream& stream);
    explicit MD5(std::istream& stream);

    void update(unsigned char const* input, unsigned int length);
    // Reads the file to its end and closes it: the handle must not be used
    // or closed again by the caller.
    void update(std::FILE* file);
    // Reads the stream to its end; it stays open. Does nothing when the
    // stream is not good to begin with.
    void update(std::ifstream& stream);
    void update(std::istream& stream);

    void finalize();

    // New array of the 16 digest bytes; the caller frees it with delete[].
    // Before finalize() the 16 bytes are all zero (an empty text).
    unsigned char* raw_digest() const;
    // New zero-terminated text of 32 lower-case hexadecimal digits; the
    // caller frees it with delete[]. Before finalize() it is empty.
    char* hex_digest() const;

    friend std::ostream& operator<<(std::ostream& out, MD5 md5);

private:
    void init();
    // Hashes count whole 64-byte blocks into state_.
    void transform(unsigned char const* blocks, std::size_t count);
    static void encode(unsigned char* output, std::uint32_t const* input, unsigned int length);
    static void decode(std::uint32_t* output, unsigned char const* input, unsigned int length);
    static void copyBytes(unsigned char* output, unsigned char const* input, unsigned int length);
    static void fillBytes(unsigned char* output, unsigned char value, unsigned int length);

    std::uint32_t state_[4];
    std::uint32_t count_[2];  // bits fed so far, low word first
    unsigned char buffer_[64];
    unsigned char digest_[16];
    bool finalized_;
};
