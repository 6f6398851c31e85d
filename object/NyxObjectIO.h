#pragma once
// The native model stream: a little-endian file of a fixed header and object
// records. An object is written once, under an id that counts up from 1 in
// depth-first order, and referred to by that id afterwards, so shared
// subtrees, states and arrays are stored once.
//
//   record:  (0, 0)                      no object
//            (code, id) body             an object written the first time
//            (reference_code, id)        an object written before
//
// Strings are zero-terminated and padded to an even length. Readers of
// records read code and id themselves and keep what they create in the read
// table, so later references find it.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "KbxRef.h"
#include "KbxUtil.h"
#include "NyxObject.h"

class NyxObjectIO {
public:
    enum Mode { READ = 0, WRITE = 1, APPEND = 2 };

    // The code of a record that refers back to an object read before.
    static constexpr std::uint32_t reference_code = 0x10000000;

    NyxObjectIO();
    ~NyxObjectIO();
    NyxObjectIO(NyxObjectIO const&) = delete;
    NyxObjectIO& operator=(NyxObjectIO const&) = delete;

    // Closes any open file first. On success both tables are empty and ids
    // restart at 1; on failure a line goes to standard error.
    bool open(std::string const& path, Mode mode);
    // True when nothing is open; false when a write or the close failed.
    bool close();
    bool isOpen() const { return file_ != nullptr; }
    std::string const& getPath() const { return path_; }
    std::FILE* getFile() const { return file_; }

    bool writeFileHeader() const;
    // Reads the header into the fields below; false, with a line on standard
    // error, for a bad magic or a short header.
    bool readFileHeader();

    bool writeString(std::string const& text) const;
    // False when the file ends before the string's terminating zero or its
    // pad byte: the string is cut.
    bool readString(std::string& text);

    // Writes the object's record (see above) and returns its id, 0 for none,
    // -1 when the object's save failed.
    int writeObject(NyxObject const* object);

    // One little-endian value; false when the file ends (or is not open).
    template <class T>
    bool read(T& value) {
        return file_ && Kbx::freadLE(&value, sizeof(T), 1, file_) == 1;
    }
    template <class T>
    bool write(T const& value) const {
        return file_ && Kbx::fwriteLE(&value, sizeof(T), 1, file_) == 1;
    }
    // The code and id that open an object record.
    bool readRecord(std::uint32_t& code, std::int32_t& id) { return read(code) && read(id); }
    // Whether the file still holds count elements of size bytes: damaged
    // counts are refused before anything is allocated or looped over.
    bool holds(std::uint64_t count, std::uint64_t size) const;

    // Objects read so far, by id.
    NyxObject* findObject(std::int32_t id) const;
    void addObject(std::int32_t id, NyxObject* object);
    // The id an object was written under, -1 when it was not written.
    std::int32_t findWritten(NyxObject const* object) const;

    // Version gates of the records, tested as the format always tested them.
    bool hasDisplayListFlag() const { return v_maj_ > 1 && v_min_ > 2; }
    bool hasInvertedFlag() const { return v_maj_ > 1 && v_min_ > 1; }
    bool hasReflection() const { return v_maj_ >= 2 && v_min_ >= 5; }

    // Header fields: what writeFileHeader writes and readFileHeader read.
    // An owner may set the version before writing to get an older layout.
    char magic_[4];
    std::uint8_t v_maj_;
    std::uint8_t v_min_;
    std::uint32_t prod_id_;
    std::string prod_name_;
    std::string vendor_name_;
    std::uint32_t checksum_[4];

private:
    std::map<std::int32_t, KbxRef<NyxObject>> read_table_;
    std::map<NyxObject const*, std::int32_t> write_table_;
    std::int32_t next_id_;
    std::string path_;
    std::FILE* file_;
};
