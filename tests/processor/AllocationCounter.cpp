/*
 * Counts heap allocations made on one thread between arm and disarm by replacing the global
 * operator new and delete and, on glibc builds without sanitizers, the malloc family, which then
 * forwards to glibc's own entry points. Every counting path calls note(), which adds to that
 * thread's count only while it is armed. When malloc is replaced, operator new reaches the counted
 * malloc, so allocate and allocateAligned skip note() to avoid counting twice.
 */
#include "tests/processor/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// The framework allocates audio buffers with malloc directly, so where possible the malloc
// family is counted too (glibc lets a program interpose it). Sanitizer builds interpose
// malloc themselves; there only operator new is counted.
#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #define TROVANELLO_COUNT_MALLOC 1
#else
 #define TROVANELLO_COUNT_MALLOC 0
#endif

namespace
{
// Thread-local, so allocations made by other threads never reach this count.
thread_local bool armed = false;
thread_local std::size_t count = 0;

inline void note() noexcept
{
    if (armed)
        ++count;
}
} // namespace

namespace allocation_counter
{
void arm() noexcept
{
    // Cleared before arming so each arm starts from zero.
    count = 0;
    armed = true;
}

std::size_t disarm() noexcept
{
    armed = false;
    return count;
}
} // namespace allocation_counter

#if TROVANELLO_COUNT_MALLOC
extern "C"
{
// glibc's internal allocators; calling them rather than malloc keeps the replacements below from
// recursing into themselves.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size)
{
    note();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    note();
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    note();
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    note();
    auto* p = __libc_memalign (alignment, size);
    // Failure is reported only by the return code, leaving *out unchanged.
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

namespace
{
void* allocate (std::size_t size)
{
    if (! TROVANELLO_COUNT_MALLOC)
        note();

    // A zero size becomes 1, so operator new still returns a distinct non-null pointer.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (! TROVANELLO_COUNT_MALLOC)
        note();

    const auto a = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment for aligned_alloc, e.g. size 10 at alignment 64
    // gives (10 + 63) / 64 * 64 = 64.
    const auto rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;

    if (auto* p = std::aligned_alloc (a, rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn std::bad_alloc into nullptr.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// std::free matches both allocate paths, which get their memory from malloc or aligned_alloc.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
