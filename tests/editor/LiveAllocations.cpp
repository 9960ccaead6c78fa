/*
 * Replaces the global operator new and delete with malloc and free wrappers that keep a running
 * count of live blocks. Each successful allocation adds one and each non-null release takes one
 * off, so two equal readings of count() mean as many blocks freed as made in between. In sanitized
 * builds the count stays 0.
 */
#include "LiveAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<std::ptrdiff_t> liveBlocks { 0 };

#if ! VARNELLE_SANITIZED

void* allocate (std::size_t size) noexcept
{
    // malloc (0) may return null, which operator new must not do on success, so an empty request
    // takes one byte.
    void* p = std::malloc (size == 0 ? 1 : size);
    if (p != nullptr)
        liveBlocks.fetch_add (1, std::memory_order_relaxed);
    return p;
}

void release (void* p) noexcept
{
    if (p != nullptr)
    {
        liveBlocks.fetch_sub (1, std::memory_order_relaxed);
        std::free (p);
    }
}

void* allocateOrThrow (std::size_t size)
{
    if (void* p = allocate (size))
        return p;
    throw std::bad_alloc();
}
#endif
} // namespace

std::ptrdiff_t liveAllocations::count() noexcept { return liveBlocks.load (std::memory_order_relaxed); }

// Sanitized builds keep the sanitizer's own operator new.
#if ! VARNELLE_SANITIZED

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
#endif
