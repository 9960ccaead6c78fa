#include "EchoFilter.h"

#include <algorithm>
#include <cmath>

FilterCorners sanitiseCorners (double filterHp, double filterLp) noexcept
{
    double highPass = std::isfinite (filterHp) ? std::clamp (filterHp, 20.0, 20000.0) : 20.0;
    double lowPass = std::isfinite (filterLp) ? std::clamp (filterLp, 20.0, 20000.0) : 20000.0;

    if (highPass > lowPass)
        highPass = lowPass = std::sqrt (highPass * lowPass);

    return { highPass, lowPass };
}

void EchoFilter::setCorners (double filterHp, double filterLp) noexcept
{
    corners = sanitiseCorners (filterHp, filterLp);
}

void EchoFilter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}
