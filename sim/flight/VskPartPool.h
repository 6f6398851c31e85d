#pragma once
// Memory for the parts of one aircraft that every step walks: aerodynamic
// panels, mass elements, gear parts, engine, models and controls. While a
// Scope is open on a thread, such parts made on that thread are placed one
// after the other in the pool's blocks, in the order they are made, instead
// of wherever the heap has room. A fleet loaded one aircraft after another
// otherwise scatters each aircraft's panels over the memory freed by the
// loads before it, and a step then misses the cache on nearly every panel.
//
// Parts made without an open scope (tests, replacements in flight) come from
// the heap. Deleting a part is allowed either way; pooled memory is given
// back only with the pool, so the pool must outlive every part made in it.

#include <cstddef>
#include <memory>
#include <vector>

class VskPartPool {
public:
    // Bytes of one block: a demo type's parts (at most 14 KB, their shapes
    // shared) fit in one. A larger part gets a block of its own size.
    static constexpr std::size_t block_bytes = 16384;

    VskPartPool();
    ~VskPartPool();
    VskPartPool(VskPartPool const&) = delete;
    VskPartPool& operator=(VskPartPool const&) = delete;

    // Room for bytes, aligned for any part; never null. With a lead, the
    // room starts that many bytes before a cache line, so that what follows
    // the lead starts on one.
    void* allocate(std::size_t bytes, std::size_t lead = 0);
    // Parts of at least this size (a wing panel, six lines) start on a cache
    // line: a step that reads the front of each then reads the fewest lines.
    static constexpr std::size_t line_aligned_bytes = 384;
    // Bytes handed out and bytes held, for the memory figures.
    std::size_t used() const { return used_; }
    std::size_t held() const { return held_; }

    // The pool of this thread while the scope lives; scopes nest.
    class Scope {
    public:
        explicit Scope(VskPartPool& pool);
        ~Scope();
        Scope(Scope const&) = delete;
        Scope& operator=(Scope const&) = delete;

    private:
        VskPartPool* previous_;
    };
    // The pool of the innermost open scope of this thread; null when none.
    static VskPartPool* current();

private:
    struct FreeBlock {
        void operator()(unsigned char* p) const;
    };
    std::vector<std::unique_ptr<unsigned char, FreeBlock>> blocks_;
    unsigned char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t used_ = 0;
    std::size_t held_ = 0;
};

// Base of the parts: their new takes the current pool's memory when a scope
// is open, the heap's otherwise, and their delete knows which it was.
class VskPooled {
public:
    static void* operator new(std::size_t bytes);
    static void operator delete(void* p) noexcept;
};
