#pragma once

#include <initializer_list>

/** Counting the grid lines and labels of a chart axis. Every label loop goes
    by index (value = first + i · step) over a count taken from the span and
    the step, so a view far from zero, where adding the step to a float no
    longer changes it, or a view of absurd width cannot keep a paint from
    ending. */
namespace AxisTicks
{
    /** More labels than any axis of the program shows. */
    constexpr int maxCount = 200;

    /** How many of first, first + step, first + 2·step, … lie at or below
        last (one that meets last up to rounding counts): 0 when the step is not positive or a bound is not finite, at
        most `cap`. */
    int count (double first, double last, double step, int cap = maxCount) noexcept;

    /** The first of the ascending steps, none below `least`, whose labels
        lie at least `labelPixels` apart where `span` units take `pixels`;
        the last step when none does. */
    double spacedStep (std::initializer_list<double> steps, double least, double span, double pixels,
                       double labelPixels) noexcept;

    /** The i-th value, without the rounding that adding up steps collects. */
    inline double at (double first, double step, int i) noexcept { return first + step * (double) i; }
}
