#pragma once

#include <atomic>
#include <cstddef>

// Counts every global operator new in the test binary, so a test can show
// that a stretch of audio processing allocated nothing.
namespace allocations
{
std::size_t count() noexcept;

// False in sanitized builds: there the sanitizer's allocator must stay in
// place, so nothing is counted and the tests that count skip themselves.
constexpr bool counted() noexcept
{
#if VARNELLE_SANITIZED
    return false;
#else
    return true;
#endif
}

inline constexpr const char* notCountedReason = "the sanitizer's allocator replaces operator new in this build";
} // namespace allocations
