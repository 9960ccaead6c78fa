#include "WowGenerator.h"

void WowGenerator::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}
