#include "requests/TzxTinFile.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "KbxFileUtil.h"
#include "KbxLogger.h"
#include "TzxGridFile.h"
#include "TzxTerrain.h"
#include "tiles/TzxTinTile.h"

namespace {
std::atomic<std::uint64_t> next_file_id{1};
// The record stream's buffer, a power of two.
constexpr long stream_buffer = 4096;
}  // namespace

TzxTinFile::~TzxTinFile() { close(); }

void TzxTinFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    offsets_.clear();
    sorted_.clear();
    size_ = 0;
}

bool TzxTinFile::open(std::string const& base, int nlat, int nlon) {
    close();
    FILE* idx = std::fopen((base + ".idx").c_str(), "rb");
    FILE* tin = std::fopen((base + ".tin").c_str(), "rb");
    bool ok = idx && tin;
    if (ok) {
        long const tin_size = Kbx::bytesLeft(tin);
        // readIndex uses the cell counts of a header alone.
        Tzx::HeaderInfo h;
        h.nlat = nlat;
        h.nlon = nlon;
        ok = tin_size >= 0 && Tzx::readIndex(idx, h, tin_size, offsets_);
        size_ = tin_size;
    }
    if (idx) std::fclose(idx);
    if (!ok) {
        if (tin) std::fclose(tin);
        offsets_.clear();
        return false;
    }
    file_ = tin;
    id_ = next_file_id.fetch_add(1);
    sorted_ = offsets_;
    std::sort(sorted_.begin(), sorted_.end());
    return true;
}

namespace {

// A stream over the TIN file that answers from a copy of one record made by
// a single read, and reads anything outside it from the file, so that the
// loaders see the file as it is while their many small reads and seeks cost
// no system call. Positions are file positions.
struct RecordCopy {
    int fd;
    long file_size;
    long base;
    std::vector<char> const* bytes;
    long pos;
};

ssize_t copyRead(void* cookie, char* buf, std::size_t size) {
    auto* c = static_cast<RecordCopy*>(cookie);
    long const n = static_cast<long>(c->bytes->size());
    if (c->pos >= c->base && c->pos < c->base + n) {
        std::size_t const k = std::min<std::size_t>(size, std::size_t(c->base + n - c->pos));
        std::memcpy(buf, c->bytes->data() + (c->pos - c->base), k);
        c->pos += long(k);
        return ssize_t(k);
    }
    ssize_t const got = ::pread(c->fd, buf, size, c->pos);
    if (got > 0) c->pos += got;
    return got;
}

int copySeek(void* cookie, off64_t* offset, int whence) {
    auto* c = static_cast<RecordCopy*>(cookie);
    long const from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? c->pos : c->file_size;
    long const to = from + long(*offset);
    if (to < 0) {
        errno = EINVAL;
        return -1;
    }
    c->pos = to;
    *offset = to;
    return 0;
}

// Bytes [offset, offset + size) of the file into buf, in one read where the
// kernel allows; short at the file's end.
void readRange(int fd, long offset, long size, std::vector<char>& buf) {
    buf.resize(std::size_t(std::max(0L, size)));
    std::size_t got = 0;
    while (got < buf.size()) {
        ssize_t const n = ::pread(fd, buf.data() + got, buf.size() - got, offset + long(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    buf.resize(got);
}

// Larger records (none that the builder writes) are copied this far and read
// from the file beyond.
constexpr long max_copy_bytes = 8L << 20;

// The record each thread read last: a synchronous load asks for the head
// and then the levels of one tile, which one read serves.
struct LastRecord {
    std::uint64_t file = 0;
    long offset = -1;
    std::vector<char> bytes;
};
thread_local LastRecord last_record;

}  // namespace

long TzxTinFile::recordSize(std::size_t cell) const {
    if (cell >= offsets_.size()) return 0;
    auto const next = std::upper_bound(sorted_.begin(), sorted_.end(), offsets_[cell]);
    long const end = next == sorted_.end() ? size_ : static_cast<long>(*next);
    return end - static_cast<long>(offsets_[cell]);
}

bool TzxTinFile::loadTile(TzxTinTile& tile, int level, int& bytes) {
    bytes = 0;
    if (!file_) return false;
    std::size_t const cell = std::size_t(tile.row_) * tile.terrain_->nlon_ + tile.col_;
    if (cell >= offsets_.size()) return false;
    bool const head = tile.levels_.empty() && tile.level_errors_.empty() && !tile.broken();
    if (!head && level < 0) return !tile.broken();
    long const offset = static_cast<long>(offsets_[cell]), size = recordSize(cell);
    // The record in one read: its head and levels are then parsed in memory.
    // One copy per thread: the reader thread and a synchronous load on the
    // main thread each have their own.
    LastRecord& last = last_record;
    // After a seek the stream fills its buffer from the buffer-sized block
    // the position lies in: the copy starts at the record's block.
    long const base = offset & ~(stream_buffer - 1);
    if (last.file != id_ || last.offset != offset) {
        readRange(fileno(file_), base, offset - base + std::min(size, max_copy_bytes), last.bytes);
        last.file = id_;
        last.offset = offset;
    }
    RecordCopy copy{fileno(file_), size_, base, &last.bytes, 0};
    cookie_io_functions_t const io{copyRead, nullptr, copySeek, nullptr};
    FILE* record = fopencookie(&copy, "rb", io);
    if (!record) return false;
    char buffer[stream_buffer];
    std::setvbuf(record, buffer, _IOFBF, sizeof buffer);
    bool ok = !head || tile.load(record, offset, size);
    if (ok && level >= 0) {
        int const b = tile.loadLevel(record, level);
        ok = b >= 0;
        if (ok) bytes = b;
    }
    std::fclose(record);
    if (level < 0) return ok && !tile.broken();
    return ok;
}

bool tzxOpenTerrainFiles(TzxTerrain& terrain, std::string const& base, TzxTinFile& tin) {
    FILE* grd = std::fopen((base + ".grd").c_str(), "rb");
    if (!grd) {
        Kbx::logError() << "couldn't open Grid file: " << base << ".grd" << Kbx::endl;
        return false;
    }
    Tzx::HeaderInfo h;
    std::vector<Tzx::GridPoint> points;
    bool const ok = h.read(grd) && Tzx::readGrid(grd, h, points);
    std::fclose(grd);
    if (!ok) return false;
    bool const has_tin = tin.open(base, h.nlat, h.nlon);
    return terrain.initGrid(h, points, has_tin);
}

TzxLocalReader::~TzxLocalReader() = default;

void TzxLocalReader::addRequest(TzxTinTile* tile, int level) { pending_.emplace_back(tile, level); }

void TzxLocalReader::addTexRequest(TzxTile* tile) {
    if (tile->texture_) tile->texture_->state_ = TzxTexture::MISSING;
}

int TzxLocalReader::serve() {
    auto queue = std::move(pending_);
    pending_.clear();
    for (auto& [ref, level] : queue) {
        auto* tile = static_cast<TzxTinTile*>(ref.get());
        int bytes = 0;
        if (file_.loadTile(*tile, level, bytes)) tile->takeReadLevels(level, bytes);
        tile->load_state_ = 2;
    }
    return static_cast<int>(queue.size());
}
