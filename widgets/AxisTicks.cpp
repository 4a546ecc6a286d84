/*
 * Pure arithmetic that bounds how many ticks an axis gets and picks the spacing of its labels.
 */
#include "widgets/AxisTicks.h"

#include <algorithm>
#include <cmath>

int AxisTicks::count (double first, double last, double step, int cap) noexcept
{
    if (! (step > 0.0) || ! std::isfinite (step) || ! std::isfinite (first) || ! std::isfinite (last) || last < first)
        return 0;

    // A value that lands on `last` up to rounding still counts.
    const double n = std::floor ((last - first) / step + 1e-6) + 1.0;
    // The cap is applied while still in double, since a count such as 1e12 would not fit the int
    // cast.
    return (int) std::min (n, (double) std::max (0, cap));
}

double AxisTicks::spacedStep (std::initializer_list<double> steps, double least, double span, double pixels,
                              double labelPixels) noexcept
{
    double chosen = 0.0;
    for (double step : steps)
    {
        if (step < least)
            continue;
        chosen = step;
        // With steps 5, 10, 20 over span 100 in 100 px and 16 px labels, 5 and 10 fall short and
        // 20 stops the loop.
        if (! (span > 0.0) || ! (pixels > 0.0) || step * pixels / span >= labelPixels)
            break;
    }
    return chosen;
}
