// Prints the MD5 of each file named as md5sum does, through the library's
// own file reading, so that the two can be timed process against process.

#include <cstdio>
#include <memory>

#include "MD5.h"

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::FILE* f = std::fopen(argv[i], "rb");
        if (!f) {
            std::perror(argv[i]);
            status = 1;
            continue;
        }
        MD5 md5(f);  // reads and closes the file
        std::unique_ptr<char[]> hex(md5.hex_digest());
        std::printf("%s  %s\n", hex.get(), argv[i]);
    }
    return status;
}
