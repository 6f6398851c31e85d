#include "forest/File.h"

#include <cstddef>
#include <cstdio>

#include "AmxAssert.h"
#include "KbxLogger.h"

File::File(char const* filename)
{
    load(filename);
}

bool File::load(char const* filename)
{
    AMX_ASSERT(filename != NULL, File);
    FILE* f = std::fopen(filename, "rb");
    if (!f) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "File: couldn't not open \"%s\"", filename);
        return false;
    }
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // A stream that cannot seek (a pipe, a directory) reads as empty rather
    // than as a huge or negative length.
    if (size < 0 || static_cast<unsigned long>(size) >= 0xFFFFFFFFul) size = 0;
    mLength = static_cast<std::uint32_t>(size);
    mData.assign(static_cast<size_t>(mLength) + 1, 0);
    if (mLength > 0) {
        size_t got = std::fread(mData.data(), 1, mLength, f);
        (void)got;
    }
    mData[mLength] = 0;
    std::fclose(f);
    return true;
}
