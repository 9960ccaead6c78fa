#pragma once

// True in the sanitized test builds. There the sanitizer's allocator must
// stay in place, so the tests that replace operator new to count
// allocations count nothing and skip themselves.
inline constexpr bool sanitizedBuild =
#if VARNELLE_SANITIZED
    true;
#else
    false;
#endif
