/* The allocator's entry points of this program, counting and handing on to
 * glibc's own (__libc_malloc and kin), which also frees what they gave. Only
 * the requests are counted; free stays glibc's. */

#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VT_ALLOC_COUNTS 0
#else
#define VT_ALLOC_COUNTS 1
#endif

static atomic_int watching;
static atomic_size_t largest;
static atomic_size_t total;

int vt_alloc_available(void) { return VT_ALLOC_COUNTS; }

void vt_alloc_begin(void) {
    atomic_store(&largest, 0);
    atomic_store(&total, 0);
    atomic_store(&watching, 1);
}

void vt_alloc_end(void) { atomic_store(&watching, 0); }

size_t vt_alloc_largest(void) { return atomic_load(&largest); }

size_t vt_alloc_total(void) { return atomic_load(&total); }

#if VT_ALLOC_COUNTS

static void note(size_t n) {
    if (!atomic_load_explicit(&watching, memory_order_relaxed)) return;
    size_t seen = atomic_load_explicit(&largest, memory_order_relaxed);
    while (n > seen && !atomic_compare_exchange_weak(&largest, &seen, n)) {
    }
    /* Saturates: a request near SIZE_MAX must not wrap the sum round. */
    size_t sum = atomic_load_explicit(&total, memory_order_relaxed);
    size_t next;
    do {
        next = sum > SIZE_MAX - n ? SIZE_MAX : sum + n;
    } while (!atomic_compare_exchange_weak(&total, &sum, next));
}

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
    note(n);
    return __libc_malloc(n);
}

void* calloc(size_t n, size_t size) {
    note(size != 0 && n > SIZE_MAX / size ? SIZE_MAX : n * size);
    return __libc_calloc(n, size);
}

void* realloc(void* p, size_t n) {
    note(n);
    return __libc_realloc(p, n);
}

void* memalign(size_t alignment, size_t n) {
    note(n);
    return __libc_memalign(alignment, n);
}

void* aligned_alloc(size_t alignment, size_t n) {
    note(n);
    return __libc_memalign(alignment, n);
}

int posix_memalign(void** out, size_t alignment, size_t n) {
    /* A power of two and a multiple of a pointer's size, as glibc asks. */
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0) return EINVAL;
    note(n);
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

#endif
