#include "core/SweepAnalysis.h"

#include "core/CurveTools.h"
#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/ImpulseChecks.h"
#include "core/MicCalibration.h"
#include "core/SweepEvents.h"

#include <algorithm>
#include <cmath>
#include <complex>

SweepTiming sweepTiming (double sampleRate, int lengthMs)
{
    SweepTiming t;
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0) || lengthMs <= 0)
        return t;

    t.prerollSamples = (int) (sampleRate * 0.3);
    t.recordLength = (int) ((lengthMs / 1000.0 + 0.5) * sampleRate) + (int) (0.3 * sampleRate);
    return t;
}

namespace
{
/** Polarity and sharpness of a window whose peak sits at j. */
void judgePolarity (const std::vector<float>& ir, int j, double sampleRate, SweepAnalysis& a)
{
    const float pk = ir[(size_t) j];
    const bool positive = pk > 0.0f;
    const int from = std::max (0, j - (int) (0.001 * sampleRate));
    const int to = std::min (j + (int) (0.002 * sampleRate), (int) ir.size());

    float opposite = 0.0f;
    for (int i = from; i < to; ++i)
        if ((ir[(size_t) i] > 0.0f) != positive)
            opposite = std::max (opposite, std::abs (ir[(size_t) i]));

    a.polarityPositive = pk >= 0.0f;
    a.sharpness = std::abs (pk) > 1e-12f ? 1.0f - opposite / std::abs (pk) : 0.0f;
}

/** Magnitude and phase of the faded window on v/2 + 1 bins. */
void responseOf (const std::vector<float>& ir, int pre, int post, int v, SweepAnalysis& a)
{
    std::vector<float> win (ir);
    const int m = (int) win.size();
    constexpr float pi = 3.1415927f;

    const int fadeIn = std::min (m / 8, pre);
    for (int k = 0; k < fadeIn; ++k)
        win[(size_t) k] *= 0.5f * (1.0f - std::cos (pi * (float) k / (float) fadeIn));

    const int fadeOut = std::min (m / 4, post / 4);
    for (int k = 0; k < fadeOut; ++k)
        win[(size_t) (m - fadeOut + k)] *= 0.5f * (1.0f + std::cos (pi * (float) k / (float) fadeOut));

    std::vector<float> F ((size_t) v * 2, 0.0f);
    std::copy (win.begin(), win.begin() + std::min (m, v), F.begin());
    Fft (fftOrderFor ((size_t) v)).performRealOnlyForwardTransform (F.data(), true);

    const int bins = v / 2 + 1;
    a.magDb.resize ((size_t) bins);
    a.phaseDeg.resize ((size_t) bins);
    for (int k = 0; k < bins; ++k)
    {
        const float re = F[(size_t) (2 * k)], im = F[(size_t) (2 * k + 1)];
        a.magDb[(size_t) k] = 20.0f * std::log10 (std::sqrt (re * re + im * im) + 1e-10f);
        a.phaseDeg[(size_t) k] = std::atan2 (im, re) * 180.0f / pi;
    }
}

/** |X(e^jw)| of a finite sequence at one frequency w (radians per sample),
    summed in double with a rotating phasor that is set afresh every 4096
    samples so that its rounding cannot build up. */
double magnitudeAt (const std::vector<float>& x, double w)
{
    double re = 0.0, im = 0.0;
    std::complex<double> turn (1.0, 0.0);
    const auto step = std::polar (1.0, -w);
    for (size_t n = 0; n < x.size(); ++n)
    {
        if (n % 4096 == 0)
            turn = std::polar (1.0, -w * (double) n);
        re += (double) x[n] * turn.real();
        im += (double) x[n] * turn.imag();
        turn *= step;
    }
    return std::sqrt (re * re + im * im);
}

/** The level in dB that the sweep itself has after the deconvolution at bin
    k of a transform of size v: what a path of gain 1 reads there. It grows
    with the sample rate (the inverse filter is scaled per sample), so a level
    measured against it compares across rates and sweep lengths. */
float sweepLevelDb (const ExpSweep& sweep, int k, int v)
{
    const double w = 2.0 * 3.141592653589793 * (double) k / (double) v;
    const double gain = magnitudeAt (sweep.sweep, w) * magnitudeAt (sweep.inverseFilter, w);
    return (float) (20.0 * std::log10 (gain + 1e-30));
}
} // namespace

bool holdsSweep (const std::vector<float>& recording, const ExpSweep& sweep, int silenceBefore)
{
    if (silenceBefore < 0 || sweep.inverseFilter.empty())
        return false;
    return sweepEvents::measureArrival (recording, sweep, (size_t) silenceBefore).arrival.found;
}

SweepAnalysis analyseSweep (const std::vector<float>& recording, const ExpSweep& sweep, int prerollSamples,
                            float peakLevel, bool withResponse, const MicCalibration* calibration)
{
    SweepAnalysis a;
    const double fs = sweep.sampleRate;

    if (sweep.sweep.empty() || sweep.inverseFilter.empty() || prerollSamples < 0
        || ! (std::isfinite (fs) && fs > 0.0)
        || recording.size() < sweep.sweep.size() + (size_t) prerollSamples)
        return a;

    // h[0 … v) is the linear convolution of the recording with the inverse
    // filter; v is the power of two above recording plus filter. Clicks,
    // bursts and door slams are taken out first; one on the loudspeaker's
    // own sound that may have moved the arrival leaves no measurement.
    const auto measured = sweepEvents::measureArrival (recording, sweep, (size_t) prerollSamples);
    const auto& h = measured.h;
    if (! h.valid || h.samples.empty())
        return a;
    if (measured.eventOnSound)
    {
        a.eventOnSound = true;
        return a;
    }

    // Room noise alone, hum, rumble or silence is no measurement: the page
    // must not read an arrival, a polarity or a response into it. The
    // arrival is where checkArrival places it, never before the sweep began.
    const auto& arrival = measured.arrival;
    if (! arrival.found)
    {
        a.noArrival = true;
        return a;
    }

    const int v = (int) h.samples.size();
    const int w = arrival.peakIndex;
    a.transformSize = v;
    a.peakIndex = w;
    a.rawArrivalMs = ((double) arrival.peakPosition - (double) (std::max ((int) sweep.sweep.size(), 1) - 1) - prerollSamples)
                     * 1000.0 / fs;

    // The silence before the sweep, through the inverse filter, is the
    // noise floor of the response. Signal and bands read h over v samples.
    const std::vector<float> noise (recording.begin(), recording.begin() + prerollSamples);
    a.snrDb = signalToNoiseDb (h.samples, w, fs, noise, sweep.inverseFilter);
    a.bandSnr = bandSnrFromImpulse (h.samples, w, fs, noise, sweep.inverseFilter);

    const auto level = checkInputLevel (peakLevel, a.snrDb);
    a.tooLow = level.state == 1;
    a.raiseDb = a.tooLow ? level.changeDb : 0.0f;
    a.valid = true;

    if (! withResponse)
        return a;

    // 5 ms before the peak to 250 ms after it.
    const int pre = (int) (fs * 0.005), post = (int) (fs * 0.25);
    const int start = std::max (0, w - pre);
    const int end = std::min (w + post, v);
    a.ir.assign (h.samples.begin() + start, h.samples.begin() + end);

    const int j = w - pre > 0 ? pre : w;
    judgePolarity (a.ir, j, fs, a);

    float largest = 0.0f;
    for (auto x : a.ir)
        largest = std::max (largest, std::abs (x));
    if (largest > 0.0f)
        for (auto& x : a.ir)
            x /= largest;

    responseOf (a.ir, pre, post, v, a);

    a.peakMs = (float) (((double) arrival.peakPosition - start) * 1000.0 / fs);
    removeArrivalPhase (a.phaseDeg, fs, a.peakMs);

    const int half = v / 2;
    const int k1 = std::clamp ((int) (1000.0 / (fs * 0.5 / std::max (half, 1))), 0, half);

    if (calibration != nullptr)
        calibration->applyToSpectrum (a.magDb, fs);

    const float atOneK = a.magDb[(size_t) k1];
    for (auto& x : a.magDb)
        x -= atOneK;

    // What the two normalisations took away (the window's scaling to a peak
    // of ±1 and the 1 kHz reading), on the sweep's own scale.
    a.levelDb = (largest > 0.0f ? 20.0f * std::log10 (largest) : 0.0f) + atOneK - sweepLevelDb (sweep, k1, v);

    return a;
}
