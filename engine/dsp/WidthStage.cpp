#include "WidthStage.h"

void WidthStage::prepare (double sampleRate)
{
    widthSmoothed = widthTarget;
    enhancer.prepare (sampleRate, widthTarget);
}
