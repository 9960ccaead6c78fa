#include "TapeTone.h"

void TapeTone::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void TapeTone::update (double timeSeconds) noexcept
{
    (void) timeSeconds;
}
