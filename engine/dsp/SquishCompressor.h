#pragma once

// SQUISH: a linked-stereo compressor on the wet signal with three fixed
// settings (SOFT, SQUISH, SQUASH) that crossfade on change.
// Audio thread: process(); setMode() once per block; prepare() in
// EchoEngine::prepare.
//
// Not built yet: process() passes the pair unchanged.
class SquishCompressor
{
public:
    // 0 off, 1 SOFT, 2 SQUISH, 3 SQUASH.
    void setMode (int newMode) noexcept { mode = newMode; }
    int getMode() const noexcept { return mode; }

    void prepare (double sampleRate);

    void process (double& left, double& right) noexcept
    {
        (void) left;
        (void) right;
    }

private:
    double sampleRate = 48000.0;
    int mode = 0;
};
