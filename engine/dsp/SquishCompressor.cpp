#include "SquishCompressor.h"

void SquishCompressor::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}
