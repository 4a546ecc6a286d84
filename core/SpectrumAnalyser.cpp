#include "core/SpectrumAnalyser.h"

#include "core/FftOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
/** 10·log10(p) for p > 1e-20 and exactly −200 for p ≤ 1e-20 (the level floor),
    to within 1e-4 dB. A NaN or infinite power (a NaN or overflowing sample in
    the ring) also reads as the floor, never as a level of hundreds of dB. Every decision is integer arithmetic on the float's
    bits, so the loop over the bins has no control flow and vectorises:
    p = m·2^e with m in [√½, √2), and ln m from the odd series in
    t = (m − 1)/(m + 1), |t| < 0.172. */
inline float powerToDb (float p) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &p, sizeof bits);
    const std::uint32_t floorBits = 0x1e3ce508u;                                                   // 1e-20f
    const auto nonFinite = (std::uint32_t) ((std::int32_t) (0x7f7fffffu - (bits & 0x7fffffffu)) >> 31); // exponent all ones
    const auto negative = (std::uint32_t) ((std::int32_t) bits >> 31);
    const auto atFloor = (std::uint32_t) ((std::int32_t) (bits - floorBits - 1u) >> 31)            // all ones at the floor
                         | nonFinite | negative;
    bits = (bits & ~atFloor) | (floorBits & atFloor);

    const std::uint32_t mantissa = bits & 0x007fffffu;
    const std::uint32_t high = (0x003504f3u - mantissa) >> 31;                                     // 1 when m > √2
    const std::uint32_t mBits = mantissa | (0x3f800000u - (high << 23));
    float m;
    std::memcpy (&m, &mBits, sizeof m);
    const int e = (int) (bits >> 23) - 127 + (int) high;

    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float lnM = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));
    const float db = 4.34294482f * ((float) e * 0.69314718f + lnM);   // 10 / ln 10 · ln p

    std::uint32_t dbBits;
    std::memcpy (&dbBits, &db, sizeof dbBits);
    const std::uint32_t floorDb = 0xc3480000u;                                                     // −200.0f
    dbBits = (dbBits & ~atFloor) | (floorDb & atFloor);
    float out;
    std::memcpy (&out, &dbBits, sizeof out);
    return out;
}

void analyseLevels (const float* __restrict spectrum, float* __restrict level, int bins, float scaleSquared) noexcept
{
    for (int k = 0; k < bins; ++k)
    {
        const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
        level[k] = powerToDb ((re * re + im * im) * scaleSquared);
    }
}
} // namespace

SpectrumAnalyser::SpectrumAnalyser (int size, float smoothingAmount)
    : smoothing (smoothingAmount)
{
    const int order = fftOrderFor ((std::size_t) std::max (size, 2));
    fftSize = 1 << order;

    fft = std::make_unique<Fft> (order);
    ring.assign ((size_t) fftSize, 0.0f);

    // Symmetric Hann window and its power normalisation 1 / sqrt(2 · mean(w²)).
    hannWindow.resize ((size_t) fftSize);
    double sumSquares = 0.0;
    for (int i = 0; i < fftSize; ++i)
    {
        const float w = (1.0f - std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) (fftSize - 1))) * 0.5f;
        hannWindow[(size_t) i] = w;
        sumSquares += (double) w * (double) w;
    }
    windowGain = (float) (1.0 / std::sqrt (2.0 * sumSquares / fftSize));

    fftBuffer.assign ((size_t) fftSize * 2, 0.0f);
    for (auto& s : spectrumDb)
        s.assign ((size_t) getNumBins(), -120.0f);
    lastSpectrum.assign ((size_t) getNumBins(), -120.0f);
}

void SpectrumAnalyser::push (const float* samples, int count) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    const auto generation = resetGeneration.load (std::memory_order_acquire);
    if (generation != writerGeneration)
    {
        writerGeneration = generation;
        if (filled > 0)
            std::fill (ring.begin(), ring.end(), 0.0f);
        writePos = 0;
        filled = 0;
    }

    const int used = std::min (count, fftSize);
    const float* src = samples + (count - used);

    // Copy in at most two runs around the end of the ring.
    const int firstRun = std::min (used, fftSize - writePos);
    std::copy (src, src + firstRun, ring.begin() + writePos);
    std::copy (src + firstRun, src + used, ring.begin());
    writePos = (writePos + used) % fftSize;
    filled = std::min (fftSize, filled + used);

    if (filled < fftSize)
        return;

    const bool hasData = publishedGeneration.load (std::memory_order_relaxed) == generation + 1;
    analyse (smoothing > 0.0f && hasData);
    publishedGeneration.store (generation + 1, std::memory_order_release);
}

void SpectrumAnalyser::analyse (bool smoothWithPrevious) noexcept
{
    // Oldest sample first: ring[writePos …] then ring[0 … writePos).
    float* buf = fftBuffer.data();
    const int tail = fftSize - writePos;
    juce::FloatVectorOperations::multiply (buf, ring.data() + writePos, hannWindow.data(), tail);
    juce::FloatVectorOperations::multiply (buf + tail, ring.data(), hannWindow.data() + tail, writePos);
    std::fill (buf + fftSize, buf + 2 * fftSize, 0.0f);

    fft->performRealOnlyForwardTransform (buf, true);

    auto& target = spectrumDb[writeSlot];

    const float scale = windowGain / ((float) fftSize * 0.5f);
    const float scaleSquared = scale * scale;
    const int bins = getNumBins();

    // 20·log10(max(1e-10, |X|·scale)), written on the power to save a sqrt.
    analyseLevels (buf, target.data(), bins, scaleSquared);

    if (smoothWithPrevious)
        for (int k = 0; k < bins; ++k)
            target[(size_t) k] = smoothing * lastSpectrum[(size_t) k] + (1.0f - smoothing) * target[(size_t) k];

    if (smoothing > 0.0f)
        std::copy (target.begin(), target.end(), lastSpectrum.begin());

    // Publish: the filled slot becomes the middle one, the old middle one
    // (which no reader holds) the writer's next slot.
    writeSlot = middle.exchange (writeSlot | freshBit, std::memory_order_acq_rel) & slotMask;
}

void SpectrumAnalyser::reset() noexcept
{
    resetGeneration.fetch_add (1, std::memory_order_acq_rel);
}

bool SpectrumAnalyser::getLatest (std::vector<float>& out) const
{
    const auto published = publishedGeneration.load (std::memory_order_acquire);
    if (published != resetGeneration.load (std::memory_order_acquire) + 1)
        return false;

    const std::lock_guard<std::mutex> guard (readerLock);
    if ((middle.load (std::memory_order_acquire) & freshBit) != 0)
        readSlot = middle.exchange (readSlot, std::memory_order_acq_rel) & slotMask;

    const auto& latest = spectrumDb[readSlot];
    out.assign (latest.begin(), latest.end());
    return true;
}
