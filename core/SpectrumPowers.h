#pragma once

#include <cstddef>
#include <vector>

/*  A long spectrum's bin powers (10^(dB/10)) summed in blocks, so that power
    averages over bands of many bins cost a few additions: bandAverageDb of a
    524,289-bin sweep computes a power for every bin of every band, and a
    unit's band detection and score ask for some 250 bands that together
    cover the spectrum five times over. Built once per spectrum (one power
    per bin); the spectrum itself stays with its owner and is handed to each
    query, which checks that it is the one the blocks were built from.
    Pure; any thread. */
class SpectrumPowers
{
public:
    SpectrumPowers() = default;
    explicit SpectrumPowers (const std::vector<float>& spectrumDb);

    /** Bins summed per block. */
    static constexpr size_t blockSize = 64;

    /** Whether the blocks were built from this spectrum (same data and size). */
    bool builtFrom (const std::vector<float>& spectrumDb) const noexcept;

    /** bandAverageDb (spectrumDb, binHz, centreHz, widthOct), from the blocks
        where the band covers whole blocks. A spectrum the blocks were not
        built from is averaged bin by bin. */
    float bandAverageDb (const std::vector<float>& spectrumDb, double binHz, float centreHz, float widthOct) const;

private:
    const float* source = nullptr;
    size_t size = 0;
    std::vector<double> blocks; // sum of the powers of bins [b * blockSize, (b + 1) * blockSize)
};
