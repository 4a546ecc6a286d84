/*
 * Reduces the matrix to upper triangular form column by column, then solves from the last row up.
 * Both inputs are taken by value, so the work happens in place on copies and the caller's data
 * stays as it was.
 */
#include "core/LinearSolve.h"

#include <algorithm>
#include <cmath>
#include <utility>

bool solveByElimination (std::vector<double> a, std::vector<double> b, double smallestPivot, std::vector<double>& x)
{
    const std::size_t n = b.size();
    if (a.size() != n * n)
        return false;
    for (std::size_t col = 0; col < n; ++col)
    {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::abs (a[r * n + col]) > std::abs (a[pivot * n + col]))
                pivot = r;
        // Written as a negated "greater than" so that a NaN pivot is refused too.
        if (! (std::abs (a[pivot * n + col]) > smallestPivot))
            return false;
        // Rows of a and entries of b must swap together, or the equations would be mixed up.
        for (std::size_t c = 0; c < n; ++c)
            std::swap (a[col * n + c], a[pivot * n + c]);
        std::swap (b[col], b[pivot]);
        for (std::size_t r = col + 1; r < n; ++r)
        {
            const double f = a[r * n + col] / a[col * n + col];
            for (std::size_t c = col; c < n; ++c)
                a[r * n + c] -= f * a[col * n + c];
            b[r] -= f * b[col];
        }
    }
    std::vector<double> solution (n);
    // The test decrements before the body runs, so r goes from n - 1 to 0 without wrapping the
    // unsigned index.
    for (std::size_t r = n; r-- > 0;)
    {
        double sum = b[r];
        for (std::size_t c = r + 1; c < n; ++c)
            sum -= a[r * n + c] * solution[c];
        solution[r] = sum / a[r * n + r];
    }
    if (! std::all_of (solution.begin(), solution.end(), [] (double v) { return std::isfinite (v); }))
        return false;
    x = std::move (solution);
    return true;
}
