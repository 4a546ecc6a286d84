#pragma once

#include <cstddef>

/** The order of the smallest power-of-two transform that holds n points:
    the least k with 2^k >= n (0 for n <= 1). Every FFT size of the
    measurement functions is chosen through it. */
inline int fftOrderFor (std::size_t n) noexcept
{
    int order = 0;
    while (order < 63 && (std::size_t (1) << order) < n)
        ++order;
    return order;
}
