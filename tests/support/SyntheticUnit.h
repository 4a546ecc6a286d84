#pragma once

// A loudspeaker unit made of biquads, measured the two ways the per-unit
// target page scores it: the magnitude its sweep gives on the time-alignment
// page (0 dB at 1 kHz) and the microphone's spectrum of pink noise played
// through it, averaged as the page averages its frames.

#include "core/ExpSweep.h"
#include "core/PinkNoiseSource.h"
#include "core/SpectrumAnalyser.h"
#include "core/SweepAnalysis.h"
#include "tests/support/Biquad.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace LoopTest
{
struct SyntheticUnit
{
    std::vector<Biquad> filters;
    double fs = 48000.0;

    double magnitudeDb (double f) const
    {
        double dB = 0.0;
        for (const auto& b : filters)
            dB += b.magnitudeDb (f, fs);
        return dB;
    }

    /** n levels from 0 Hz to fs / 2, 0 dB at the bin below 1 kHz as a
        sweep's magnitude is. */
    std::vector<float> sweepMagnitude (size_t n = 8193) const
    {
        const double bin = fs / 2.0 / (double) (n - 1);
        const double atOneK = magnitudeDb ((double) (int) (1000.0 / bin) * bin);
        std::vector<float> dB (n);
        for (size_t k = 0; k < n; ++k)
            dB[k] = (float) (magnitudeDb (std::max ((double) k, 0.5) * bin) - atOneK);
        return dB;
    }

    /** The magnitude the time-alignment page reads from a 20 Hz ... 20 kHz
        sweep of lengthMs played through the unit (analyseSweep: 0 dB at
        1 kHz, the sweep's own fades at its edges included). Empty when the
        analysis found no arrival. */
    std::vector<float> sweptMagnitude (int lengthMs) const
    {
        const auto sweep = makeExpSweep (fs, lengthMs, 20.0, 20000.0);
        const int preroll = (int) (0.3 * fs);
        std::vector<float> recording ((size_t) preroll + sweep.sweep.size() + (size_t) (0.5 * fs), 0.0f);
        std::vector<double> state (4 * filters.size(), 0.0);
        for (size_t n = 0; n < recording.size(); ++n)
        {
            const size_t k = n - (size_t) preroll;
            double x = n >= (size_t) preroll && k < sweep.sweep.size() ? 0.5 * sweep.sweep[k] : 0.0;
            for (size_t f = 0; f < filters.size(); ++f)
                x = filters[f].process (x, &state[4 * f]);
            recording[n] = (float) x;
        }
        const auto analysis = analyseSweep (recording, sweep, preroll, 0.5f, true, nullptr);
        return analysis.valid ? analysis.magDb : std::vector<float>();
    }

    /** The page's pink noise through the unit at gain, analysed by an
        analyser like the engine's microphone analyser (16384 points), one
        spectrum taken every 1600 samples (the page's 33 ms tick) and
        averaged in dB, a tenth of each new one, over `frames` ticks. */
    std::vector<float> liveSpectrum (int frames, float gain = 1.0f, juce::int64 seed = 1) const
    {
        PinkNoiseSource pink (seed);
        SpectrumAnalyser analyser (16384, 0.0f);
        std::vector<double> state (4 * filters.size(), 0.0);
        std::vector<float> block (400), latest, average;

        auto play = [&] (int samples)
        {
            for (int done = 0; done < samples; done += (int) block.size())
            {
                pink.fill (block.data(), (int) block.size());
                for (auto& v : block)
                {
                    double x = v;
                    for (size_t f = 0; f < filters.size(); ++f)
                        x = filters[f].process (x, &state[4 * f]);
                    v = (float) (x * gain);
                }
                analyser.push (block.data(), (int) block.size());
            }
        };

        play (16000);
        for (int i = 0; i < frames; ++i)
        {
            play (1600);
            if (! analyser.getLatest (latest))
                continue;
            if (average.size() != latest.size())
                average = latest;
            else
                for (size_t k = 0; k < average.size(); ++k)
                    average[k] = 0.1f * latest[k] + 0.9f * average[k];
        }
        return average;
    }
};

/** The fixes proposed for a unit stay where the live EQ can carry them out:
    no boost above +3 dB, nothing outside 25 Hz ... 16 kHz, and boosts only
    between boostFrom and boostTo. */
template <typename Fixes>
void expectFixesWithin (const Fixes& fixes, float boostFrom, float boostTo)
{
    for (const auto& fix : fixes)
    {
        SCOPED_TRACE (juce::String (fix.hz) + " Hz " + juce::String (fix.gainDb) + " dB");
        EXPECT_LE (fix.gainDb, 3.0f);
        EXPECT_GE (fix.hz, 25.0f);
        EXPECT_LE (fix.hz, 16000.0f);
        if (fix.gainDb > 0.0f)
        {
            EXPECT_GE (fix.hz, boostFrom);
            EXPECT_LE (fix.hz, boostTo);
        }
    }
}
} // namespace LoopTest
