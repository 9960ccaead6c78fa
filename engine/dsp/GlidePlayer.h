#pragma once

// The six GLIDE pitch slides: an extra read delay on the heard output tape
// whose shape over one delay period bends the pitch and returns to zero at the
// period's end, so the echo timing never moves.
// Audio thread: nextGlideOffset(); buildSlideTables() allocates (prepare only).
//
// Not built yet: the offset is always 0.
class GlidePlayer
{
public:
    void buildSlideTables (double sampleRate);

    // type: 0 (none) .. 6; periodSeconds: the slide period; level: the larger
    // head-read magnitude; depthTarget: Jump Vol 0..1. Returns samples.
    double nextGlideOffset (int type, double periodSeconds, double level, double depthTarget) noexcept
    {
        (void) type;
        (void) periodSeconds;
        (void) level;
        (void) depthTarget;
        return 0.0;
    }

private:
    double glideSampleRate = 48000.0;
};
