#pragma once

#include <atomic>
#include <cstddef>

// Counts every global operator new in the test binary, so a test can show
// that a stretch of audio processing allocated nothing.
namespace allocations
{
std::size_t count() noexcept;
}
