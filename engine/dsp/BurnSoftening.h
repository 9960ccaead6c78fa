#pragma once

#include "FastMath.h"

#include <cstddef>

namespace dsp
{
// softening[i] = (1 + drivenW[i]^2)^-0.35 for count values: the level-dependent
// gain of the burn curve, 24 per stereo sample, the engine's largest cost.
// As exp(-0.35 ln y) with the straight-line forms of FastMath.h, so the loop
// compiles to SIMD code and independent values run side by side. drivenW must
// be finite. Relative error below 1e-13 against std::pow (about 1e-16 for the
// levels audio reaches). Inline, so the engine's wide-vector build of its
// sample loop gets wide code here too. Audio thread; allocates nothing.
inline void burnSoftening (const double* drivenW, double* softening, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        softening[i] = fast::expNonPositive (-0.35 * fast::logPositive (1.0 + drivenW[i] * drivenW[i]));
}
} // namespace dsp
