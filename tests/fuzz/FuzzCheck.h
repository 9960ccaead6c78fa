#pragma once

#include <cstdio>
#include <cstdlib>

// A property every input must keep. A broken one aborts with the message, so
// libFuzzer saves the input as a crash like any sanitizer finding.
#define FUZZ_CHECK(condition, message)                                                   \
    do                                                                                   \
    {                                                                                    \
        if (! (condition))                                                               \
        {                                                                                \
            std::fprintf (stderr, "%s:%d: %s (%s)\n", __FILE__, __LINE__, message, #condition); \
            std::abort();                                                                \
        }                                                                                \
    } while (false)
