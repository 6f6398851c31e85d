/*
 * Reads and writes the index data of one tile level as a fixed sequence of triangle-data records,
 * each made of groups with a count, a primitive type and 16-bit indices. TzxLevel::load and save
 * walk the same sequence of collections and hand each one to readTriangleData or saveTriangleData.
 * Tzx::use_triangle_lists decides while reading whether groups stay separate arrays or merge into
 * one list. The reader computes each array's index range, which largestIndex and the drawing code
 * use later.
 */
#include "TzxLevel.h"

#include <algorithm>

#include "KbxLogger.h"
#include "KbxUtil.h"

TzxIndexArray::TzxIndexArray(int n, unsigned long mode)
    : indices_(n > 0 ? n : 0), mode_(static_cast<std::uint32_t>(mode)) {}

// An array without indices keeps the starting values 999999999 and 0, so its range means nothing.
// After indices are replaced by smaller ones the old range stays, since it only widens.
void TzxIndexArray::calcMinMax() {
    for (std::uint16_t i : indices_) {
        min_index_ = std::min<std::int32_t>(min_index_, i);
        max_index_ = std::max<std::int32_t>(max_index_, i);
    }
}

namespace {

// 16-bit words as stored. A record is read in many small pieces, so on a
// little-endian host they skip the stream lock of each call.
int readWords(void* buf, int count, FILE* file) {
    if (!Kbx::hostIsLittleEndian()) return Kbx::freadLE(buf, 2, count, file);
    // The unlocked call requires that no other thread uses this stream during the read.
    return count <= 0 ? 0 : static_cast<int>(fread_unlocked(buf, 2, count, file));
}

// 0 stands for an unknown type; readGroupHead relies on it to refuse the group. typeOfMode is the
// inverse and must change together with this table.
std::uint32_t modeOfType(int type) {
    switch (type) {
        case 1: return TzxIndexArray::triangle_strip;
        case 2: return TzxIndexArray::triangle_fan;
        case 3: return TzxIndexArray::triangles;
        default: return 0;
    }
}

int typeOfMode(std::uint32_t mode) {
    switch (mode) {
        case TzxIndexArray::triangle_strip: return 1;
        case TzxIndexArray::triangle_fan: return 2;
        case TzxIndexArray::triangles: return 3;
        default: return 0;
    }
}

// Appends the triangles of one group to a list, keeping the winding; those
// with two equal corners are dropped. Returns the triangles kept.
int appendTriangles(std::vector<std::uint16_t> const& p, int type, std::vector<std::uint16_t>& out) {
    // In a strip every second triangle runs the other way, so odd k swaps the first two corners:
    // 2, 0, 3, 1 gives (2, 0, 3) and (3, 0, 1). The parity follows the position, so a dropped
    // triangle still counts for the next one. A fan 0, 1, 2, 3 gives (0, 1, 2) and (0, 2, 3). One
    // or two indices left over at the end of a list are ignored.
    int kept = 0;
    auto add = [&](std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        if (a == b || b == c || a == c) return;
        out.insert(out.end(), {a, b, c});
        ++kept;
    };
    int const n = static_cast<int>(p.size());
    if (type == 3) {
        for (int j = 0; j + 2 < n; j += 3) add(p[j], p[j + 1], p[j + 2]);
    } else if (type == 1) {
        for (int k = 2; k < n; ++k) {
            if (k % 2 == 0)
                add(p[k - 2], p[k - 1], p[k]);
            else
                add(p[k - 1], p[k - 2], p[k]);
        }
    } else if (type == 2) {
        for (int k = 2; k < n; ++k) add(p[0], p[k - 1], p[k]);
    }
    return kept;
}

bool readGroupHead(FILE* file, std::int16_t& n, std::int16_t& type) {
    std::int16_t head[2];
    if (readWords(head, 2, file) != 2) return false;
    n = head[0];
    type = head[1];
    if (n < 0) {
        Kbx::logError() << "TzxLevel: negative index count " << n << Kbx::endl;
        return false;
    }
    // The type is checked even for a group of no indices, which is why saveTriangleData gives
    // empty slots the valid type 1.
    if (modeOfType(type) == 0) {
        // The group's length is known, but a bad type means the record is
        // damaged: refuse it instead of reading on out of step.
        Kbx::logError() << "TzxLevel: Illegal graphics primitive type!" << Kbx::endl;
        return false;
    }
    return true;
}

}  // namespace

// The result counts bytes as stored, not as read: a strip of 4 indices counts 8 bytes as its own
// array, but 12 when it becomes two list triangles. Any -1 is returned before coll is assigned, so
// a damaged record leaves the collection as it was.
int readTriangleData(FILE* file, TzxTriStripColl& coll) {
    std::int16_t groups = 0;
    if (readWords(&groups, 1, file) != 1) return -1;
    if (groups < 0) {
        Kbx::logError() << "TzxLevel: negative group count " << groups << Kbx::endl;
        return -1;
    }
    if (groups == 0) return 0;
    int bytes = 0;
    if (!Tzx::use_triangle_lists) {
        // Slots beyond the old size start empty; the old content is replaced
        // only when the whole record reads.
        TzxTriStripColl read = coll;
        read.resize(groups);
        for (int i = 0; i < groups; ++i) {
            std::int16_t n, type;
            if (!readGroupHead(file, n, type)) return -1;
            // An empty group creates no array: its slot keeps what the collection held before,
            // which is nothing in a fresh one.
            if (n == 0) continue;
            KbxRef<TzxIndexArray> a = new TzxIndexArray(n, modeOfType(type));
            if (readWords(a->indices_.data(), n, file) != n) return -1;
            a->calcMinMax();
            read.arrays_[i] = a;
            bytes += 2 * n;
        }
        coll = std::move(read);
        return bytes;
    }
    std::vector<std::uint16_t> list;
    std::vector<std::uint16_t> p;
    for (int i = 0; i < groups; ++i) {
        std::int16_t n, type;
        if (!readGroupHead(file, n, type)) return -1;
        // The buffer is reused for each group; resizing it to exactly n matters because
        // appendTriangles takes the group's length from it.
        p.resize(n);
        if (n > 0 && readWords(p.data(), n, file) != n) return -1;
        bytes += 6 * appendTriangles(p, type, list);
    }
    // When no triangle is left, the collection keeps its old content; otherwise the merged list
    // replaces all its slots.
    if (!list.empty()) {
        KbxRef<TzxIndexArray> a = new TzxIndexArray(0, TzxIndexArray::triangles);
        a->indices_ = std::move(list);
        a->calcMinMax();
        coll.arrays_.assign(1, a);
    }
    return bytes;
}

// The running maximum is passed in and handed back, so save() can chain the calls over all
// collections. It is taken from the indices themselves, so arrays that never had calcMinMax()
// called still give the right value.
int saveTriangleData(FILE* file, TzxTriStripColl const& coll, int max_index) {
    std::int16_t const groups = static_cast<std::int16_t>(coll.size());
    Kbx::fwriteLE(&groups, 2, 1, file);
    for (auto const& a : coll.arrays_) {
        // An empty slot goes out as an empty strip, which reads back empty.
        std::int16_t const head[2] = {static_cast<std::int16_t>(a ? a->getSize() : 0),
                                      static_cast<std::int16_t>(a ? typeOfMode(a->mode_) : 1)};
        Kbx::fwriteLE(head, 2, 2, file);
        if (!a) continue;
        if (!a->indices_.empty()) Kbx::fwriteLE(a->indices_.data(), 2, a->getSize(), file);
        for (std::uint16_t i : a->indices_) max_index = std::max<int>(max_index, i);
    }
    return max_index;
}

int TzxLevel::load(FILE* file) {
    std::int8_t counts[2];
    if (std::fread(counts, 1, 2, file) != 2) return -1;
    if (counts[0] < 0 || counts[1] < 0) {
        Kbx::logError() << "TzxLevel: negative edge variant count" << Kbx::endl;
        return -1;
    }
    // Both vectors must have their final size before the pointers below are collected, because a
    // later resize could move the elements.
    south_edges_.resize(counts[0]);
    west_edges_.resize(counts[1]);
    std::vector<TzxTriStripColl*> order = {&inner_strips_, &hidden_strips_};
    for (auto& c : south_edges_) order.push_back(&c);
    for (auto& c : west_edges_) order.push_back(&c);
    order.insert(order.end(), {&north_edge_[0], &north_edge_[1], &east_edge_[0], &east_edge_[1]});
    int bytes = 0;
    for (TzxTriStripColl* c : order) {
        int const b = readTriangleData(file, *c);
        if (b < 0) return -1;
        bytes += b;
    }
    // The stored maximum is taken over unchecked; TinRecord::read compares both it and
    // largestIndex() with the vertex count.
    if (Kbx::freadLE(&max_vertex_index_, 4, 1, file) != 1) return -1;
    return bytes;
}

// The order of the calls must match the list in load(), since nothing in the file names the
// collections. With no edge variants and a single strip of 4 indices, a level takes 2 + 14 + 5 * 2
// + 4 = 30 bytes.
int TzxLevel::save(FILE* file) const {
    std::int8_t const counts[2] = {static_cast<std::int8_t>(south_edges_.size()),
                                   static_cast<std::int8_t>(west_edges_.size())};
    std::fwrite(counts, 1, 2, file);
    int m = -32767;
    m = saveTriangleData(file, inner_strips_, m);
    m = saveTriangleData(file, hidden_strips_, m);
    for (auto const& c : south_edges_) m = saveTriangleData(file, c, m);
    for (auto const& c : west_edges_) m = saveTriangleData(file, c, m);
    for (auto const& c : north_edge_) m = saveTriangleData(file, c, m);
    for (auto const& c : east_edge_) m = saveTriangleData(file, c, m);
    std::int32_t const max32 = m;
    Kbx::fwriteLE(&max32, 4, 1, file);
    return m;
}

// Relies on max_index_, so calcMinMax() must have run on arrays filled by hand. Empty arrays are
// skipped because their max_index_ of 0 would look like a real index.
int TzxLevel::largestIndex() const {
    int m = -1;
    auto scan = [&m](TzxTriStripColl const& c) {
        for (auto const& a : c.arrays_)
            if (a && !a->indices_.empty()) m = std::max<int>(m, a->max_index_);
    };
    scan(inner_strips_);
    scan(hidden_strips_);
    for (auto const& c : south_edges_) scan(c);
    for (auto const& c : west_edges_) scan(c);
    for (auto const& c : north_edge_) scan(c);
    for (auto const& c : east_edge_) scan(c);
    return m;
}
