/*
 * Keeps a running sum of squares over a ring of samples, so a push costs the same per sample
 * whatever the window length.
 */
#include "core/RmsWindow.h"

#include <algorithm>
#include <cmath>

void RmsWindow::prepare (int windowSamples)
{
    ring.assign ((size_t) std::max (1, windowSamples), 0.0f);
    writePos = 0;
    filled = 0;
    sumSquares = 0.0;
    levelDb.store (-120.0f);
}

void RmsWindow::clear()
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writePos = 0;
    filled = 0;
    sumSquares = 0.0;
    levelDb.store (-120.0f);
}

void RmsWindow::push (const float* samples, int count) noexcept
{
    if (ring.empty() || samples == nullptr || count <= 0)
        return;

    const int n = (int) ring.size();
    auto* slots = ring.data();
    double sum = sumSquares;
    int pos = writePos;

    for (int i = 0; i < count; ++i)
    {
        const double x = (double) samples[i];
        const double old = (double) slots[pos];
        // Until the ring has filled, the slot replaced holds 0 and nothing is subtracted.
        sum += x * x - old * old;
        slots[pos] = samples[i];
        if (++pos == n)
            pos = 0;
    }

    sumSquares = sum;
    writePos = pos;
    filled = (int) std::min ((long long) filled + count, (long long) n);

    // Rounding in the running sum can leave it slightly below 0, which would make the square root
    // NaN.
    const double mean = std::max (sum, 0.0) / (double) std::max (filled, 1);
    // The added 1e-10 keeps the logarithm finite and sets silence at -200 dB.
    levelDb.exchange ((float) (20.0 * std::log10 (std::sqrt (mean) + 1e-10)));
}
