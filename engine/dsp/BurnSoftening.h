#pragma once

#include "FastMath.h"

#include <cstddef>

namespace dsp
{
// (1 + drivenW^2)^-0.35, for one value or lane vector, or for count values: the level-dependent
// gain of the burn curve, 24 per stereo sample, the engine's largest cost.
// As exp(-0.35 ln y) with the straight-line forms of FastMath.h, so the loop
// compiles to SIMD code and independent values run side by side. drivenW must
// be finite. Relative error below 1e-13 against std::pow (about 1e-16 for the
// levels audio reaches). Inline, so the engine's wide-vector build of its
// sample loop gets wide code here too. Audio thread; allocates nothing.
template <typename V>
VARNELLE_INLINE V burnSoftening (V drivenW) noexcept
{
    return fast::expNonPositive (-0.35 * fast::logPositive (1.0 + drivenW * drivenW));
}

inline void burnSoftening (const double* drivenW, double* softening, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        softening[i] = burnSoftening (drivenW[i]);
}
} // namespace dsp
