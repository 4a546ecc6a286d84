#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

/** Median of |x[from … to)| / 0.6745: the standard deviation of Gaussian
    noise, not raised by a few large values. With `quarter` set, the lowest
    quarter's top / 0.3186 instead: the same for steady noise, but not raised
    by an event that fills up to three quarters of the range. `scratch` is
    working space. The range must lie within x and hold at least one value. */
inline double robustLevel (const std::vector<float>& x, std::size_t from, std::size_t to, std::vector<float>& scratch,
                           bool quarter = false)
{
    scratch.resize (to - from);
    for (std::size_t i = from; i < to; ++i)
        scratch[i - from] = std::abs (x[i]);
    const auto middle = scratch.begin() + (std::ptrdiff_t) (scratch.size() / (quarter ? 4 : 2));
    std::nth_element (scratch.begin(), middle, scratch.end());
    return (double) *middle / (quarter ? 0.3186 : 0.6745);
}
