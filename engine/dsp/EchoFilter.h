#pragma once

// FILTER: a 12 dB/octave high-pass and low-pass pair in both tape chains
// (stage A in the loop, stage B on the output tape), so the n-th repeat has
// been filtered n times. Audio thread: control() and process(); setCorners()
// once per block from the parameter intake; prepare() in EchoEngine::prepare.
//
// Not built yet: process() passes its input unchanged.
struct FilterCorners
{
    double highPassHz = 20.0;
    double lowPassHz = 20000.0;
};

// Limits both corners to 20..20000 Hz (non-finite: the bypass ends) and closes
// an inverted pair at the geometric mean instead of letting the band invert.
// Shared with the editor's frequency entry.
FilterCorners sanitiseCorners (double filterHp, double filterLp) noexcept;

struct FilterState
{
    double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
};

class EchoFilter
{
public:
    void setCorners (double filterHp, double filterLp) noexcept;
    FilterCorners getCorners() const noexcept { return corners; }

    void prepare (double sampleRate);

    // Once per sample, before the four process() calls.
    void control() noexcept {}

    double process (double x, FilterState& state) const noexcept
    {
        (void) state;
        return x;
    }

private:
    double sampleRate = 48000.0;
    FilterCorners corners;
};
