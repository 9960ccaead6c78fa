#include "GlidePlayer.h"

void GlidePlayer::buildSlideTables (double sampleRate)
{
    glideSampleRate = sampleRate;
}
