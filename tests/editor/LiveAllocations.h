#pragma once

#include <cstddef>

// Blocks from the global operator new not yet deleted, counted in this test
// binary: a leak check that works in Release builds, where the framework's
// leak detector is compiled out.
namespace liveAllocations
{
std::ptrdiff_t count() noexcept;

// False in sanitized builds, which keep the sanitizer's allocator (and have
// LeakSanitizer for this check).
constexpr bool counted() noexcept
{
#if VARNELLE_SANITIZED
    return false;
#else
    return true;
#endif
}
} // namespace liveAllocations
