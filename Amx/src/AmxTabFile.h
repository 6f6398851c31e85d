#pragma once
// Helpers of the table readers (not installed).

#include <cstddef>
#include <cstdio>

namespace AmxTabFile {

// Rows read per chunk when the count cannot be checked against the size, so
// a false count costs at most one chunk of memory beyond the data present.
inline constexpr int chunk_rows = 4096;

// Reads the row count that opens a table and checks it against the bytes
// left in the file, a row taking at least row_bytes. False, with a log line,
// when there is no file, the count is missing or negative, or it announces
// more rows than the file holds. expect: the rows worth reserving at once
// (all of them when the size is known, else at most one chunk).
bool readRowCount(FILE* file, int row_bytes, int& rows, std::size_t& expect);

// Writes the row count that opens a table; false, with a log line, when
// there is no file or the write fails.
bool writeRowCount(FILE* file, int rows);

}  // namespace AmxTabFile
