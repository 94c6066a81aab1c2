// Speed work: the segments of a ring on screen, so the rest are not sent (PlanetArc.h).
#include "game/world/PlanetArc.h"

#include "core/Math.h"

#include <algorithm>
#include <cmath>

using KIV::Core::Math;

void PlanetArc::GetSegments(int segments, float offset, float margin, int& first, int& count) const
{
    const float step = Math::TWO_PI / static_cast<float>(segments);
    const float reach = halfWidth + margin + step;
    first = 0;
    count = segments;
    if (!(reach < Math::PI) || !std::isfinite(angle - offset)) {
        return;
    }
    const float middle = std::remainder(angle - offset, Math::TWO_PI);
    first = static_cast<int>(std::floor((middle - reach) / step));
    count = std::min(static_cast<int>(std::ceil((middle + reach) / step)) - first, segments);
}
