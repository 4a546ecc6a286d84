#pragma once

#include <cmath>

/** A chart's computed coordinate as a whole pixel. A mapping can give NaN or
    an infinity (a view or data range of zero width) or a value far beyond
    the screen; a plain cast of such a float to int is undefined (in practice
    INT_MIN, which overflows at the next offset). Here a non-finite coordinate
    becomes a pixel far outside any component, and every other one is held
    within ±1e6 pixels, so the small offsets a chart adds (and the renderer's
    own bounds of a path) stay exact. */
namespace ChartPixel
{
    constexpr float limit = 1.0e6f;

    /** The coordinate held within ±limit; a non-finite one is -limit. For
        the points of a path, which the renderer turns into whole pixels. */
    inline float held (float v) noexcept
    {
        return std::isfinite (v) ? std::fmin (std::fmax (v, -limit), limit) : -limit;
    }

    inline int of (float v) noexcept
    {
        return (int) held (v);
    }
}
