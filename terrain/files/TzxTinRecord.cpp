/*
 * Reads and writes a whole TIN tile record: level errors, vertices, optional normals, then one
 * TzxLevel per error value. Nothing in the record says whether normals are present, so reader and
 * writer must be given the same with_normals. Reading checks each count before the array it sizes
 * is allocated; after a failure the members may hold part of the new record.
 */
#include "TzxTinRecord.h"

#include <algorithm>

#include "KbxLogger.h"
#include "KbxUtil.h"

namespace Tzx {

namespace {

bool refuse(char const* why) {
    Kbx::logError() << "TIN tile record refused: " << why << Kbx::endl;
    return false;
}

// The count must already be checked: a negative one would turn into a huge size in resize.
template <class T>
bool readArray(FILE* file, std::vector<T>& v, std::int32_t n) {
    v.resize(n);
    return n == 0 || Kbx::freadLE(v.data(), sizeof(T), n, file) == n;
}

template <class T>
void writeArray(FILE* file, std::vector<T> const& v) {
    if (!v.empty()) Kbx::fwriteLE(v.data(), sizeof(T), static_cast<int>(v.size()), file);
}

}  // namespace

bool TinRecord::read(FILE* file, bool with_normals, long limit) {
    long const start = std::ftell(file);
    if (start < 0 || limit < 0) return false;
    std::int8_t n = 0;
    if (std::fread(&n, 1, 1, file) != 1) return false;
    if (n < 0) return refuse("negative level count");
    if (!readArray(file, level_errors, n)) return false;
    std::int32_t verts = 0;
    if (Kbx::freadLE(&verts, 4, 1, file) != 1) return false;
    // 16-bit indices address at most 65536 vertices.
    if (verts < 0 || verts > 65536) return refuse("vertex count out of range");
    // Each vertex takes 6 bytes, 2 each for latitude, longitude and height. Testing the sum first
    // keeps a false count from allocating arrays the record cannot fill.
    if (std::ftell(file) - start + 6L * verts > limit) return refuse("vertices beyond the record");
    if (!readArray(file, lat, verts) || !readArray(file, lon, verts) || !readArray(file, height, verts))
        return false;
    normals.clear();
    if (with_normals) {
        std::int32_t size = 0;
        if (Kbx::freadLE(&size, 4, 1, file) != 1) return false;
        if (size != 0 && size != 3 * verts) return refuse("normal block does not fit the vertices");
        if (std::ftell(file) - start + size > limit) return refuse("normals beyond the record");
        if (!readArray(file, normals, size)) return false;
    }
    levels.clear();
    for (int i = 0; i < n; ++i) {
        auto level = std::make_unique<TzxLevel>(i);
        if (level->load(file) < 0) return refuse("damaged level");
        if (std::ftell(file) - start > limit) return refuse("levels beyond the record");
        // Both are needed: the stored maximum is only a claim in the file, largestIndex() comes
        // from the indices read. With 4 vertices, 3 is the highest index accepted.
        if (level->max_vertex_index_ >= verts || level->largestIndex() >= verts)
            return refuse("index beyond the vertices");
        levels.push_back(std::move(level));
    }
    return true;
}

// The vertex count comes from lat alone, so lon and height must have the same length. The level
// count is a signed byte, which limits a record to 127 levels.
bool TinRecord::write(FILE* file, bool with_normals) const {
    std::int8_t const n = static_cast<std::int8_t>(level_errors.size());
    std::fwrite(&n, 1, 1, file);
    writeArray(file, level_errors);
    std::int32_t const verts = static_cast<std::int32_t>(lat.size());
    Kbx::fwriteLE(&verts, 4, 1, file);
    writeArray(file, lat);
    writeArray(file, lon);
    writeArray(file, height);
    if (with_normals) {
        std::int32_t const size = static_cast<std::int32_t>(normals.size());
        Kbx::fwriteLE(&size, 4, 1, file);
        writeArray(file, normals);
    }
    for (auto const& l : levels) l->save(file);
    // The single writes are not checked one by one; the stream's error flag stays set after any
    // failure.
    return !std::ferror(file);
}

}  // namespace Tzx
