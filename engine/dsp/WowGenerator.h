#pragma once

// Tape speed instability: returns a small relative speed error once per
// sample; every tape read scales its delay by (1 + deviation).
// Audio thread: nextWowDeviation(); prepare() in EchoEngine::prepare.
//
// Not built yet: the deviation is always 0.
class WowGenerator
{
public:
    void prepare (double sampleRate);

    // wowDepth: 0.65 .. 1.35 from the tape tone update.
    double nextWowDeviation (double wowDepth) noexcept
    {
        (void) wowDepth;
        return 0.0;
    }

private:
    double sampleRate = 48000.0;
};
