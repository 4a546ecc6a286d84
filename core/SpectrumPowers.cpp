#include "core/SpectrumPowers.h"

#include "core/CurveTools.h"

#include <algorithm>
#include <cmath>

namespace
{
// 10^(dB / 10) in single precision (a few times faster than pow in double;
// a relative error near 1e-7, far below what a dB figure shows), summed in
// double.
double powerOf (float dB) { return (double) std::exp (0.23025851f * dB); }
} // namespace

SpectrumPowers::SpectrumPowers (const std::vector<float>& spectrumDb)
    : source (spectrumDb.data()), size (spectrumDb.size())
{
    blocks.assign ((size + blockSize - 1) / blockSize, 0.0);
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        double sum = 0.0;
        for (size_t k = b * blockSize, end = std::min (size, k + blockSize); k < end; ++k)
            sum += powerOf (spectrumDb[k]);
        blocks[b] = sum;
    }
}

bool SpectrumPowers::builtFrom (const std::vector<float>& spectrumDb) const noexcept
{
    return source != nullptr && spectrumDb.data() == source && spectrumDb.size() == size;
}

float SpectrumPowers::bandAverageDb (const std::vector<float>& spectrumDb, double binHz, float centreHz, float widthOct) const
{
    if (! builtFrom (spectrumDb) || ! std::isfinite (binHz) || binHz <= 0.0 || ! std::isfinite (centreHz)
        || ! std::isfinite (widthOct))
        return ::bandAverageDb (spectrumDb, binHz, centreHz, widthOct);

    // The same bins as bandAverageDb: truncated after clamping to the spectrum.
    const double last = (double) (size - 1);
    auto binIndex = [last] (double position) { return std::isnan (position) ? (size_t) 0 : (size_t) std::clamp (position, 0.0, last); };
    size_t lo = binIndex (std::pow (2.0, -0.5 * widthOct) * centreHz / binHz);
    size_t hi = binIndex (std::pow (2.0, 0.5 * widthOct) * centreHz / binHz);
    if (lo > hi)
        std::swap (lo, hi);

    double sum = 0.0;
    size_t k = lo;
    for (; k <= hi && k % blockSize != 0; ++k)
        sum += powerOf (spectrumDb[k]);
    for (; k + blockSize - 1 <= hi; k += blockSize)
        sum += blocks[k / blockSize];
    for (; k <= hi; ++k)
        sum += powerOf (spectrumDb[k]);

    return (float) (10.0 * std::log10 (sum / (double) (hi - lo + 1) + 1e-20));
}
