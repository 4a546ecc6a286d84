/*
 * These tests work the page through its own controls and read the result back with getTarget as
 * two parallel vectors, frequency and dB. Values between grid points are asked of the static shape
 * functions instead, since the grid can only answer at its own 301 frequencies. A new page is
 * built for each test, so a test relies on no earlier choice, tilt or user point.
 */
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/prepare/TargetPanel.h"
#include "widgets/EQ31Display.h"
#include "widgets/SpectrumDisplay.h"

#include <cmath>

namespace
{
// Value of the current curve at the grid point nearest to f.
float at (const TargetPanel& page, float hz)
{
    std::vector<float> f, d;
    page.getTarget (f, d);
    size_t best = 0;
    // Distance is compared as a frequency ratio, so hz must be above zero. A tie keeps the lower
    // point, and an empty grid would make the final read invalid.
    for (size_t i = 0; i < f.size(); ++i)
        if (std::abs (std::log (f[i] / hz)) < std::abs (std::log (f[best] / hz)))
            best = i;
    return d[best];
}

struct TargetPanelTest : ::testing::Test
{
    // The page holds on to the engine, so the engine is declared first: it is built before the
    // page and destroyed after it.
    AudioEngine engine;
    TargetPanel page { engine };

    // Synchronous notification runs the listeners before the call returns, so the curve can be
    // read on the next line without a message loop.
    void choose (int id) { page.curveChoice.setSelectedId (id, juce::sendNotificationSync); }
    void tilt (double v) { page.tiltSlider.setValue (v, juce::sendNotificationSync); }
};
} // namespace

TEST_F (TargetPanelTest, FreshPageServesCurveOneOn301Points)
{
    std::vector<float> f, d;
    page.getTarget (f, d);
    ASSERT_EQ (f.size(), 301u);
    ASSERT_EQ (d.size(), 301u);
    EXPECT_FLOAT_EQ (f.front(), 20.0f);
    EXPECT_NEAR (f.back(), 20000.0f, 0.01f);
    // 300 steps span three decades, 100 per decade: point 100 is 20 · 10 = 200 Hz.
    EXPECT_NEAR (f[100], 200.0f, 0.01f);

    EXPECT_NEAR (d.front(), 3.431f, 0.001f);            // 2 + 3·log10(3)
    EXPECT_NEAR (TargetPanel::curveShape (1, 5000.0f), -1.125f, 1.0e-5f);   // 5 kHz lies between grid points
    EXPECT_NEAR (d.back(), -9.0f, 0.001f);
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i] >= 200.0f && f[i] < 2000.0f)
        {
            EXPECT_EQ (d[i], 0.0f) << f[i];
        }

    // The preview shows the same curve.
    EXPECT_EQ (page.preview->targetDb, d);
    // A vector that already is the member is left alone.
    page.getTarget (page.frequencies, page.curve);
    // d was copied out before the aliased call, so emptied or rewritten members would show as a
    // difference.
    EXPECT_EQ (page.curve, d);
}

TEST_F (TargetPanelTest, CurveValuesAndTilt)
{
    struct Case { int id; float hz; float dB; };
    const Case cases[] = {
        { 4, 20.0f, 13.397f },    // 3.431 + 3·log2(10)
        { 2, 20000.0f, -12.0f },
        { 5, 20000.0f, -10.0f },
        { 10, 20000.0f, 5.644f },
        { 8, 20000.0f, -6.644f },
        { 7, 2000.0f, 0.0f },
        { 3, 123.0f, 0.0f },
    };
    for (auto& c : cases)
    {
        choose (c.id);
        EXPECT_NEAR (at (page, c.hz), c.dB, 0.002f) << "id " << c.id << " at " << c.hz;
    }

    EXPECT_NEAR (TargetPanel::curveShape (9, 1000.0f), -1.0f, 1.0e-5f);

    // Id 6 peaks at +7 dB at 3 kHz; id 4 equals id 1 from 200 Hz on.
    choose (6);
    std::vector<float> f, d6;
    page.getTarget (f, d6);
    const auto peak = std::max_element (d6.begin(), d6.end());
    EXPECT_NEAR (*peak, 7.0f, 0.05f);
    // Neighbouring points lie 2.33 % apart, so a peak between two of them stays within 2.5 %.
    EXPECT_NEAR (f[(size_t) (peak - d6.begin())], 3000.0f, 3000.0f * 0.025f);
    for (float hz : { 250.0f, 1000.0f, 12000.0f })
        EXPECT_FLOAT_EQ (TargetPanel::curveShape (4, hz), TargetPanel::curveShape (1, hz));

    // Tilt +1 dB/oct adds −5.644, 0, +4.322 for every curve, user curve included.
    for (int id : { 1, 3, 4, 6, 11 })
    {
        choose (id);
        // The previous pass left the tilt at 1.0, so it goes back to zero before the reference
        // values are read.
        tilt (0.0);
        const float a = at (page, 20.0f), b = at (page, 1000.0f), c = at (page, 20000.0f);
        tilt (1.0);
        EXPECT_NEAR (at (page, 20.0f) - a, -5.644f, 0.002f) << id;
        // Point 170 is about 1002.4 Hz, where the tilt already adds 0.0034 dB, more than the
        // tolerance; hence the grid's own frequency.
        EXPECT_NEAR (at (page, 1000.0f) - b, std::log2 (page.frequencies[170] / 1000.0f), 1.0e-4f) << id;
        EXPECT_NEAR (at (page, 20000.0f) - c, 4.322f, 0.002f) << id;
    }
    EXPECT_EQ (page.tiltLabel.getText(), juce::String::fromUTF8 ("기울기: 1.0 dB/oct"));
}

TEST_F (TargetPanelTest, UserCurveIsATriangleInLogFrequencyAndResetKeepsChoice)
{
    page.setSize (1296, 682);
    choose (11);
    EXPECT_TRUE (page.userEditor->isVisible());
    EXPECT_TRUE (page.resetButton.isVisible());

    std::vector<float> f, d;
    page.getTarget (f, d);
    for (float v : d)
        EXPECT_EQ (v, 0.0f);

    page.userEditor->setBandGain (17, 6.0f);   // 1000 Hz
    page.getTarget (f, d);
    for (size_t i = 0; i < f.size(); ++i)
    {
        // Independent reference: 6 · (1 − |log(f/1000)| / log(1000/800)) inside 800 … 1250 Hz.
        const double lower = std::log (1000.0 / 800.0), upper = std::log (1250.0 / 1000.0);
        const double x = std::log (f[i] / 1000.0);
        // Halfway up in log frequency, at 1118 Hz, this gives 6 · (1 − 0.5) = 3 dB; the clamp
        // holds zero beyond the neighbouring bands.
        const double expected = x < 0 ? std::max (0.0, 6.0 * (1.0 + x / lower)) : std::max (0.0, 6.0 * (1.0 - x / upper));
        EXPECT_NEAR (d[i], expected, 1.0e-3) << f[i];
    }
    EXPECT_FLOAT_EQ (TargetPanel::userShape (page.userEditor->freqs, page.userEditor->gains, 1000.0f), 6.0f);

    // Another curve and back: the user points stay.
    choose (1);
    EXPECT_FALSE (page.userEditor->isVisible());
    choose (11);
    // The nearest point, 1002.4 Hz, is just past the tip and holds about 5.94 dB, not 6.
    EXPECT_GT (at (page, 1000.0f), 5.9f);

    page.resetButton.onClick();
    page.getTarget (f, d);
    EXPECT_EQ (d, std::vector<float> (301, 0.0f));
    EXPECT_EQ (page.curveChoice.getSelectedId(), 11);
}

TEST_F (TargetPanelTest, ApplyHandsTheCurveOverAndConfirms)
{
    std::vector<float> gotF, gotD;
    // The lambda writes to locals of this test while the page outlives them, so nothing may apply
    // after the body ends.
    page.onApply = [&] (const std::vector<float>& f, const std::vector<float>& d) { gotF = f; gotD = d; };
    choose (9);
    page.applyButton.onClick();
    EXPECT_EQ (gotF.size(), 301u);
    EXPECT_EQ (gotD, page.curve);
    EXPECT_EQ (page.statusLabel.getText(), juce::String::fromUTF8 ("RTA와 EQ에 목표 곡선을 적용했습니다"));

    // Without a callback the confirmation still shows.
    TargetPanel other (engine);
    // Calling an empty std::function throws, so this passes only if the page checks onApply first.
    other.applyButton.onClick();
    EXPECT_EQ (other.statusLabel.getText(), juce::String::fromUTF8 ("RTA와 EQ에 목표 곡선을 적용했습니다"));
}
