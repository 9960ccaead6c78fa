#pragma once

#include <atomic>
#include <cstddef>

#include "SanitizedBuild.h"

// Counts every global operator new in the test binary, so a test can show
// that a stretch of audio processing allocated nothing.
namespace allocations
{
std::size_t count() noexcept;

// False in sanitized builds (see SanitizedBuild.h).
constexpr bool counted() noexcept { return ! sanitizedBuild; }

inline constexpr const char* notCountedReason = "the sanitizer's allocator replaces operator new in this build";
} // namespace allocations
