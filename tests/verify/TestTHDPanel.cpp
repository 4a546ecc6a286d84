#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/verify/THDPanel.h"
#include "tests/support/FakeAudioDevice.h"
#include "widgets/VYRLookAndFeel.h"

#include <array>
#include <cmath>

namespace
{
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

TEST (THDAnalysis, SilenceHasNoReferenceAndReadsAsDashes)
{
    const std::vector<float> silence (24000, 0.0f);
    const auto thd = THDPanel::analyseTHD (silence, 1000.0f, 48000.0);
    EXPECT_FALSE (thd.hasReference);
    EXPECT_TRUE (thd.products.empty());
    EXPECT_EQ (THDPanel::readoutText (thd, false), juce::String ("THD = -%  |  - dB"));
    EXPECT_EQ (THDPanel::readoutText (THDPanel::analyseIMD (silence, 1000.0f, 60.0f, 48000.0), true),
               juce::String ("IMD(SMPTE) = -%  |  - dB"));

    THDResult r;
    r.hasReference = true;
    r.totalPercent = 1.0f;
    EXPECT_EQ (THDPanel::readoutText (r, false), juce::String ("THD = 1.000%  |  -40.0 dB"));
    EXPECT_TRUE (THDPanel::analyseTHD ({}, 1000.0f, 48000.0).products.empty());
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

    // The callback with synthetic blocks: the IMD signal peaks at the level,
    // and half a second of input gives the first result.
    page.levelBox.setSelectedId (4, juce::sendNotificationSync);
    FakeAudioDevice device (48000.0, 512);
    page.audioDeviceAboutToStart (&device);
    std::vector<float> out1 (512), out2 (512), in (512);
    float peak = 0.0f;
    float* outs[] = { out1.data(), out2.data() };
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
}
