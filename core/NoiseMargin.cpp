#include "core/NoiseMargin.h"

#include <cmath>

NoiseStanding standingOverNoise (float readingDb, std::optional<float> noiseDb) noexcept
{
    if (! noiseDb.has_value() || ! std::isfinite (*noiseDb))
        return NoiseStanding::noiseUnknown;

    // Written so that a NaN reading fails the test; an infinite one is no
    // reading either.
    const double margin = (double) readingDb - (double) *noiseDb;
    return std::isfinite (readingDb) && margin >= clearOfNoiseDb ? NoiseStanding::clearOfNoise
                                                                 : NoiseStanding::nearNoise;
}
