/*
 * Reads and writes the framing of a native model stream: the file header, padded strings and the
 * records of objects that may refer to one another. The header calls work at the current position,
 * so they belong straight after open. On writing, an object's body is saved under a new id the
 * first time, and later mentions become references to that id. On reading, addObject files objects
 * by id so that findObject can resolve such references.
 */
#include "NyxObjectIO.h"

#include <cstring>

#include "KbxFileUtil.h"

NyxObjectIO::NyxObjectIO()
    : magic_{'N', 'Y', 'X', '2'},
      v_maj_(2),
      v_min_(6),
      prod_id_(0),
      prod_name_("Unknown"),
      vendor_name_("Unknown"),
      checksum_{0, 0, 0, 0},
      next_id_(1),
      file_(nullptr) {}

// The result of close is lost here, so a writer that must know about failure calls close itself
// first.
NyxObjectIO::~NyxObjectIO() { close(); }

bool NyxObjectIO::open(std::string const& path, Mode mode) {
    close();
    char const* how = mode == READ ? "rb" : mode == WRITE ? "wb" : "ab+";
    file_ = std::fopen(path.c_str(), how);
    if (!file_) {
        std::fprintf(stderr, "NyxObjectIO: Couldn't open file: %s\n", path.c_str());
        return false;
    }
    path_ = path;
    // Ids belong to one file: a kept write table would turn objects into references to records
    // this file does not hold.
    read_table_.clear();
    write_table_.clear();
    next_id_ = 1;
    return true;
}

bool NyxObjectIO::close() {
    if (!file_) return true;
    // The error flag has to be read before fclose ends the stream. fclose flushes buffered data,
    // so a failed write may show up only there.
    bool const write_failed = std::ferror(file_) != 0;
    bool const closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed && !write_failed;
}

bool NyxObjectIO::writeFileHeader() const {
    if (!file_) return false;
    return std::fwrite(magic_, 1, 4, file_) == 4 && write(v_maj_) && write(v_min_) && write(prod_id_) &&
           writeString(prod_name_) && writeString(vendor_name_) && Kbx::fwriteLE(checksum_, 4, 4, file_) == 4;
}

bool NyxObjectIO::readFileHeader() {
    if (!file_ || std::fread(magic_, 1, 4, file_) != 4) return false;
    if (std::memcmp(magic_, "NYX2", 4) != 0) {
        std::fprintf(stderr, "NyxObjectIO: Bad magic! (0x");
        // Each byte as the sign-extended value it always was printed as.
        for (char c : magic_) std::fprintf(stderr, "%x", static_cast<unsigned>(static_cast<signed char>(c)));
        std::fprintf(stderr, ")\n");
        return false;
    }
    if (!read(v_maj_)) {
        std::fprintf(stderr, "v_maj\n");
        return false;
    }
    if (!read(v_min_)) {
        std::fprintf(stderr, "v_min\n");
        return false;
    }
    // Versions 1.6 and 2.0 both take this branch, and the product, vendor and checksum members
    // keep their earlier values.
    if (v_maj_ <= 1 || v_min_ == 0) {
        // The older header: one 2-byte field, nothing else.
        std::uint16_t skipped;
        return read(skipped);
    }
    char const* failed = nullptr;
    if (!read(prod_id_))
        failed = "prod_id";
    else if (!readString(prod_name_))
        failed = "prod_name";
    else if (!readString(vendor_name_))
        failed = "vendor_name";
    else if (Kbx::freadLE(checksum_, 4, 4, file_) != 4)
        failed = "checksum";
    if (failed) {
        std::fprintf(stderr, "%s\n", failed);
        return false;
    }
    return true;
}

bool NyxObjectIO::writeString(std::string const& text) const {
    if (!file_) return false;
    // The terminator, and a pad byte when the length is even.
    static char const zeros[2] = {0, 0};
    // Keeps the stored length even: "abc" takes 3 + 1 bytes, "ab" 2 + 2, and an empty string 2.
    // The text must hold no zero byte, since readString stops at the first.
    size_t const pad = text.size() % 2 == 0 ? 2 : 1;
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fwrite(zeros, 1, pad, file_) == pad;
}

bool NyxObjectIO::readString(std::string& text) {
    text.clear();
    if (!file_) return false;
    int c;
    while ((c = std::fgetc(file_)) != EOF && c != 0) text.push_back(static_cast<char>(c));
    if (c == EOF) return false;
    if (text.size() % 2 == 0 && std::fgetc(file_) == EOF) return false;
    return true;
}

// Returns the object's id, 0 for null, or -1 when its body could not be saved.
int NyxObjectIO::writeObject(NyxObject const* object) {
    if (!object) {
        write(std::int32_t(0));
        write(std::int32_t(0));
        return 0;
    }
    auto const known = write_table_.find(object);
    if (known != write_table_.end()) {
        write(reference_code);
        write(known->second);
        return known->second;
    }
    std::int32_t const id = next_id_++;
    // Entered before the body is saved, so an object reached again from its own body is written as
    // a reference instead of recursing without end.
    write_table_[object] = id;
    write(object->getType());
    write(id);
    return object->save(*this) ? id : -1;
}

bool NyxObjectIO::holds(std::uint64_t count, std::uint64_t size) const {
    // A stream of unknown size (a pipe) vouches for nothing.
    std::int64_t const left = Kbx::bytesLeft(file_);
    if (left < 0) return false;
    // Dividing avoids the overflow that count * size could have: with 10 bytes left and size 4,
    // two items fit and three are refused.
    return size == 0 || count <= static_cast<std::uint64_t>(left) / size;
}

std::int32_t NyxObjectIO::findWritten(NyxObject const* object) const {
    auto const known = write_table_.find(object);
    return known == write_table_.end() ? -1 : known->second;
}

NyxObject* NyxObjectIO::findObject(std::int32_t id) const {
    auto const it = read_table_.find(id);
    return it == read_table_.end() ? nullptr : it->second.get();
}

void NyxObjectIO::addObject(std::int32_t id, NyxObject* object) { read_table_[id] = object; }
