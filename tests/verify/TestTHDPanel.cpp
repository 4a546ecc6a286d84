#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/PinkNoiseSource.h"
#include "pages/verify/THDPanel.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/NoisyCar.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/VYRLookAndFeel.h"

#include <array>
#include <cmath>
#include <random>

namespace
{
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

std::vector<float> tones (std::initializer_list<std::array<double, 3>> parts, double fs = 48000.0, int n = 24000)
{
    std::vector<float> x ((size_t) n, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        double v = 0.0;
        for (const auto& p : parts)   // amplitude, frequency, phase
            v += p[0] * std::sin (2.0 * M_PI * p[1] * i / fs + p[2]);
        x[(size_t) i] = (float) v;
    }
    return x;
}
} // namespace

TEST (THDAnalysis, HarmonicsAndTotalMatchAnIndependentComputation)
{
    // numpy, same recipe (periodic Hann, 32768-point rfft, |X|·2/n, bands of
    // ±max(2, ⌈0.005 f / bin⌉) bins): H2 2.000045 %, H3 0.600015 %,
    // H5 0.200005 %, total 2.097666 %.
    const auto x = tones ({ { 0.5, 1000, 0 }, { 0.01, 2000, 0.3 }, { 0.003, 3000, 1.0 }, { 0.001, 5000, 0 } });
    const auto r = THDPanel::analyseTHD (x, 1000.0f, 48000.0);
    ASSERT_TRUE (r.hasReference);
    ASSERT_EQ (r.products.size(), 9u);
    EXPECT_EQ (r.products[0].order, 2);
    EXPECT_FLOAT_EQ (r.products[0].frequencyHz, 2000.0f);
    EXPECT_NEAR (r.products[0].percent, 2.000045, 1e-3);
    EXPECT_NEAR (r.products[1].percent, 0.600015, 1e-3);
    EXPECT_NEAR (r.products[3].percent, 0.200005, 1e-3);
    EXPECT_NEAR (r.products[0].levelDb, 20.0 * std::log10 (0.02000045), 1e-3);
    EXPECT_NEAR (r.totalPercent, 2.097666, 1e-3);
}

TEST (THDAnalysis, HarmonicsStopAtHalfTheRate)
{
    struct Case { float f1; size_t count; float last; };
    for (const auto c : { Case { 5000.0f, 3u, 20000.0f }, Case { 12000.0f, 1u, 24000.0f }, Case { 1000.0f, 9u, 10000.0f } })
    {
        const auto r = THDPanel::analyseTHD (tones ({ { 0.5, c.f1, 0 } }), c.f1, 48000.0);
        ASSERT_EQ (r.products.size(), c.count) << c.f1;
        EXPECT_FLOAT_EQ (r.products.back().frequencyHz, c.last) << c.f1;
    }
}

TEST (THDAnalysis, ImdSidebandsMatchAnIndependentComputation)
{
    // numpy with the same recipe: IM1 2.236083 %, IM2 0.500002 %, total 2.291303 %.
    auto x = tones ({ { 0.5 * 0.25 / 1.25, 1000, 0 }, { 0.5 / 1.25, 60, 0 }, { 0.002, 1060, 0 }, { 0.001, 940, 0 }, { 0.0005, 1120, 0 } });
    const auto r = THDPanel::analyseIMD (x, 1000.0f, 60.0f, 48000.0);
    ASSERT_TRUE (r.hasReference);
    ASSERT_EQ (r.products.size(), 4u);
    EXPECT_FLOAT_EQ (r.products[0].frequencyHz, 1060.0f);
    EXPECT_NEAR (r.products[0].percent, 2.236083, 1e-3);
    EXPECT_NEAR (r.products[1].percent, 0.500002, 1e-3);
    EXPECT_NEAR (r.totalPercent, 2.291303, 1e-3);
}

TEST (THDAnalysis, ImdEdgeCases)
{
    // Always four products; with f1 100 and f2 60 only the first lower
    // sideband (40 Hz) lies above 20 Hz.
    const auto clean = tones ({ { 0.1, 100, 0 }, { 0.4, 60, 0 }, { 0.01, 40, 0 } });
    auto r = THDPanel::analyseIMD (clean, 100.0f, 60.0f, 48000.0);
    ASSERT_EQ (r.products.size(), 4u);
    EXPECT_NEAR (r.products[0].percent, 10.0, 0.5);

    // f1 = 2·f2: the first lower sideband is the low tone itself; counted as
    // 0 rather than as a sideband of 400 %.
    const auto twoTone = tones ({ { 0.1, 120, 0 }, { 0.4, 60, 0 } });
    r = THDPanel::analyseIMD (twoTone, 120.0f, 60.0f, 48000.0);
    ASSERT_EQ (r.products.size(), 4u);
    EXPECT_LT (r.totalPercent, 1.0f);
    for (const auto& p : r.products)
        EXPECT_LT (p.percent, 1.0f) << p.order;
}

TEST (THDAnalysis, SilenceHasNoReferenceAndSaysSo)
{
    const std::vector<float> silence (24000, 0.0f);
    const auto thd = THDPanel::analyseTHD (silence, 1000.0f, 48000.0);
    EXPECT_FALSE (thd.hasReference);
    EXPECT_TRUE (thd.products.empty());
    EXPECT_EQ (THDPanel::readoutText (thd, false), "THD = -  |  " + u8 ("신호가 없습니다 — 출력 연결을 확인하세요"));
    EXPECT_EQ (THDPanel::readoutText (THDPanel::analyseIMD (silence, 1000.0f, 60.0f, 48000.0), true),
               "IMD(SMPTE) = -  |  " + u8 ("신호가 없습니다 — 출력 연결을 확인하세요"));

    THDResult r;
    r.hasReference = true;
    r.totalPercent = 1.0f;
    EXPECT_EQ (THDPanel::readoutText (r, false), juce::String ("THD = 1.000%  |  -40.0 dB"));
    EXPECT_TRUE (THDPanel::analyseTHD ({}, 1000.0f, 48000.0).products.empty());
}

// With the outputs unconnected the microphone holds only noise: noise alone,
// at any level, or a tone that does not stand 20 dB above the noise around
// it, gives no figure (it read 338 % and more). A real tone in noise reads
// its harmonics: THD² = (Σ harmonic² + the noise in their bands) / tone²,
// the noise of a Hann-windowed block of n samples being 1.5 σ² / n per bin
// of the 2/n-scaled magnitude.
TEST (THDAnalysis, NoiseIsNoToneAndAToneInNoiseReadsItsHarmonics)
{
    const double fs = 48000.0;
    const int n = 24000;
    auto noisy = [n] (std::vector<float> x, double sigma, juce::int64 seed)
    {
        juce::Random random (seed);
        x.resize ((size_t) n, 0.0f);
        for (auto& v : x)
            v += (float) (sigma * std::sqrt (3.0) * (2.0 * random.nextDouble() - 1.0));
        return x;
    };

    struct Quiet { const char* what; std::vector<float> block; };
    const Quiet quiet[] {
        { "faint noise", noisy ({}, 1e-5, 1) },
        { "car noise", noisy ({}, 0.003, 2) },
        { "loud noise", noisy ({}, 0.2, 3) },
        { "a tone 13 dB over its noise", noisy (tones ({ { 0.0015, 1000, 0 } }), 0.01, 4) },
    };
    for (const auto& q : quiet)
    {
        SCOPED_TRACE (q.what);
        const auto thd = THDPanel::analyseTHD (q.block, 1000.0f, fs);
        EXPECT_FALSE (thd.hasReference);
        EXPECT_TRUE (thd.products.empty());
        EXPECT_TRUE (THDPanel::readoutText (thd, false).endsWith (u8 ("신호가 없습니다 — 출력 연결을 확인하세요")));
        EXPECT_FALSE (THDPanel::analyseIMD (q.block, 1000.0f, 60.0f, fs).hasReference);
    }

    // A car's noise falls with frequency: pink noise, at 50 Hz and 1 kHz.
    std::vector<float> pink ((size_t) n);
    PinkNoiseSource (8).fill (pink.data(), n, 1.0);
    for (const float f : { 50.0f, 1000.0f })
        EXPECT_FALSE (THDPanel::analyseTHD (pink, f, fs).hasReference) << f;

    // 1 kHz at 0.25 with H2 2 % and H3 1 %, in white noise of two levels.
    // Harmonic h has 2·max(2, ⌈0.005·1000·h / bin⌉) + 1 bins (bin 48000 / 32768 Hz).
    const double bin = fs / 32768.0;
    int noiseBins = 0;
    for (int h = 2; h <= 10; ++h)
        noiseBins += 2 * std::max (2, (int) std::ceil (0.005 * 1000.0 * h / bin)) + 1;
    for (const auto [sigma, tolerance] : { std::pair<double, double> { 0.001, 0.02 }, { 0.01, 0.1 } })
    {
        SCOPED_TRACE (sigma);
        const auto block = noisy (tones ({ { 0.25, 1000, 0 }, { 0.005, 2000, 0.4 }, { 0.0025, 3000, 1.1 } }), sigma, 5);
        const auto thd = THDPanel::analyseTHD (block, 1000.0f, fs);
        ASSERT_TRUE (thd.hasReference);
        ASSERT_EQ (thd.products.size(), 9u);
        const double expected = 100.0 * std::sqrt ((0.005 * 0.005 + 0.0025 * 0.0025 + noiseBins * 1.5 * sigma * sigma / n) / (0.25 * 0.25));
        EXPECT_NEAR (thd.totalPercent, expected, tolerance);
        EXPECT_NEAR (thd.products[0].percent, 2.0, 0.1);
        EXPECT_NEAR (thd.products[1].percent, 1.0, 0.1);
        EXPECT_TRUE (THDPanel::readoutText (thd, false).startsWith ("THD = 2."));
    }

    // At the ends of the range, where the noise is measured on one side only.
    for (const double f : { 20.0, 23000.0 })
    {
        EXPECT_TRUE (THDPanel::analyseTHD (noisy (tones ({ { 0.25, f, 0 } }), 0.01, 6), (float) f, fs).hasReference) << f;
        EXPECT_FALSE (THDPanel::analyseTHD (noisy ({}, 0.01, 6), (float) f, fs).hasReference) << f;
    }
}

// Mains hum stands out of the noise around it as a played tone does: only
// the background (the microphone with nothing played) tells them apart. A
// tone that does not stand 20 dB over what its band held there gives no
// figure; one that does, hum or not, reads its harmonics.
TEST (THDAnalysis, AToneCountsOnlyOverItsBackground)
{
    const double fs = 48000.0;
    const int n = 24000;
    // Hum of 0.02 at 50 Hz with its 2nd and 3rd harmonics on a faint floor,
    // running on from the background into the measured block.
    auto car = [&] (int from, juce::int64 seed)
    {
        juce::Random random (seed);
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const double t = (double) (from + i) / fs;
            x[(size_t) i] = (float) (0.02 * std::sin (2.0 * M_PI * 50.0 * t) + 0.008 * std::sin (2.0 * M_PI * 100.0 * t + 0.5)
                                     + 0.006 * std::sin (2.0 * M_PI * 150.0 * t + 1.0) + 1e-4 * (2.0 * random.nextDouble() - 1.0));
        }
        return x;
    };
    auto plus = [] (std::vector<float> x, const std::vector<float>& y) { for (size_t i = 0; i < x.size(); ++i) x[i] += y[i]; return x; };
    const auto background = car (0, 1), quiet = car (n, 2);

    struct Case { const char* what; std::vector<float> block, background; float f1; bool figure; };
    const Case cases[] {
        { "nothing played, 50 Hz", quiet, background, 50.0f, false },
        { "nothing played, 100 Hz", quiet, background, 100.0f, false },
        { "nothing played, 150 Hz", quiet, background, 150.0f, false },
        { "nothing played, 1 kHz", quiet, background, 1000.0f, false },
        { "a 50 Hz tone 10 dB over the hum", plus (quiet, tones ({ { 0.063, 50, 0.3 } })), background, 50.0f, false },
        { "a 50 Hz tone over the hum", plus (quiet, tones ({ { 0.25, 50, 0.3 } })), background, 50.0f, true },
        { "a 1 kHz tone with the hum", plus (quiet, tones ({ { 0.25, 1000, 0.3 } })), background, 1000.0f, true },
        { "a background of another length", plus (quiet, tones ({ { 0.25, 1000, 0.3 } })),
          std::vector<float> (background.begin(), background.begin() + n / 2), 1000.0f, false },
        // Without a background only the noise around the tone decides.
        { "nothing played, 50 Hz, no background", quiet, {}, 50.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto thd = THDPanel::analyseTHD (c.block, c.f1, fs, c.background);
        EXPECT_EQ (thd.hasReference, c.figure);
        EXPECT_EQ (thd.products.empty(), ! c.figure);
        EXPECT_EQ (THDPanel::readoutText (thd, false).startsWith ("THD = -"), ! c.figure);
        EXPECT_EQ (THDPanel::analyseIMD (c.block, c.f1, 60.0f, fs, c.background).hasReference, c.figure);
    }
}

TEST (THDPanelPage, LevelsControlsAndCallback)
{
    AudioEngine engine;
    THDPanel page (engine);

    EXPECT_FLOAT_EQ (THDPanel::levelForId (4), 0.063f);
    EXPECT_FLOAT_EQ (THDPanel::levelForId (0), 0.5f);
    EXPECT_FLOAT_EQ (THDPanel::levelForId (9), 0.063f);
    EXPECT_EQ (page.firstLabel.getText(), juce::String ("1000 Hz"));
    EXPECT_EQ (page.levelBox.getText(), juce::String ("-12 dBFS"));
    EXPECT_EQ (page.startButton.getButtonText(), juce::String (juce::String::fromUTF8 ("시작")));

    // Mode change clears the bars to the prompt; the readout stays.
    page.readoutLabel.setText ("old", juce::dontSendNotification);
    page.modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (page.getBars().getLabel(), juce::String ("IMD"));
    EXPECT_EQ (page.getBars().getPrefix(), juce::String ("IM"));
    EXPECT_EQ (page.readoutLabel.getText(), juce::String ("old"));

    // The callback with synthetic blocks: half a second of silence on the
    // outputs while the background is recorded, then the IMD signal peaks
    // at the level, and half a second of input gives the first result.
    page.levelBox.setSelectedId (4, juce::sendNotificationSync);
    FakeAudioDevice device (48000.0, 512);
    page.audioDeviceAboutToStart (&device);
    std::vector<float> out1 (512), out2 (512), in (512);
    float peak = 0.0f;
    float* outs[] = { out1.data(), out2.data() };
    for (int b = 0; b < 47; ++b)
    {
        const float* ins[] = { in.data() };
        page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
        for (auto v : out1)
            peak = std::max (peak, std::abs (v));
    }
    EXPECT_EQ (peak, 0.0f);
    page.timerCallback();   // takes the background
    for (int b = 0; b < 46; ++b)
    {
        // the input carries the page's own output: a clean loop
        const float* ins[] = { in.data() };
        page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
        for (auto v : out1)
            peak = std::max (peak, std::abs (v));
        in = out1;
        EXPECT_EQ (out1, out2);
    }
    EXPECT_LE (peak, 0.063f);
    EXPECT_GT (peak, 0.06f);
    page.timerCallback();
    EXPECT_TRUE (page.getBars().getProducts().empty()) << "less than half a second captured";
    const float* ins[] = { in.data() };
    page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
    page.timerCallback();
    ASSERT_EQ (page.getBars().getProducts().size(), 4u);
    EXPECT_LT (page.getBars().getTotalPercent(), 0.05f);
    EXPECT_TRUE (page.readoutLabel.getText().startsWith ("IMD(SMPTE) = 0.0"));

    // The outputs disconnected: half a second of the car's noise alone
    // replaces the figure with the message, and the bars go.
    juce::Random random (7);
    for (int b = 0; b < 47; ++b)
    {
        for (auto& v : in)
            v = 0.01f * (2.0f * random.nextFloat() - 1.0f);
        const float* noise[] = { in.data() };
        page.audioDeviceIOCallbackWithContext (noise, 1, outs, 2, 512, {});
    }
    page.timerCallback();
    EXPECT_EQ (page.readoutLabel.getText(), "IMD(SMPTE) = -  |  " + u8 ("신호가 없습니다 — 출력 연결을 확인하세요"));
    EXPECT_TRUE (page.getBars().getProducts().empty());
}

namespace
{
/** A car for the page's own path (callback → ring → timer): the page's
    first output reaches the microphone one block late through a loudspeaker
    y = x + k·x², whose second harmonic of a tone of amplitude A is k·A²/2
    (k = 2·d / A gives a fraction d of it); over mains hum of amplitude L at
    `mains` Hz with its 2nd and 3rd harmonics at L/2 and L/3, and a floor of
    white noise at −70 dBFS. */
struct HummingCar
{
    double mains = 50.0, hum = 0.0, bend = 0.0;
    bool playing = true;
    double phase = 0.0;   // of the hum at the first sample
    long long sample = 0;
    std::mt19937 random { 11 };
    std::normal_distribution<double> floorNoise { 0.0, 3.2e-4 };
    std::vector<float> late = std::vector<float> (512, 0.0f);

    /** Runs the page for `seconds`, with a timer tick after every half
        second of audio (as its 500 ms timer). */
    void run (THDPanel& page, double seconds)
    {
        std::vector<float> in (512), o0 (512), o1 (512);
        const float* ins[] = { in.data() };
        float* outs[] = { o0.data(), o1.data() };
        int sinceTick = 0;
        for (int b = 0; b < (int) std::lround (seconds * 48000.0 / 512); ++b)
        {
            for (int i = 0; i < 512; ++i, ++sample)
            {
                const double w = 2.0 * M_PI * mains * (double) sample / 48000.0 + phase;
                const double x = playing ? late[(size_t) i] : 0.0;
                in[(size_t) i] = (float) (x + bend * x * x + hum * (std::sin (w) + std::sin (2.0 * w + 0.7) / 2.0 + std::sin (3.0 * w + 1.9) / 3.0)
                                          + floorNoise (random));
            }
            page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
            late = o0;
            if ((sinceTick += 512) >= 24000)
            {
                sinceTick -= 24000;
                page.timerCallback();
            }
        }
    }
};
} // namespace

// The car's mains hum at a played tone or at its harmonics is the car's, not
// the loudspeaker's: each is judged against what the page heard before it
// played (its background). A tone 20 dB and more over the hum at its own
// frequency is measured; a clean loudspeaker over hum reads as in a quiet
// car (it read 0.6 … 5.5 % from the hum's harmonics, or no tone at all); a
// real 1 % second harmonic reads 1 % where the hum leaves its frequency
// free, and where the hum's own partial there is half as large as it or
// more (no figure of the two could be told from the hum to ±50 %) it is
// shown under the noise and not counted; a tone never played gives no
// figure. The tone is -6 dBFS (0.5 at the microphone).
TEST (THDAnalysis, ATonesHarmonicsAreJudgedAgainstTheCarsHum)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    THDPanel page (engine);
    page.levelBox.setSelectedId (1, juce::sendNotificationSync);
    const double tone = 0.5;

    struct Reading { bool figure; float total; std::vector<THDProduct> products; juce::String readout; };
    auto measure = [&] (double f, double mains, double hum, double distortion, bool playing, double phase)
    {
        HummingCar car;
        car.mains = mains;
        car.hum = hum;
        car.bend = 2.0 * distortion / tone;
        car.playing = playing;
        car.phase = phase;
        page.firstSlider.setValue (f, juce::sendNotificationSync);
        UiTest::click (page.startButton);
        EXPECT_TRUE (page.isRunning());
        car.run (page, 2.0);   // the background, then three analyses
        Reading r { ! page.readoutLabel.getText().startsWith ("THD = -"), page.getBars().getTotalPercent(),
                    page.getBars().getProducts(), page.readoutLabel.getText() };
        page.stopActivity();
        return r;
    };

    int index = 0;
    for (const double f : { 50.0, 60.0, 100.0 })
        for (const double mains : { 50.0, 60.0 })
        {
            const double phase = 1.3 * ++index;
            const auto quietClean = measure (f, mains, 0.0, 0.0, true, phase);
            for (const double hum : { 0.0, 0.005, 0.02, 0.05 })
            {
                SCOPED_TRACE (juce::String (f) + " Hz tone, " + juce::String (mains) + " Hz hum of " + juce::String (hum));

                const auto clean = measure (f, mains, hum, 0.0, true, phase);
                ASSERT_TRUE (clean.figure) << clean.readout;
                EXPECT_LT (clean.total, 0.1f) << clean.readout;
                EXPECT_NEAR (clean.total, quietClean.total, 0.1f);

                // The hum's partial at the second harmonic, if one falls there.
                double partial = 0.0;
                for (int m = 1; m <= 3; ++m)
                    if (std::abs (m * mains - 2.0 * f) < 0.5)
                        partial = hum / m;

                const auto bent = measure (f, mains, hum, 0.01, true, phase);
                ASSERT_TRUE (bent.figure) << bent.readout;
                ASSERT_FALSE (bent.products.empty());
                const auto& h2 = bent.products.front();
                EXPECT_EQ (h2.order, 2);
                if (partial <= 0.1 * 0.01 * tone)
                {
                    EXPECT_FALSE (h2.underNoise);
                    EXPECT_NEAR (h2.percent, 1.0, 0.15);
                    EXPECT_NEAR (bent.total, 1.0, 0.15) << bent.readout;
                }
                else
                {
                    ASSERT_GE (partial, 0.5 * 0.01 * tone);
                    EXPECT_TRUE (h2.underNoise);
                    EXPECT_EQ (h2.percent, 0.0f);
                    EXPECT_LT (bent.total, 0.1f) << bent.readout;
                    EXPECT_TRUE (bent.readout.contains (u8 ("잡음 이하"))) << bent.readout;
                }

                const auto silent = measure (f, mains, hum, 0.0, false, phase);
                EXPECT_FALSE (silent.figure) << silent.readout;
                EXPECT_TRUE (silent.readout.startsWith ("THD = -")) << silent.readout;
                EXPECT_TRUE (silent.products.empty());
            }
        }
}

// The suite's noisy car (hum 0.02 at 50 Hz with 0.008 and 0.006 at 100 and
// 150 Hz, rumble): a woofer playing 50 Hz at -6 dBFS that reaches the
// microphone 20 dB over the hum at 50 Hz is measured (it was refused as "no
// signal") and, being clean, reads none of the hum's harmonics; with the
// woofer silent the page gives no figure.
TEST (THDAnalysis, AWooferOverTheNoisyCarsHum)
{
    using LoopTest::Biquad;
    for (const bool playing : { true, false })
    {
        SCOPED_TRACE (playing ? "woofer playing" : "woofer silent");
        AudioEngine engine;
        ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
        THDPanel page (engine);
        page.levelBox.setSelectedId (1, juce::sendNotificationSync);
        page.firstSlider.setValue (50.0, juce::sendNotificationSync);

        FakeCar::NoisyCar car;
        car.units[0] = { Biquad::highPass (48000.0, 35.0), Biquad::lowPass (48000.0, 120.0) };
        double gainDb = 0.0;
        for (const auto& b : car.units[0])
            gainDb += b.magnitudeDb (50.0, 48000.0);
        car.gains[0] = playing ? (float) (10.0 * 0.02 / (0.5 * std::pow (10.0, gainDb / 20.0))) : 0.0f;

        UiTest::click (page.startButton);
        ASSERT_TRUE (page.isRunning());
        car.run (page, 2.0, [&] { page.timerCallback(); }, 0.5);
        const auto readout = page.readoutLabel.getText();
        page.stopActivity();

        EXPECT_EQ (readout.startsWith ("THD = -"), ! playing) << readout;
        if (playing)
            EXPECT_LT (page.getBars().getTotalPercent(), 0.1f) << readout;
    }
}

// While the page measures, the place of the bars says so (it kept asking to
// press start); with no tone heard it says that; stopped, it asks for a start.
TEST (THDPanelPage, BarsSayWhatThePageIsDoing)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    THDPanel page (engine);
    page.levelBox.setSelectedId (1, juce::sendNotificationSync);
    page.firstSlider.setValue (50.0, juce::sendNotificationSync);
    auto& bars = page.getBars();
    EXPECT_EQ (bars.promptText(), u8 ("시작을 누르면 측정합니다: 고조파"));

    UiTest::click (page.startButton);
    ASSERT_TRUE (page.isRunning());
    EXPECT_TRUE (bars.getProducts().empty());
    EXPECT_EQ (bars.promptText(), u8 ("측정 중입니다: 고조파"));

    HummingCar car;
    car.hum = 0.02;
    car.playing = false;
    car.run (page, 1.5);
    EXPECT_TRUE (bars.getProducts().empty());
    EXPECT_EQ (bars.promptText(), u8 ("신호가 없습니다 — 출력 연결을 확인하세요"));

    car.playing = true;
    car.run (page, 1.0);
    EXPECT_FALSE (bars.getProducts().empty());

    page.modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (bars.promptText(), u8 ("측정 중입니다: 상호변조 성분"));

    page.stopActivity();
    EXPECT_EQ (bars.promptText(), u8 ("시작을 누르면 측정합니다: 상호변조 성분"));
}
