/*
 * Checks the waterfall calculation, its display and the page around them with synthetic impulse
 * responses. The static calculation is tested for window size, slice count and normalisation, then
 * the colour and tick helpers. The page test pushes an impulse with its magnitude and phase
 * through setImpulse and reads the outcome back from labels, slices and the phase strip; its steps
 * form one sequence, each relying on the phase choice and data left by the earlier ones. The last
 * test drives the display alone into its zoom limits.
 */
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/verify/WaterfallPanel.h"
#include "widgets/PhaseCoherenceStrip.h"

#include <cmath>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// A decaying two-tone response with a small reflection.
std::vector<float> roomResponse (int n)
{
    std::vector<float> h ((size_t) n, 0.0f);
    // At 48 kHz the 2400-sample time constant is 50 ms, so the level falls 60 dB in about 345 ms.
    // The tones, 0.05 and 0.7 radians per sample, lie near 382 Hz and 5.35 kHz.
    for (int i = 0; i < n; ++i)
        h[(size_t) i] = (float) (std::exp (-i / 2400.0) * (std::sin (i * 0.05) + 0.3 * std::sin (i * 0.7)));
    return h;
}
} // namespace

TEST (Waterfall, WindowLengthAndLowestFrequencyPerStep)
{
    struct Case { float step; int n; float lowest; };
    const auto ir = roomResponse (96000);
    // The lowest frequency is two bins of the window: 2 * 48000 / 1024 = 93.75 Hz. At 8192 points
    // that would be 11.7 Hz, so the 20 Hz limit applies instead.
    for (const auto c : { Case { 5, 1024, 93.75f }, Case { 10, 2048, 46.875f }, Case { 20, 4096, 23.4375f }, Case { 50, 8192, 20.0f } })
    {
        const auto w = WaterfallPanel::computeWaterfallData (ir, 48000.0, c.step, 500.0f);
        EXPECT_EQ (w.windowLength, c.n) << c.step;
        EXPECT_FLOAT_EQ (w.lowestHz, c.lowest) << c.step;
        ASSERT_EQ (w.frequencies.size(), 61u);
        EXPECT_FLOAT_EQ (w.frequencies.front(), c.lowest);
        EXPECT_NEAR (w.frequencies.back(), 20000.0f, 0.05f);
        EXPECT_EQ (w.slices.size(), (size_t) (500.0f / c.step));
    }

    // The loudest cell is 0 dB; a short response gives fewer slices with
    // shorter windows, still normalised with the rest.
    const auto shortOne = WaterfallPanel::computeWaterfallData (roomResponse (2000), 48000.0, 10.0f, 500.0f);
    // 2000 samples last 41.7 ms, so only the slices starting at 0, 10, 20, 30 and 40 ms have data,
    // not the 50 that 500 ms would give.
    EXPECT_EQ (shortOne.slices.size(), 5u);
    float largest = -1e9f;
    for (const auto& row : shortOne.slices)
        for (auto v : row)
            largest = std::max (largest, v);
    EXPECT_FLOAT_EQ (largest, 0.0f);
    EXPECT_TRUE (WaterfallPanel::computeWaterfallData ({}, 48000.0, 10.0f, 500.0f).slices.empty());
    // The frequencies merely serve as a non-empty input here: the zero sample rate alone has to
    // give the empty result.
    EXPECT_TRUE (WaterfallPanel::computeWaterfallData (shortOne.frequencies, 0.0, 10.0f, 500.0f).slices.empty());
}

TEST (Waterfall, LevelColoursAndTimeTicks)
{
    struct Case { float db; int r, g, b; };
    // Levels below -60 dB keep the -60 dB colour, and so does NaN, which no ordinary range
    // comparison would catch.
    for (const auto c : { Case { 0, 69, 243, 127 }, Case { -30, 107, 142, 143 }, Case { -60, 68, 1, 83 }, Case { -90, 68, 1, 83 },
                          Case { NAN, 68, 1, 83 } })
    {
        const auto colour = WaterfallDisplay::levelColour (c.db);
        EXPECT_EQ ((int) colour.getRed(), c.r) << c.db;
        EXPECT_EQ ((int) colour.getGreen(), c.g) << c.db;
        EXPECT_EQ ((int) colour.getBlue(), c.b) << c.db;
    }
    EXPECT_FLOAT_EQ (WaterfallDisplay::timeTick (500.0f), 50.0f);
    EXPECT_FLOAT_EQ (WaterfallDisplay::timeTick (200.0f), 20.0f);
    EXPECT_FLOAT_EQ (WaterfallDisplay::timeTick (10.0f), 1.0f);
    EXPECT_FLOAT_EQ (WaterfallDisplay::timeTick (4.0f), 0.5f);
}

TEST (Waterfall, PageInfoDelayLabelAndEmptyCases)
{
    AudioEngine engine;
    WaterfallPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    EXPECT_EQ (page.infoLabel.getText(), u ("타임 얼라인먼트 측정 결과 불러오기"));
    page.refreshButton.onClick();
    EXPECT_EQ (page.infoLabel.getText(), u ("임펄스 데이터가 없습니다. 타임 얼라인먼트를 먼저 측정하세요."));

    // A minimum-phase response delayed by 1 ms: magnitude and phase of 8193 bins.
    const int bins = 8193, n = 2 * (bins - 1);
    std::vector<float> mag ((size_t) bins), phase ((size_t) bins);
    for (int k = 0; k < bins; ++k)
    {
        // w runs from 0 to pi over the bins, so the factor with -w * 48 is a pure delay of 48
        // samples, 1 ms at 48 kHz. The delay label is expected to find it.
        const double w = M_PI * k / (bins - 1);
        const std::complex<double> z = std::polar (1.0, -w);
        const auto h = 1.0 / (1.0 - 0.5 * z) * std::polar (1.0, -w * 48.0);
        mag[(size_t) k] = (float) (20.0 * std::log10 (std::abs (h)));
        phase[(size_t) k] = (float) (std::arg (h) * 180.0 / M_PI);
    }
    juce::ignoreUnused (n);
    page.setImpulse (roomResponse (30000), 48000.0, mag, phase);
    EXPECT_EQ (page.infoLabel.getText(), u ("50개 구간  |  10 ms/구간  |  2048점 창 (46.875 Hz 최소)"));
    EXPECT_EQ (page.getWaterfall().getSlices().size(), 50u);
    EXPECT_TRUE (page.delayLabel.getText().isEmpty());

    // The synchronous notification runs the page's change handler before the call returns, so the
    // label can be read at once.
    page.phaseBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (page.delayLabel.getText().startsWith (u ("지연 보정 +1.0"))) << page.delayLabel.getText();
    EXPECT_TRUE (page.delayLabel.getText().endsWith (" ms"));
    page.phaseBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (page.delayLabel.getText().isEmpty());

    // Magnitude and phase of different lengths: measured phase, no stale delay.
    page.phaseBox.setSelectedId (2, juce::sendNotificationSync);
    // The delay has to be showing first; otherwise the empty label after the mismatched data would
    // prove nothing.
    EXPECT_FALSE (page.delayLabel.getText().isEmpty());
    page.setImpulse (roomResponse (30000), 48000.0, std::vector<float> (mag.begin(), mag.end() - 1), phase);
    EXPECT_TRUE (page.delayLabel.getText().isEmpty());
    EXPECT_EQ (page.getPhaseStrip().phaseDeg, phase);

    // An all-zero response: the prompt, not a field in the 0 dB colour.
    page.setImpulse (std::vector<float> (30000, 0.0f), 48000.0, mag, phase);
    // The 50 slices of the earlier impulse must be gone as well, not just left undrawn over.
    EXPECT_TRUE (page.getWaterfall().getSlices().empty());
}

TEST (Waterfall, ViewLimits)
{
    WaterfallDisplay d;
    d.setSize (800, 300);
    d.setData (std::vector<std::vector<float>> (50, std::vector<float> (61, -10.0f)), std::vector<float> (61, 100.0f), 10.0f);
    EXPECT_FLOAT_EQ (d.dataSpanMs, 500.0f);
    // Factors above 1 widen the view. Forty steps would widen it about 7500 times, so only the
    // limits keep it within -125 to 750 ms around the 500 ms of data.
    for (int i = 0; i < 40; ++i)
        d.zoomY (1.25f);
    EXPECT_GE (d.tmin, -125.0f);
    EXPECT_LE (d.tmax, 750.0f);
    for (int i = 0; i < 60; ++i)
        d.zoomY (0.8f);
    // The span may not shrink below 1 ms; the small allowance is for float rounding.
    EXPECT_GE (d.tmax, d.tmin + 1.0f - 1e-4f);
    for (int i = 0; i < 60; ++i)
        d.zoomX (0.8f);
    // The frequency limit is a ratio, not a width: the top stays at least 5 % above the bottom.
    EXPECT_GE (d.fmax, d.fmin * 1.05f * 0.9999f);
    for (int i = 0; i < 60; ++i)
        d.zoomX (1.25f);
    EXPECT_GE (d.fmin, 10.0f);
    EXPECT_LE (d.fmax, 24000.0f);
}
