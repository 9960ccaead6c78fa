#pragma once

#include "StereoEnhancer.h"

// WIDTH of the wet signal: below 0.5 the side is narrowed, exactly 0.5 leaves
// the pair untouched, above 0.5 the side blends toward the stereo enhancer's.
// Audio thread: process(); setTarget() once per block; prepare() in
// EchoEngine::prepare.
//
// Not built yet: process() passes the pair unchanged.
class WidthStage
{
public:
    // WIDTH as 0..1 (0.5 = unchanged).
    void setTarget (double widthUnit) noexcept { widthTarget = widthUnit; }
    double getTarget() const noexcept { return widthTarget; }

    void prepare (double sampleRate);

    void process (double& left, double& right) noexcept
    {
        (void) left;
        (void) right;
    }

private:
    double widthTarget = 0.5;
    double widthSmoothed = 0.5;
    StereoEnhancer enhancer;
};
