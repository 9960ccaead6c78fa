#pragma once

#include <cstddef>

namespace dsp
{
// softening[i] = (1 + drivenW[i]^2)^-0.35 for count values: the level-dependent
// gain of the burn curve. drivenW must be finite. Relative error below 1e-13
// against std::pow (about 1e-16 for the levels audio reaches).
// Audio thread; allocates nothing.
void burnSoftening (const double* drivenW, double* softening, std::size_t count) noexcept;
} // namespace dsp
