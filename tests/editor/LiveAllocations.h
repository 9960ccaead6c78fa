#pragma once

#include <cstddef>

// Blocks from the global operator new not yet deleted, counted in this test
// binary: a leak check that works in Release builds, where the framework's
// leak detector is compiled out.
namespace liveAllocations
{
std::ptrdiff_t count() noexcept;
}
