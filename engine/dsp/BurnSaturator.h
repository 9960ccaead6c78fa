#pragma once

// Tape saturation on the way onto tape. The engine runs four instances per
// sample (loop and output chain of each channel); they share coefficients but
// never state. Audio thread: saturate(); prepare() runs in EchoEngine::prepare.
//
// Not built yet: saturate() passes its input unchanged.
struct BurnState
{
    double previousInput = 0.0;
    double emphasisState = 0.0;
    double outputState = 0.0;
    double envelope = 0.0;
};

class BurnSaturator
{
public:
    void prepare (double sampleRate);

    // Drive of the clean tanh curve, 0.5 .. 0.62, set by the tape tone update.
    void setDrive (double satDrive) noexcept { drive = satDrive; }
    double getDrive() const noexcept { return drive; }

    // burn: smoothed BURN amount, 0..1.
    double saturate (double x, BurnState& state, double burn) const noexcept
    {
        (void) state;
        (void) burn;
        return x;
    }

private:
    double sampleRate = 48000.0;
    double drive = 0.4;
};
