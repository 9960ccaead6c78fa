#include "BurnSaturator.h"

void BurnSaturator::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}
