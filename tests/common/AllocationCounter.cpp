/*
 * Replaces the global operator new and delete with malloc and free versions that count requests
 * from all threads. The difference between two readings of the count tells how many were made in
 * between. In sanitized builds the replacements are left out and the count stays 0.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Constant-initialised, so allocations made by static constructors before main can already count.
std::atomic<std::size_t> allocationCount { 0 };

#if ! VARNELLE_SANITIZED
void* allocate (std::size_t size)
{
    allocationCount.fetch_add (1, std::memory_order_relaxed);
    // malloc may return null for zero bytes, which would look like a failure here.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
#endif
} // namespace

std::size_t allocations::count() noexcept { return allocationCount.load (std::memory_order_relaxed); }

// Sanitized builds keep the sanitizer's own operator new.
#if ! VARNELLE_SANITIZED

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// Does not go through allocate, whose exception would end the program in a noexcept function.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    allocationCount.fetch_add (1, std::memory_order_relaxed);
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    allocationCount.fetch_add (1, std::memory_order_relaxed);
    return std::malloc (size == 0 ? 1 : size);
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#endif
