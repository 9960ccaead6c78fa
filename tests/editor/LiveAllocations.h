#pragma once

#include <cstddef>

#include "SanitizedBuild.h"

// Blocks from the global operator new not yet deleted, counted in this test
// binary: a leak check that works in Release builds, where the framework's
// leak detector is compiled out.
namespace liveAllocations
{
std::ptrdiff_t count() noexcept;

// False in sanitized builds (see SanitizedBuild.h), which have
// LeakSanitizer for this check.
constexpr bool counted() noexcept { return ! sanitizedBuild; }
} // namespace liveAllocations
