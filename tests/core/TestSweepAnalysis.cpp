#include <gtest/gtest.h>

#include "core/ArrivalCheck.h"
#include "core/ExpSweep.h"
#include "core/ImpulseChecks.h"
#include "core/MicCalibration.h"
#include "core/SweepAnalysis.h"
#include "core/SweepEvents.h"
#include "tests/support/ArrivalSignals.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace
{
using namespace arrivalSignals;

/** What the microphone hears: the pre-roll, then the sweep at 0.7 scaled by
    gain and late by `delay` samples, plus white noise of the given RMS. */
std::vector<float> recordingOf (const ExpSweep& sweep, const SweepTiming& t, int delay, float gain, float noiseRms = 0.0f,
                                unsigned seed = 5)
{
    std::vector<float> rec ((size_t) t.recordLength, 0.0f);
    for (size_t i = 0; i < sweep.sweep.size(); ++i)
    {
        const size_t at = (size_t) (t.prerollSamples + delay) + i;
        if (at < rec.size())
            rec[at] = 0.7f * gain * sweep.sweep[i];
    }
    if (noiseRms > 0.0f)
    {
        std::mt19937 random (seed);
        std::normal_distribution<float> gauss (0.0f, noiseRms);
        for (auto& x : rec)
            x += gauss (random);
    }
    return rec;
}

/** Deconvolves a recording the way the imaging page does (capture from the
    first sweep sample, no pre-roll) and judges it. */
ArrivalCheck imagingArrival (const std::vector<float>& recording, const ExpSweep& sweep)
{
    return sweepEvents::measureFromSweepStart (recording, sweep).arrival;
}

/** Where the imaging page puts an arrival, in samples after the first sweep sample. */
double imagingDelay (const ArrivalCheck& c, const ExpSweep& sweep)
{
    return (double) c.peakPosition - (double) (sweep.sweep.size() - 1);
}

void add (std::vector<float>& to, const std::vector<float>& x)
{
    for (size_t i = 0; i < to.size() && i < x.size(); ++i)
        to[i] += x[i];
}
} // namespace

TEST (SweepAnalysis, TimingAndTransformSizesOfAOneSecondSweep)
{
    const auto t = sweepTiming (48000.0, 1000);
    EXPECT_EQ (t.prerollSamples, 14400);
    EXPECT_EQ (t.recordLength, 86400);

    const auto sweep = makeExpSweep (48000.0, 1000, 20.0, 20000.0);
    ASSERT_EQ (sweep.sweep.size(), 48000u);
    const auto a = analyseSweep (recordingOf (sweep, t, 0, 1.0f), sweep, t.prerollSamples, 0.7f, true, nullptr);
    ASSERT_TRUE (a.valid);
    EXPECT_EQ (a.transformSize, 262144);
    EXPECT_EQ (a.magDb.size(), 131073u);
    EXPECT_EQ (a.phaseDeg.size(), 131073u);
    // 1 kHz lies at bin 5461, which reads 0 dB.
    EXPECT_FLOAT_EQ (a.magDb[5461], 0.0f);
    // Zero delay: the arrival is 0 and the peak sits 5 ms into the window.
    EXPECT_NEAR (a.rawArrivalMs, 0.0, 0.002);
    EXPECT_NEAR (a.peakMs, 5.0, 0.002);
    // A digitally silent pre-roll has no noise at all.
    EXPECT_EQ (a.snrDb, 120.0f);
    EXPECT_FALSE (a.tooLow);

    // Unusable input gives no result.
    EXPECT_FALSE (analyseSweep (std::vector<float> (1000, 0.0f), sweep, t.prerollSamples, 0.1f, true, nullptr).valid);
    EXPECT_FALSE (analyseSweep ({}, ExpSweep(), 0, 0.0f, true, nullptr).valid);
}

TEST (SweepAnalysis, ArrivalPolarityAndResponseOfADelayedInvertedPath)
{
    const auto sweep = makeExpSweep (48000.0, 500, 20.0, 20000.0);
    const auto t = sweepTiming (48000.0, 500);

    struct Case { int delay; float gain; };
    for (auto c : { Case { 137, -0.5f }, Case { 480, 1.0f }, Case { 2, 0.25f } })
    {
        const auto a = analyseSweep (recordingOf (sweep, t, c.delay, c.gain, 1e-4f), sweep, t.prerollSamples,
                                     0.7f * std::abs (c.gain), true, nullptr);
        ASSERT_TRUE (a.valid);
        EXPECT_NEAR (a.rawArrivalMs, c.delay / 48.0, 0.005) << c.delay;
        EXPECT_EQ (a.polarityPositive, c.gain > 0.0f) << c.delay;
        EXPECT_GT (a.sharpness, 0.25f) << c.delay;

        // Window of 5 ms + 250 ms, peak at ±1 five ms in.
        EXPECT_EQ (a.ir.size(), (size_t) (240 + 12000));
        EXPECT_FLOAT_EQ (std::abs (a.ir[240]), 1.0f);
        EXPECT_GT (a.snrDb, 40.0f);
        ASSERT_EQ (a.bandSnr.size(), snrBandCentres().size());

        // A pure delay: flat magnitude, no phase left once the peak's delay is removed.
        const double binHz = 48000.0 / a.transformSize;
        for (double f : { 200.0, 1000.0, 5000.0, 12000.0 })
        {
            const auto k = (size_t) std::lround (f / binHz);
            EXPECT_NEAR (a.magDb[k], 0.0f, 0.5f) << f;
            const float expected = c.gain > 0.0f ? 0.0f : 180.0f;
            const float wrapped = std::abs (std::remainder (a.phaseDeg[k] - expected, 360.0f));
            EXPECT_LT (wrapped, 10.0f) << f << " Hz, delay " << c.delay;
        }
    }
}

TEST (SweepAnalysis, LevelAdviceAndOverloadThreshold)
{
    EXPECT_FALSE (isOverloaded (0.891f));
    EXPECT_TRUE (isOverloaded (0.8911f));

    // A faint sweep under heavy noise: raise by -12 dBFS minus the peak, at most 20 dB.
    const auto sweep = makeExpSweep (48000.0, 500, 20.0, 20000.0);
    const auto t = sweepTiming (48000.0, 500);
    const auto a = analyseSweep (recordingOf (sweep, t, 100, 0.003f, 0.01f), sweep, t.prerollSamples, 0.03f, false, nullptr);
    ASSERT_TRUE (a.valid);
    EXPECT_LT (a.snrDb, 30.0f);
    EXPECT_TRUE (a.tooLow);
    EXPECT_NEAR (a.raiseDb, -12.0f - 20.0f * std::log10 (0.03f), 1e-4f);
    EXPECT_TRUE (a.ir.empty());
    EXPECT_TRUE (a.magDb.empty());
}

TEST (SweepAnalysis, ARecordingWithoutAnArrivalIsNoMeasurement)
{
    const auto sweep = makeExpSweep (48000.0, 1000, 20.0, 20000.0);
    const auto t = sweepTiming (48000.0, 1000);
    constexpr float noiseRms = 0.01f;

    // The sweep as the microphone hears it, 3 dB under the room noise.
    double power = 0.0;
    for (float x : sweep.sweep)
        power += (double) x * x * 0.49;
    const float gain = (float) (noiseRms / std::sqrt (power / (double) sweep.sweep.size()) / std::sqrt (2.0));

    int passedNoise = 0;
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        // Room noise alone: a muted output, a dead amplifier, a wrong routing.
        const auto noise = analyseSweep (recordingOf (sweep, t, 0, 0.0f, noiseRms, seed), sweep, t.prerollSamples,
                                         4.0f * noiseRms, true, nullptr);
        passedNoise += noise.valid ? 1 : 0;
        EXPECT_TRUE (noise.valid || noise.noArrival) << seed;

        const int delay = 37 + 101 * (int) seed;
        const auto a = analyseSweep (recordingOf (sweep, t, delay, gain, noiseRms, seed), sweep, t.prerollSamples,
                                     4.0f * noiseRms, true, nullptr);
        ASSERT_TRUE (a.valid) << seed;
        EXPECT_FALSE (a.noArrival);
        EXPECT_NEAR (a.rawArrivalMs * 48.0, (double) delay, 1.0) << seed;
        EXPECT_GT (a.snrDb, 15.0f) << seed;
    }
    EXPECT_LE (passedNoise, 1);

    // Digital silence.
    const auto silent = analyseSweep (std::vector<float> ((size_t) t.recordLength, 0.0f), sweep, t.prerollSamples, 0.0f,
                                      true, nullptr);
    EXPECT_FALSE (silent.valid);
    EXPECT_TRUE (silent.noArrival);
}

// The curve is kept at 0 dB at 1 kHz; the level it lost is kept beside it,
// on the sweep's own scale: the page's sweep (0.7 of full scale) through a
// path of gain g reads 20·log10(0.7·|g|) dB, at any rate and length.
TEST (SweepAnalysis, KeepsTheLevelTheNormalisationTookAway)
{
    struct Case { double fs; int lengthMs; int delay; float gain; };
    const Case cases[] = { { 48000.0, 500, 137, 0.5f }, { 48000.0, 4000, 480, 0.125f },
                           { 44100.0, 1000, 3, -1.0f }, { 96000.0, 1000, 900, 0.25f } };
    for (const auto& c : cases)
    {
        const auto sweep = makeExpSweep (c.fs, c.lengthMs, 20.0, 20000.0);
        const auto t = sweepTiming (c.fs, c.lengthMs);
        const auto a = analyseSweep (recordingOf (sweep, t, c.delay, c.gain), sweep, t.prerollSamples,
                                     0.7f * std::abs (c.gain), true, nullptr);
        ASSERT_TRUE (a.valid) << c.fs;
        const double expected = 20.0 * std::log10 (0.7 * std::abs (c.gain));
        EXPECT_NEAR (a.levelDb, expected, 0.01) << c.fs << " Hz, " << c.lengthMs << " ms";

        // The stored curve still reads 0 dB at 1 kHz, and with the level the
        // flat path's own level everywhere.
        const double binHz = c.fs / a.transformSize;
        EXPECT_FLOAT_EQ (a.magDb[(size_t) (1000.0 / binHz)], 0.0f);
        for (double f : { 200.0, 4000.0, 12000.0 })
            EXPECT_NEAR (a.magDb[(size_t) std::lround (f / binHz)] + a.levelDb, expected, 0.1) << f << " Hz";
    }

    // Taken after the microphone correction: a correction of +4 dB at every
    // frequency (the file holds the microphone's -4 dB) leaves the curve and
    // raises the level.
    const auto sweep = makeExpSweep (48000.0, 500, 20.0, 20000.0);
    const auto t = sweepTiming (48000.0, 500);
    const auto folder = juce::File::createTempFile ("vyr-sweep-level");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("flat.txt");
    ASSERT_TRUE (file.replaceWithText ("20 -4\n20000 -4\n"));
    MicCalibration calibration;
    juce::String error;
    ASSERT_TRUE (calibration.loadFile (file, error)) << error;

    const auto recording = recordingOf (sweep, t, 50, 0.5f);
    const auto plain = analyseSweep (recording, sweep, t.prerollSamples, 0.35f, true, nullptr);
    const auto corrected = analyseSweep (recording, sweep, t.prerollSamples, 0.35f, true, &calibration);
    folder.deleteRecursively();
    ASSERT_TRUE (plain.valid && corrected.valid);
    EXPECT_NEAR (corrected.levelDb - plain.levelDb, 4.0f, 1e-3f);
    EXPECT_NEAR (corrected.magDb[3000], plain.magDb[3000], 1e-3f);
}

TEST (SweepAnalysis, HumAndRumbleAloneHoldNoArrival)
{
    // Noise-only recordings of the sweep page (0.5 and 2 s) and the imaging
    // page (2 s): hum fills only part of the deconvolved recording, rumble
    // its low bands; neither is a loudspeaker.
    for (int ms : { 500, 2000 })
    {
        const auto sweep = makeExpSweep (48000.0, ms, 20.0, 20000.0);
        const auto t = sweepTiming (48000.0, ms);
        const auto imagingLength = sweep.sweep.size() + 24000;
        for (const std::string kind : { "hum50", "hum60", "brown", "white" })
            for (unsigned seed = 1; seed <= 3; ++seed)
            {
                const auto a = analyseSweep (roomNoise (kind, (size_t) t.recordLength, seed), sweep, t.prerollSamples,
                                             0.04f, true, nullptr);
                EXPECT_FALSE (a.valid) << kind << " " << ms << " ms, seed " << seed << ", arrival " << a.rawArrivalMs;
                EXPECT_TRUE (a.noArrival) << kind << " " << ms << " ms, seed " << seed;

                if (ms == 2000)
                {
                    EXPECT_FALSE (imagingArrival (roomNoise (kind, imagingLength, seed), sweep).found)
                        << "imaging, " << kind << ", seed " << seed;
                }
            }
    }
}

TEST (SweepAnalysis, ASweepAtTheNoiseLevelIsFoundWhereTheNoiseFreeRecordingPutsIt)
{
    // The sweep at the RMS of the noise, as a full-range channel (exact to a
    // sample) and as a subwoofer behind an 80 Hz 24 dB/octave low-pass (whose
    // broad peak may move by 0.5 ms), in hum, rumble and white noise.
    const auto sweep = makeExpSweep (48000.0, 1000, 20.0, 20000.0);
    const auto t = sweepTiming (48000.0, 1000);
    const size_t n = sweep.sweep.size();

    for (bool sub : { false, true })
    {
        std::vector<float> played (n + 4800, 0.0f);
        for (size_t i = 0; i < n; ++i)
            played[i] = 0.7f * sweep.sweep[i];
        if (sub)
            played = subwooferPath (played);
        double power = 0.0;
        for (size_t i = 0; i < n; ++i)
            power += (double) played[i] * played[i];
        const auto gain = (float) (0.01 / std::sqrt (power / (double) n));

        for (const std::string kind : { "hum50", "hum60", "brown", "white" })
            for (unsigned seed = 1; seed <= 2; ++seed)
            {
                const int delay = 211 * (int) seed;
                std::vector<float> clean ((size_t) t.recordLength, 0.0f), imagingClean (n + 24000, 0.0f);
                for (size_t i = 0; i < played.size(); ++i)
                {
                    clean[(size_t) (t.prerollSamples + delay) + i] = gain * played[i];
                    imagingClean[(size_t) delay + i] = gain * played[i];
                }
                auto noisy = roomNoise (kind, clean.size(), seed);
                auto imagingNoisy = roomNoise (kind, imagingClean.size(), seed);
                for (size_t i = 0; i < noisy.size(); ++i)
                    noisy[i] += clean[i];
                for (size_t i = 0; i < imagingNoisy.size(); ++i)
                    imagingNoisy[i] += imagingClean[i];

                const double tolerance = sub ? 24.0 : 1.0;   // samples: 0.5 ms, or one
                const std::string what = (sub ? "sub in " : "full range in ") + kind + ", seed " + std::to_string (seed);

                const auto reference = analyseSweep (clean, sweep, t.prerollSamples, 0.5f, false, nullptr);
                const auto a = analyseSweep (noisy, sweep, t.prerollSamples, 0.5f, false, nullptr);
                ASSERT_TRUE (reference.valid) << what;
                ASSERT_TRUE (a.valid) << what;
                EXPECT_NEAR (a.rawArrivalMs * 48.0, reference.rawArrivalMs * 48.0, tolerance) << what;

                const auto imagingReference = imagingArrival (imagingClean, sweep);
                const auto imaging = imagingArrival (imagingNoisy, sweep);
                ASSERT_TRUE (imagingReference.found) << "imaging, " << what;
                ASSERT_TRUE (imaging.found) << "imaging, " << what;
                EXPECT_NEAR (imaging.peakPosition, imagingReference.peakPosition, tolerance) << "imaging, " << what;
            }
    }
}

TEST (SweepAnalysis, APeakBeforeTheSweepCouldHaveArrivedIsNoArrival)
{
    // A recording whose sweep starts 100 ms before the page played it (a
    // cut or misaligned capture): nothing can have arrived at -100 ms.
    const auto sweep = makeExpSweep (48000.0, 1000, 20.0, 20000.0);
    const auto t = sweepTiming (48000.0, 1000);
    auto rec = roomNoise ("white", (size_t) t.recordLength, 3);
    for (size_t i = 0; i < sweep.sweep.size(); ++i)
        rec[(size_t) t.prerollSamples - 4800 + i] += 0.7f * sweep.sweep[i];

    const auto a = analyseSweep (rec, sweep, t.prerollSamples, 0.7f, true, nullptr);
    EXPECT_FALSE (a.valid) << a.rawArrivalMs;
    EXPECT_TRUE (a.noArrival);
}

TEST (SweepAnalysis, OnlyALoudspeakerIsAnArrival)
{
    // A recording without any sweep and one event at a random time in it: a
    // click on digital silence, on a quiet floor and at full scale on a
    // floor of -40 dBFS, a door slam, speech-like bursts, a passing truck.
    // The inverse filter turns each into a chirp whose octave bands peak one
    // after another; none is an arrival on the sweep page (0.5 and 2 s) or
    // the imaging page (2 s).
    for (int ms : { 500, 2000 })
    {
        const auto sweep = makeExpSweep (rate, ms, 20.0, 20000.0);
        const auto t = sweepTiming (rate, ms);
        const auto imagingLength = sweep.sweep.size() + 24000;
        for (const std::string kind : { "click", "clickfloor", "clickloud", "door", "speech", "truck" })
            for (unsigned seed = 1; seed <= 3; ++seed)
            {
                const auto a = analyseSweep (eventRecording (kind, (size_t) t.recordLength, seed), sweep, t.prerollSamples,
                                             0.5f, false, nullptr);
                EXPECT_TRUE (a.noArrival) << kind << " " << ms << " ms, seed " << seed << ", arrival " << a.rawArrivalMs;
                if (ms == 2000)
                {
                    const auto c = imagingArrival (eventRecording (kind, imagingLength, seed), sweep);
                    EXPECT_FALSE (c.found) << "imaging, " << kind << ", seed " << seed << ", arrival " << imagingDelay (c, sweep);
                }
            }
    }

    // Events whose chirp stands out at the candidate in a band or two only:
    // clicks on a quiet floor during a 4 s sweep, the chirp's low end in
    // the search span, clear of everything else in one low band (or with
    // noise in a far one); speech (2 s) and a truck (1 s) passing two
    // neighbouring bands. The rest of each chirp, on the sweep's trajectory
    // through the other bands (earlier above, later below), tells them from
    // a loudspeaker.
    struct Event
    {
        const char* kind;
        int ms;
        bool imaging;
        unsigned seed;
    };
    const Event events[] = { { "clickfloor", 4000, false, 17 }, { "clickfloor", 4000, false, 66 },
                             { "clickfloor", 4000, true, 181 }, { "clickfloor", 4000, true, 205 },
                             { "speech", 2000, false, 137 },    { "truck", 1000, false, 74 } };
    for (const auto& e : events)
    {
        const auto sweep = makeExpSweep (rate, e.ms, 20.0, 20000.0);
        const auto t = sweepTiming (rate, e.ms);
        const std::string what = std::string (e.kind) + ", " + std::to_string (e.ms) + " ms, seed " + std::to_string (e.seed);
        if (e.imaging)
        {
            const auto c = imagingArrival (eventRecording (e.kind, sweep.sweep.size() + 24000, e.seed), sweep);
            EXPECT_FALSE (c.found) << "imaging, " << what << ", arrival " << imagingDelay (c, sweep);
        }
        else
        {
            const auto a = analyseSweep (eventRecording (e.kind, (size_t) t.recordLength, e.seed), sweep, t.prerollSamples, 0.5f,
                                         false, nullptr);
            EXPECT_TRUE (a.noArrival) << what << ", arrival " << a.rawArrivalMs;
        }
    }

    // A real sweep (peak 0.25 over a floor of 1e-3) with a click or a door
    // slam in it is found where the same recording without the event puts it.
    const auto sweep = makeExpSweep (rate, 500, 20.0, 20000.0);
    const auto t = sweepTiming (rate, 500);
    const auto imagingSweep = makeExpSweep (rate, 2000, 20.0, 20000.0);
    const auto imagingLength = imagingSweep.sweep.size() + 24000;
    for (const std::string kind : { "click", "door" })
        for (unsigned seed = 1; seed <= 3; ++seed)
        {
            const int delay = 150 * (int) seed;
            const std::string what = kind + ", seed " + std::to_string (seed);
            auto rec = soundAt (played (sweep, 4800), (size_t) t.recordLength, (size_t) (t.prerollSamples + delay),
                                sweep.sweep.size(), 0.25 / std::sqrt (2.0));
            add (rec, roomNoise ("white", rec.size(), seed, 1e-3));
            const auto reference = analyseSweep (rec, sweep, t.prerollSamples, 0.25f, false, nullptr);
            add (rec, eventRecording (kind, rec.size(), seed + 10));
            const auto a = analyseSweep (rec, sweep, t.prerollSamples, 0.5f, false, nullptr);
            ASSERT_TRUE (reference.valid && a.valid) << what;
            EXPECT_NEAR (a.rawArrivalMs * 48.0, reference.rawArrivalMs * 48.0, 1.0) << what;

            auto imaging = soundAt (played (imagingSweep, 4800), imagingLength, (size_t) delay, imagingSweep.sweep.size(),
                                    0.25 / std::sqrt (2.0));
            add (imaging, roomNoise ("white", imaging.size(), seed, 1e-3));
            const auto imagingReference = imagingArrival (imaging, imagingSweep);
            add (imaging, eventRecording (kind, imaging.size(), seed + 10));
            const auto c = imagingArrival (imaging, imagingSweep);
            ASSERT_TRUE (imagingReference.found && c.found) << "imaging, " << what;
            EXPECT_NEAR (c.peakPosition, imagingReference.peakPosition, 1.0) << "imaging, " << what;
        }
}

TEST (SweepAnalysis, ADcOffsetIsNoArrival)
{
    // An interface's DC offset alone, and 0.02 on a floor of 1e-4: no arrival
    // on the imaging page (2, 5, 10 and 60 s) or the sweep page (0.5 s). Taking
    // out the steady lines leaves nothing of a constant, and finds no line
    // in it, whatever its periodogram shows away from 0 Hz.
    const auto pageSweep = makeExpSweep (rate, 500, 20.0, 20000.0);
    const auto t = sweepTiming (rate, 500);
    for (const std::string kind : { "dc", "dcfloor" })
        for (unsigned seed = 1; seed <= 4; ++seed)
        {
            if (kind == "dc")
            {
                auto x = eventRecording (kind, 10 * (size_t) rate, seed);
                EXPECT_FALSE (takeOutSteadyLines (x, rate)) << seed;
                float left = 0.0f;
                for (float v : x)
                    left = std::max (left, std::abs (v));
                EXPECT_EQ (left, 0.0f) << seed;
            }
            for (int ms : { 2000, 5000, 10000, 60000 })
            {
                if (ms == 60000 && seed > 1)
                    continue;
                const auto sweep = makeExpSweep (rate, ms, 20.0, 20000.0);
                const auto c = imagingArrival (eventRecording (kind, sweep.sweep.size() + 24000, seed), sweep);
                EXPECT_FALSE (c.found) << kind << ", imaging " << ms << " ms, seed " << seed << ", arrival "
                                       << imagingDelay (c, sweep);
            }
            const auto a = analyseSweep (eventRecording (kind, (size_t) t.recordLength, seed), pageSweep, t.prerollSamples,
                                         0.05f, false, nullptr);
            EXPECT_TRUE (a.noArrival) << kind << ", sweep page, seed " << seed;
        }

    // A non-finite sample in an offset recording: no arrival (and no offset
    // to take out).
    {
        const auto sweep = makeExpSweep (rate, 2000, 20.0, 20000.0);
        auto rec = eventRecording ("dcfloor", sweep.sweep.size() + 24000, 1);
        rec[rec.size() / 3] = std::numeric_limits<float>::quiet_NaN();
        EXPECT_FALSE (imagingArrival (rec, sweep).found);
    }

    // A sweep at the noise's level with DC 0.02 in it is found where it is without.
    for (int ms : { 2000, 5000 })
    {
        const auto sweep = makeExpSweep (rate, ms, 20.0, 20000.0);
        const auto length = sweep.sweep.size() + 24000;
        auto rec = soundAt (played (sweep, 4800), length, 300, sweep.sweep.size(), 0.01);
        add (rec, roomNoise ("white", length, 4, 0.01));
        const auto reference = imagingArrival (rec, sweep);
        for (auto& x : rec)
            x += 0.02f;
        const auto c = imagingArrival (rec, sweep);
        ASSERT_TRUE (reference.found && c.found) << ms;
        EXPECT_NEAR (c.peakPosition, reference.peakPosition, 1.0) << ms;
    }
}

TEST (SweepAnalysis, NoArrivalBeforeTheSearchSpan)
{
    const auto sweep = makeExpSweep (rate, 500, 20.0, 20000.0);
    const auto t = sweepTiming (rate, 500);
    const auto imagingSweep = makeExpSweep (rate, 2000, 20.0, 20000.0);
    const auto imagingLength = imagingSweep.sweep.size() + 24000;

    // A sweep that reaches the microphone with the first sweep sample peaks
    // right where the search starts: it is found there, not a fraction of a
    // sample before it.
    const auto atZero = analyseSweep (recordingOf (sweep, t, 0, 0.5f, 1e-3f), sweep, t.prerollSamples, 0.35f, false, nullptr);
    ASSERT_TRUE (atZero.valid);
    EXPECT_GE (atZero.rawArrivalMs, 0.0);
    EXPECT_LT (atZero.rawArrivalMs * 48.0, 0.5);
    const auto imagingAtZero = imagingArrival (soundAt (played (imagingSweep, 0), imagingLength, 0, imagingSweep.sweep.size(), 0.1),
                                               imagingSweep);
    ASSERT_TRUE (imagingAtZero.found);
    EXPECT_GE (imagingDelay (imagingAtZero, imagingSweep), 0.0);
    EXPECT_LT (imagingDelay (imagingAtZero, imagingSweep), 0.5);

    // Captures that hold a sweep from before the imaging page started to
    // record (its first `early` samples missing, over white noise): what is
    // seen at the start of the search is the tail of an earlier peak, not an
    // arrival.
    for (size_t early : { 1, 3, 30, 480 })
    {
        auto rec = roomNoise ("white", imagingLength, 7, 1e-3);
        for (size_t i = early; i < imagingSweep.sweep.size(); ++i)
            rec[i - early] += 0.35f * imagingSweep.sweep[i];
        const auto c = imagingArrival (rec, imagingSweep);
        EXPECT_FALSE (c.found) << early << " samples early, arrival " << imagingDelay (c, imagingSweep);
    }

    // A click with the first sweep sample on the sweep page leaves the end
    // of its chirp at the start of the search: no arrival, and none before 0.
    std::vector<float> click ((size_t) t.recordLength, 0.0f);
    click[(size_t) t.prerollSamples] = 0.5f;
    const auto a = analyseSweep (click, sweep, t.prerollSamples, 0.5f, false, nullptr);
    EXPECT_TRUE (a.noArrival) << a.rawArrivalMs;
}

TEST (SweepAnalysis, AFullRangeChannelThroughARoomIsPlacedAtItsDirectSound)
{
    // A two-way loudspeaker in a room (reflections, modes that start with the
    // direct sound and make a low-frequency lobe after it, a diffuse tail) at
    // the RMS of white noise, 0.5 s sweep: the arrival is the direct sound's
    // peak to a sample, not the modes' lobe.
    const auto sweep = makeExpSweep (rate, 500, 20.0, 20000.0);
    const auto t = sweepTiming (rate, 500);
    for (unsigned seed : { 405u, 418u, 420u, 426u, 433u, 441u, 452u })
    {
        const auto ir = roomResponse (seed);
        const int delay = 211;
        auto rec = soundAt (convolve (played (sweep, ir.size()), ir), (size_t) t.recordLength,
                            (size_t) (t.prerollSamples + delay), sweep.sweep.size(), 0.01);
        add (rec, roomNoise ("white", rec.size(), 8000u + seed, 0.01));
        const auto a = analyseSweep (rec, sweep, t.prerollSamples, 0.1f, false, nullptr);
        ASSERT_TRUE (a.valid) << seed;
        EXPECT_NEAR (a.rawArrivalMs * 48.0, (double) (delay + (int) peakOf (ir)), 1.0) << seed;
    }
}

TEST (SweepAnalysis, AFullRangeSweepFarUnderWhiteNoiseIsStillFound)
{
    // 22 dB under white noise (1 s sweep) no single octave band stands out
    // of its noise, only the whole response does: the arrival is still found
    // where the noise-free recording puts it.
    const auto sweep = makeExpSweep (rate, 1000, 20.0, 20000.0);
    const auto t = sweepTiming (rate, 1000);
    for (unsigned seed : { 11u, 21u, 24u })
    {
        const int delay = 37 + 53 * (int) seed;
        const auto clean = soundAt (played (sweep, 4800), (size_t) t.recordLength, (size_t) (t.prerollSamples + delay),
                                    sweep.sweep.size(), 0.01 * std::pow (10.0, -22.0 / 20.0));
        auto noisy = roomNoise ("white", clean.size(), 9000u + seed, 0.01);
        add (noisy, clean);
        const auto reference = analyseSweep (clean, sweep, t.prerollSamples, 0.1f, false, nullptr);
        const auto a = analyseSweep (noisy, sweep, t.prerollSamples, 0.1f, false, nullptr);
        ASSERT_TRUE (reference.valid && a.valid) << seed;
        EXPECT_NEAR (a.rawArrivalMs, reference.rawArrivalMs, 1.0) << seed;
    }
}

namespace
{
/** Where a page puts the arrival of `recording`, in samples after the first
    sweep sample (the sweep page with `preroll` > 0, the imaging page
    without); found false when there is none. */
struct Placed
{
    bool found = false;
    double at = 0.0;
};

Placed placedBy (const std::vector<float>& recording, const ExpSweep& sweep, int preroll)
{
    if (preroll > 0)
    {
        const auto a = analyseSweep (recording, sweep, preroll, 0.5f, false, nullptr);
        return { a.valid, a.rawArrivalMs * 48.0 };
    }
    const auto c = imagingArrival (recording, sweep);
    return { c.found, imagingDelay (c, sweep) };
}

/** The largest peak of a clean recording's response where a sound could
    arrive, in samples after the first sweep sample, refined by a parabola. */
double largestPeakOf (const std::vector<float>& recording, const ExpSweep& sweep, int preroll)
{
    const auto h = deconvolveSweep (recording, sweep);
    const size_t from = sweep.sweep.size() - 1 + (size_t) preroll;
    size_t p = from;
    for (size_t i = from; i < recording.size(); ++i)
        if (std::abs (h.samples[i]) > std::abs (h.samples[p]))
            p = i;
    const double a = std::abs (h.samples[p - 1]), b = std::abs (h.samples[p]), c = std::abs (h.samples[p + 1]);
    return (double) p + 0.5 * (a - c) / (a - 2.0 * b + c) - (double) from;
}

/** A sweep page (`preroll` > 0) or imaging page recording of a loudspeaker
    through a room: the sweep as played through `path` from `delay` samples
    after the first sweep sample on, its RMS over the sweep's length 0.03, on
    a white floor of 1e-5. */
std::vector<float> measuredThrough (const ExpSweep& sweep, const SweepTiming& t, int preroll, const std::vector<double>& path,
                                    size_t delay, unsigned seed)
{
    const size_t length = preroll > 0 ? (size_t) t.recordLength : sweep.sweep.size() + 24000;
    auto rec = soundAt (convolve (played (sweep, path.size()), path), length, (size_t) preroll + delay, sweep.sweep.size(), 0.03);
    add (rec, roomNoise ("white", length, seed, 1e-5));
    return rec;
}
} // namespace

TEST (SweepAnalysis, EveryLoudspeakerThroughACabinIsFoundAtItsLargestPeak)
{
    // Tweeters, a midrange, woofers (one inverted), a subwoofer and a
    // full-range loudspeaker through car cabins whose early reflections
    // reach 0.9 of the direct sound (and a windscreen as strong as it), with
    // nothing else in the recording: each is found, on the sweep page (1 s)
    // and the imaging page (2 s), at its response's largest peak (where the
    // reflections add up to more than the direct sound, there): to a sample,
    // the broad peak of a woofer or subwoofer to a millisecond.
    const std::string kinds[] = { "tweeter2/2", "tweeter2/4", "tweeter3.5/2", "tweeter3.5/4", "tweeter5/2", "tweeter5/4",
                                  "mid", "woofer", "woofer-", "sub", "full" };
    for (int ms : { 1000, 2000 })
    {
        const auto sweep = makeExpSweep (rate, ms, 20.0, 20000.0);
        const auto t = sweepTiming (rate, ms);
        const int preroll = ms == 1000 ? t.prerollSamples : 0;
        for (const auto& kind : kinds)
            for (unsigned cabin : { 3u, 8u, 11u })
            {
                const bool windscreen = cabin % 2 == 1;
                const auto path = cascade (loudspeakerPath (kind), cabinResponse (cabin, windscreen));
                const auto rec = measuredThrough (sweep, t, preroll, path, 60 + 40 * cabin, cabin);
                const auto p = placedBy (rec, sweep, preroll);
                const std::string what = kind + " in cabin " + std::to_string (cabin) + (preroll > 0 ? ", sweep page" : ", imaging");
                ASSERT_TRUE (p.found) << what;
                const bool broad = kind.rfind ("woofer", 0) == 0 || kind == "sub";
                EXPECT_NEAR (p.at, largestPeakOf (rec, sweep, preroll), broad ? 48.0 : 1.0) << what;
            }
    }
}

TEST (SweepAnalysis, ALoudspeakerFarDownInRoomNoiseIsFound)
{
    // Loudspeakers through cabins just over what the check can find in room
    // noise (RMS 0.01; the loudspeaker's level over the sweep's length in dB
    // re it). A tweeter on a 5 s imaging sweep in white noise: its top bands
    // are the largest thing around the arrival, none with a clean onset,
    // and the recording ends less than an octave's sweep time after it. A
    // tweeter in strong hum, shown by its top two bands alone: the hum's
    // fade at the end of the analysed part leaks into the lowest band, which
    // is no chirp. A woofer or subwoofer in white noise, shown by one band
    // alone: its noise around the arrival is a band's few slow swings. A
    // tweeter or a full-range loudspeaker in hum 36 dB over it: the hum's
    // crest is larger than its peak in the whole response until the hum is
    // taken out. A tweeter in rumble 30 dB or hum 46 dB over it, in cabins
    // with a reflection as strong as its direct sound: the rumble and hum
    // left in the bands below it would decide which of the two is the
    // larger. An inverted woofer and a subwoofer in hum, shown by their
    // lowest band alone while a band far above holds, right there, the
    // largest of its own noise. A woofer or subwoofer on the imaging page in
    // white noise: it arrives within its bands' first periods, where the
    // recording's own start rings. A woofer on the imaging page in hum 30 dB
    // or more over it, judged by its lowest band: the bands that place it
    // show it only once the hum is taken out. Each is found, where the
    // noise-free recording puts it when `within` is set.
    struct Case
    {
        const char* kind;
        int ms;
        bool imaging;
        const char* noise;
        double db;
        unsigned seed;
        double within;   // samples; 0: found is enough
    };
    const Case cases[] = { { "tweeter3.5/2", 5000, true, "white", -27.0, 8, 1.0 },
                           { "tweeter3.5/2", 5000, true, "white", -27.0, 12, 1.0 },
                           { "tweeter3.5/2", 5000, true, "white", -27.0, 15, 1.0 },
                           { "tweeter5/4", 1000, false, "hum50", -55.0, 2, 0.0 },
                           { "tweeter5/4", 1000, false, "hum50", -55.0, 7, 0.0 },
                           { "tweeter2/2", 500, false, "hum50", -36.0, 3, 1.0 },
                           { "tweeter3.5/2", 1000, false, "hum50", -36.0, 4, 1.0 },
                           { "full", 500, false, "hum60", -36.0, 6, 1.0 },
                           { "tweeter2/4", 500, false, "brown", -30.0, 6, 1.0 },
                           { "tweeter2/4", 500, false, "brown", -30.0, 9, 1.0 },
                           { "tweeter2/4", 500, false, "brown", -30.0, 16, 1.0 },
                           { "tweeter2/4", 500, false, "hum50", -46.0, 8, 1.0 },
                           { "woofer-", 500, false, "white", -25.0, 30, 48.0 },
                           { "sub", 500, false, "white", -22.0, 28, 48.0 },
                           { "woofer-", 500, false, "hum50", -48.0, 31, 0.0 },
                           { "sub", 1000, false, "hum50", -56.0, 16, 0.0 },
                           { "sub", 2000, true, "white", -16.0, 1, 48.0 },
                           { "sub", 2000, true, "white", -16.0, 6, 48.0 },
                           { "woofer", 2000, true, "white", -20.0, 2, 48.0 },
                           { "woofer-", 5000, true, "white", -24.0, 1, 48.0 },
                           { "sub", 5000, true, "white", -20.0, 7, 48.0 },
                           { "woofer", 2000, true, "hum50", -34.0, 6, 0.0 },
                           { "woofer", 2000, true, "hum50", -34.0, 9, 0.0 },
                           { "woofer", 2000, true, "hum60", -30.0, 6, 0.0 } };
    for (const auto& c : cases)
    {
        const auto sweep = makeExpSweep (rate, c.ms, 20.0, 20000.0);
        const auto t = sweepTiming (rate, c.ms);
        const int preroll = c.imaging ? 0 : t.prerollSamples;
        const size_t length = c.imaging ? sweep.sweep.size() + 24000 : (size_t) t.recordLength;
        const auto path = cascade (loudspeakerPath (c.kind), cabinResponse (c.seed, c.seed % 2 == 1));
        const auto clean = soundAt (convolve (played (sweep, path.size()), path), length,
                                    (size_t) preroll + 60 + 40 * (c.seed % 10), sweep.sweep.size(), 0.01 * std::pow (10.0, c.db / 20.0));
        auto noisy = roomNoise (c.noise, length, 9000u + c.seed, 0.01);
        add (noisy, clean);
        const std::string what = std::string (c.kind) + " in " + c.noise + ", " + std::to_string (c.ms) + " ms, seed "
                                 + std::to_string (c.seed);
        const auto reference = placedBy (clean, sweep, preroll);
        const auto p = placedBy (noisy, sweep, preroll);
        EXPECT_TRUE (reference.found && p.found) << what;
        if (reference.found && p.found && c.within > 0.0)
        {
            EXPECT_NEAR (p.at, reference.at, c.within) << what;
        }
    }
}

TEST (SweepAnalysis, AFullRangeLoudspeakerInAReverberantRoomIsFound)
{
    // Reverberation of 2 to 6 s carrying as much energy as the direct sound
    // fills the whole recording after the arrival: the direct sound is found
    // to a sample on both pages.
    for (int ms : { 500, 1000, 2000 })
    {
        const auto sweep = makeExpSweep (rate, ms, 20.0, 20000.0);
        const auto t = sweepTiming (rate, ms);
        const int preroll = ms < 2000 ? t.prerollSamples : 0;
        for (double rt : { 2.0, 4.0, 6.0 })
        {
            const auto path = cascade (loudspeakerPath ("full"), hallResponse ((unsigned) rt, rt));
            const auto rec = measuredThrough (sweep, t, preroll, path, 150, 21);
            const auto p = placedBy (rec, sweep, preroll);
            const std::string what = "RT " + std::to_string (rt) + " s, " + std::to_string (ms) + " ms";
            ASSERT_TRUE (p.found) << what;
            EXPECT_NEAR (p.at, largestPeakOf (rec, sweep, preroll), 1.0) << what;
        }
    }
}

namespace
{
/** Adds a door slam (peak 0.3) or a click (0.5) at `share` of the recording
    (the event of its own recording, moved there). */
void addEventAt (std::vector<float>& rec, const std::string& event, double share)
{
    const auto alone = eventRecording (event, rec.size(), 17);
    const size_t from = peakOf (alone), to = (size_t) (share * (double) rec.size());
    for (size_t i = 0; i < alone.size(); ++i)
    {
        const long j = (long) i - (long) from + (long) to;
        if (j >= 0 && j < (long) rec.size() && std::abs ((long) i - (long) from) < 4800)
            rec[(size_t) j] += alone[i] * (event == "door" ? 0.3f : 0.5f) / std::abs (alone[from]);
    }
}

/** Where the sweep page puts a loudspeaker through `path` (see
    measuredThrough) without and with `event` at `share` of the recording. */
struct WithoutAndWith
{
    Placed without, with;
};

WithoutAndWith placedAroundEvent (const ExpSweep& sweep, const SweepTiming& t, const std::vector<double>& path, size_t delay,
                                  unsigned seed, const std::string& event, double share)
{
    auto rec = measuredThrough (sweep, t, t.prerollSamples, path, delay, seed);
    WithoutAndWith p;
    p.without = placedBy (rec, sweep, t.prerollSamples);
    addEventAt (rec, event, share);
    p.with = placedBy (rec, sweep, t.prerollSamples);
    return p;
}
} // namespace

TEST (SweepAnalysis, ADoorSlamOrAClickElsewhereLeavesTheArrivalWhereItIs)
{
    // A door slam (peak 0.3) or a click (0.5) in the recording while the
    // sweep plays frequencies the loudspeaker does not reproduce, or before
    // or after it: a subwoofer, a woofer and a tweeter in a cabin are found
    // exactly where the same recording without the event puts them.
    struct Case
    {
        const char* kind;
        double eventAt;   // where in the recording, as a share of it
    };
    const Case cases[] = { { "sub", 0.05 }, { "sub", 0.6 }, { "sub", 0.75 }, { "sub", 0.95 },
                           { "woofer", 0.1 }, { "woofer", 0.7 }, { "woofer-", 0.85 },
                           { "tweeter3.5/4", 0.2 }, { "tweeter3.5/4", 0.35 }, { "tweeter3.5/4", 0.97 } };
    for (int ms : { 500, 1000 })
    {
        const auto sweep = makeExpSweep (rate, ms, 20.0, 20000.0);
        const auto t = sweepTiming (rate, ms);
        for (const auto& c : cases)
            for (const std::string event : { "door", "click" })
            {
                const auto path = cascade (loudspeakerPath (c.kind), cabinResponse (5, true));
                const auto p = placedAroundEvent (sweep, t, path, 120, 5, event, c.eventAt);
                const std::string what = std::string (c.kind) + ", " + event + " at " + std::to_string (c.eventAt) + ", "
                                         + std::to_string (ms) + " ms";
                ASSERT_TRUE (p.without.found && p.with.found) << what;
                EXPECT_NEAR (p.with.at, p.without.at, 1.0) << what;
            }
    }
}


TEST (SweepAnalysis, ADoorSlamJustBeforeALowLoudspeakerLeavesItsBandsInThePlacement)
{
    // A door slam while the sweep plays just above a woofer's or a
    // subwoofer's range: its chirp passes some of their bands shortly before
    // the arrival, so that those bands show no clean onset, but what they
    // hold at the arrival is the loudspeaker's. The broad peak of the sum of
    // the bands moves by several samples with each band left out; it stays
    // where the recording without the slam puts it.
    struct Case
    {
        const char* kind;
        int ms;
        double eventAt;
    };
    const Case cases[] = { { "woofer", 500, 0.36 }, { "woofer-", 500, 0.36 }, { "woofer", 1000, 0.35 },
                           { "woofer-", 1000, 0.34 }, { "sub", 1000, 0.32 } };
    for (const auto& c : cases)
    {
        const auto sweep = makeExpSweep (rate, c.ms, 20.0, 20000.0);
        const auto t = sweepTiming (rate, c.ms);
        const auto path = cascade (loudspeakerPath (c.kind), cabinResponse (8, true));
        const auto p = placedAroundEvent (sweep, t, path, 120, 5, "door", c.eventAt);
        const std::string what = std::string (c.kind) + ", door at " + std::to_string (c.eventAt) + ", " + std::to_string (c.ms) + " ms";
        ASSERT_TRUE (p.without.found && p.with.found) << what;
        EXPECT_NEAR (p.with.at, p.without.at, 1.0) << what;
    }
}

TEST (SweepAnalysis, ADoorSlamAfterALowLoudspeakerOnAShortSweepLeavesItFound)
{
    // A door slam late in a short sweep: its chirp runs through the bands
    // above a woofer around its arrival, so that only two of the woofer's
    // bands show a clean onset, and the band above them holds both the
    // woofer and, earlier, the slam. That band holds more at the arrival
    // than where a thump through the woofer's bands would have left it:
    // the woofer is found, where the recording without the slam puts it.
    // The slam drowns the woofer's dying room and is taken out whole, which
    // leaves the woofer's broad peak 1.06 samples later.
    const auto sweep = makeExpSweep (rate, 500, 20.0, 20000.0);
    const auto t = sweepTiming (rate, 500);
    for (const std::string kind : { "woofer", "woofer-" })
    {
        const auto path = cascade (loudspeakerPath (kind), cabinResponse (5, true));
        const auto p = placedAroundEvent (sweep, t, path, 260, 5, "door", 0.61);
        ASSERT_TRUE (p.without.found && p.with.found) << kind;
        EXPECT_NEAR (p.with.at, p.without.at, 1.1) << kind;
    }
}

TEST (SweepAnalysis, AnEventWhereALowLoudspeakerIsSilentLeavesItWhereItIs)
{
    // A click or a door slam while the sweep plays just above a woofer's or
    // a subwoofer's range, where the loudspeaker has fallen silent: its
    // chirp ran through the loudspeaker's bands at the arrival and moved
    // the broad peak of their sum by up to 420 samples. Silenced before the
    // deconvolution, it leaves the loudspeaker where the recording without
    // it puts it.
    struct Case
    {
        const char* kind;
        int ms;
        unsigned cabin;
        const char* event;
        double eventAt;
    };
    const Case cases[] = { { "sub", 500, 6, "click", 0.4 },       { "woofer", 500, 3, "door", 0.5 },
                           { "woofer-", 500, 6, "click", 0.475 }, { "woofer", 1000, 6, "click", 0.5 },
                           { "sub", 1000, 9, "click", 0.45 },     { "sub", 2000, 3, "door", 0.4 },
                           { "woofer-", 2000, 3, "door", 0.55 } };
    for (const auto& c : cases)
    {
        const auto sweep = makeExpSweep (rate, c.ms, 20.0, 20000.0);
        const auto t = sweepTiming (rate, c.ms);
        const auto path = cascade (loudspeakerPath (c.kind), cabinResponse (c.cabin, c.cabin % 2 == 1));
        const auto p = placedAroundEvent (sweep, t, path, 40 + 30 * c.cabin, c.cabin, c.event, c.eventAt);
        const std::string what = std::string (c.kind) + ", " + c.event + " at " + std::to_string (c.eventAt) + ", "
                                 + std::to_string (c.ms) + " ms";
        ASSERT_TRUE (p.without.found && p.with.found) << what;
        EXPECT_NEAR (p.with.at, p.without.at, 1.0) << what;
    }
}

TEST (SweepAnalysis, ALoudspeakersOwnSoundIsNeverSilenced)
{
    // Every loudspeaker through a cabin, clean or in hum or white noise, on
    // the shortest sweeps of both pages: nothing is silenced. With a click
    // in the silence just before a subwoofer starts (or a door slam just
    // after it stops), the event goes and every sample of the subwoofer's
    // own sound stays.
    for (int ms : { 500, 2000 })
    {
        const auto sweep = makeExpSweep (rate, ms, 20.0, 20000.0);
        const auto t = sweepTiming (rate, ms);
        const int preroll = ms == 500 ? t.prerollSamples : 0;
        for (const std::string kind : { "tweeter3.5/4", "mid", "woofer", "woofer-", "sub", "full" })
            for (const std::string noise : { "", "hum50", "white" })
            {
                const auto path = cascade (loudspeakerPath (kind), cabinResponse (4, true));
                auto rec = measuredThrough (sweep, t, preroll, path, 150, 4);
                if (! noise.empty())
                    add (rec, roomNoise (noise, rec.size(), 8, 0.003));
                auto silenced = rec;
                EXPECT_EQ (sweepEvents::takeOutEvents (silenced, sweep, (size_t) preroll, 150), 0) << kind << " " << noise << " " << ms;
                EXPECT_TRUE (silenced == rec) << kind << " " << noise << " " << ms;
            }
    }

    const auto sweep = makeExpSweep (rate, 500, 20.0, 20000.0);
    const auto t = sweepTiming (rate, 500);
    const auto path = cascade (loudspeakerPath ("sub"), cabinResponse (4, true));
    const auto clean = measuredThrough (sweep, t, t.prerollSamples, path, 150, 4);
    const size_t starts = (size_t) t.prerollSamples + 150, stops = starts + (size_t) (0.16 * rate);
    for (const auto& event : { std::make_pair ("click", (double) (starts - 2400) / clean.size()),
                               std::make_pair ("door", (double) (stops + 4800) / clean.size()) })
    {
        auto rec = clean;
        addEventAt (rec, event.first, event.second);
        auto silenced = rec;
        const int count = sweepEvents::takeOutEvents (silenced, sweep, (size_t) t.prerollSamples, 150);
        EXPECT_EQ (count, 1) << event.first;
        for (size_t i = starts; i < stops; ++i)
            ASSERT_EQ (silenced[i], rec[i]) << event.first << " at " << i;
    }
}
