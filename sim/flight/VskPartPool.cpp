#include "VskPartPool.h"

#include <cstdint>
#include <new>

namespace {

thread_local VskPartPool* current_pool = nullptr;

// Every part starts this far behind a word that says where it came from;
// the distance keeps the part aligned as the heap would.
constexpr std::size_t header_bytes = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
static_assert(header_bytes >= sizeof(std::uintptr_t));
constexpr std::uintptr_t from_heap = 0x48656170u;
constexpr std::uintptr_t from_pool = 0x506f6f6cu;
// Blocks start on a cache line.
constexpr std::align_val_t block_alignment{64};

std::size_t roundUp(std::size_t n) { return (n + header_bytes - 1) / header_bytes * header_bytes; }

}  // namespace

VskPartPool::VskPartPool() = default;
VskPartPool::~VskPartPool() = default;

void VskPartPool::FreeBlock::operator()(unsigned char* p) const { ::operator delete(p, block_alignment); }

void* VskPartPool::allocate(std::size_t bytes, std::size_t lead) {
    std::size_t const line = static_cast<std::size_t>(block_alignment);
    // The padding that puts at + lead on a line (blocks start on one).
    auto padFor = [&](unsigned char const* at) {
        if (lead == 0) return std::size_t{0};
        std::size_t const off = (reinterpret_cast<std::uintptr_t>(at) + lead) % line;
        return off == 0 ? std::size_t{0} : line - off;
    };
    std::size_t pad = next_ ? padFor(next_) : 0;
    std::size_t const n = roundUp(bytes);
    if (pad + n > left_) {
        std::size_t const size = n > block_bytes ? n : block_bytes;
        auto* block = static_cast<unsigned char*>(::operator new(size, block_alignment));
        blocks_.emplace_back(block);
        next_ = block;
        left_ = size;
        held_ += size;
        pad = padFor(next_);
        if (pad + n > left_) pad = 0;
    }
    next_ += pad;
    left_ -= pad;
    used_ += pad;
    void* const p = next_;
    next_ += n;
    left_ -= n;
    used_ += n;
    return p;
}

VskPartPool::Scope::Scope(VskPartPool& pool) : previous_(current_pool) { current_pool = &pool; }
VskPartPool::Scope::~Scope() { current_pool = previous_; }

VskPartPool* VskPartPool::current() { return current_pool; }

void* VskPooled::operator new(std::size_t bytes) {
    VskPartPool* const pool = current_pool;
    std::size_t const lead = bytes >= VskPartPool::line_aligned_bytes ? header_bytes : 0;
    auto* const base = static_cast<unsigned char*>(pool ? pool->allocate(header_bytes + bytes, lead)
                                                        : ::operator new(header_bytes + bytes));
    *reinterpret_cast<std::uintptr_t*>(base) = pool ? from_pool : from_heap;
    return base + header_bytes;
}

void VskPooled::operator delete(void* p) noexcept {
    if (!p) return;
    auto* const base = static_cast<unsigned char*>(p) - header_bytes;
    // Pooled memory goes back with its pool.
    if (*reinterpret_cast<std::uintptr_t*>(base) == from_heap) ::operator delete(base);
}
