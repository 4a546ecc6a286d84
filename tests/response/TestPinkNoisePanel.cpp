// The pink-noise page without a device: volume taper, averaging over the
// last ticks, snapshots on the four free chart slots, the stop text, the
// generator's level on every output, and a PNG with six snapshots.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/response/PinkNoisePanel.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/Fonts.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

std::vector<float> flat (float dB) { return std::vector<float> (8193, dB); }

struct PinkTest : ::testing::Test
{
    PinkTest() { page = std::make_unique<PinkNoisePanel> (engine); page->setBounds (0, 0, 1296, 682); }
    ~PinkTest() override { page.reset(); }

    AudioEngine engine;
    std::unique_ptr<PinkNoisePanel> page;
};
}

TEST_F (PinkTest, VolumeTaper)
{
    EXPECT_EQ (page->volumeSlider.getValue(), 32.0);
    EXPECT_NEAR (page->gain.load(), 0.1024f, 1e-6f);
    page->volumeSlider.setValue (5.0, juce::sendNotificationSync);
    EXPECT_NEAR (page->gain.load(), 0.0025f, 1e-7f);
    page->volumeSlider.setValue (100.0, juce::sendNotificationSync);
    EXPECT_EQ (page->gain.load(), 1.0f);
}

TEST_F (PinkTest, AveragesExactlyTheLastTicks)
{
    page->averagingBox.setSelectedId (4, juce::dontSendNotification);   // 평균 x10
    page->processSpectrum (flat (-40.0f));
    EXPECT_EQ (page->average, flat (-40.0f));

    for (int k = 2; k <= 12; ++k)
        page->processSpectrum (flat ((float) -k));
    // Ticks 3 … 12 carry −3 … −12: mean −7.5.
    EXPECT_NEAR (page->average[100], -7.5f, 1e-5f);
    EXPECT_EQ (page->frames.size(), 10u);
    EXPECT_EQ (page->frameCount, 12);

    page->averagingBox.setSelectedId (2, juce::dontSendNotification);   // 평균 x3
    page->processSpectrum (flat (-13.0f));
    EXPECT_EQ (page->frames.size(), 3u);
    EXPECT_NEAR (page->average[100], -12.0f, 1e-5f);

    page->averagingBox.setSelectedId (1, juce::dontSendNotification);   // 즉시
    page->processSpectrum (flat (-20.0f));
    EXPECT_TRUE (page->frames.empty());
    EXPECT_EQ (page->average, flat (-20.0f));
    EXPECT_EQ (page->statusLabel.getText(), u ("측정 중... (14 프레임)"));
}

TEST_F (PinkTest, SnapshotsUseFourSlotsAndAllAreKept)
{
    UiTest::click (page->snapshotButton);   // nothing measured yet
    EXPECT_TRUE (page->snapshots.empty());

    for (int n = 1; n <= 6; ++n)
    {
        page->processSpectrum (flat ((float) (-10 * n)));
        page->takeSnapshot();
        const int slot = PinkNoisePanel::snapshotSlot (n);
        EXPECT_GE (slot, 2);
        EXPECT_LE (slot, 5);
        EXPECT_EQ (page->chart->traces[(size_t) slot].label, (u ("스냅 ") + juce::String (n)).toStdString());
        EXPECT_EQ (page->statusLabel.getText(), u ("스냅샷 ") + juce::String (n) + u (" 저장됨"));
    }
    EXPECT_EQ (page->snapshots.size(), 6u);
    EXPECT_EQ (PinkNoisePanel::snapshotSlot (5), 2);   // the fifth goes back to the first slot
    EXPECT_EQ (page->chart->traces[2].label, u ("스냅 5").toStdString());
    EXPECT_EQ (page->chart->traces[3].label, u ("스냅 6").toStdString());
}

TEST_F (PinkTest, StopShowsFrameCount)
{
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));   // a page starts only on a device
    page->start();
    EXPECT_EQ (page->startButton.getButtonText(), u ("중지"));
    for (int i = 0; i < 120; ++i)
        page->processSpectrum (flat (-30.0f));
    page->stopActivity();
    EXPECT_EQ (page->statusLabel.getText(), u ("정지  (120 프레임)"));
    EXPECT_EQ (page->startButton.getButtonText(), u ("시작"));
    // The engine's own output is never switched.
    EXPECT_FALSE (engine.outputEnabled.load());
}

TEST_F (PinkTest, CallbackWritesSameNoiseToEveryOutput)
{
    juce::AudioIODeviceCallbackContext ctx {};
    const int n = 48000;
    std::vector<float> a (n), b (n);
    float* outs[] = { nullptr, a.data(), b.data() };
    page->volumeSlider.setValue (100.0, juce::sendNotificationSync);
    page->audioDeviceIOCallbackWithContext (nullptr, 0, outs, 3, n, ctx);
    EXPECT_EQ (a, b);
    // Gain 1: the pink filter alone (0.11 × the Kellet sum), 10 dB above the
    // level pages' source (numpy: −34.24 dBFS at their 0.1). Read over 8 s:
    // one second of randomly seeded pink noise strays some 0.3 dB.
    double sum = 0.0;
    for (int block = 0; block < 8; ++block)
    {
        if (block > 0)
            page->audioDeviceIOCallbackWithContext (nullptr, 0, outs, 3, n, ctx);
        for (float x : a)
            sum += (double) x * x;
    }
    EXPECT_NEAR (10.0 * std::log10 (sum / (8.0 * n)), -14.24, 0.8);
}

TEST_F (PinkTest, RendersSixSnapshots)
{
    // Pink spectra 3 dB apart (-20 - 3n dB at 1 kHz), one snapshot each; then
    // a live spectrum below them all, so that live and average hide none.
    auto pink = [] (float dbAt1k) {
        auto s = flat (0.0f);
        for (size_t k = 1; k < s.size(); ++k)
            s[k] = dbAt1k - 10.0f * std::log10 ((float) k * 24000.0f / 8192.0f / 1000.0f);
        return s;
    };
    for (int n = 1; n <= 6; ++n)
    {
        page->processSpectrum (pink (-20.0f - 3.0f * (float) n));
        page->takeSnapshot();
    }
    page->processSpectrum (pink (-60.0f));
    Fonts::installDefault();
    VYRLookAndFeel lnf;
    page->setLookAndFeel (&lnf);
    page->resized();
    auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "pages", "pinknoise.png"));

    // Every snapshot slot, the live and the average curve across the plot; a
    // slot shows its latest snapshot at that snapshot's level (the fifth and
    // sixth replaced the first two).
    auto& chart = *page->chart;
    const auto plot = ChartTest::areaIn (*page, chart, chart.getPlotArea());
    const int x1k = ChartTest::areaIn (*page, chart).getX() + (int) chart.frequencyToX (1000.0f);
    for (int slot = 0; slot < SpectrumDisplay::numTraces; ++slot)
    {
        const auto colour = juce::Colour (chart.traces[(size_t) slot].colour);
        EXPECT_TRUE (ChartTest::curveAcross (image, colour, plot, 0.9f)) << "slot " << slot;
        if (slot < 2)
            continue;
        const int n = slot <= 3 ? slot + 3 : slot - 1;   // snapshots 5, 6, 3, 4
        ASSERT_EQ (chart.traces[(size_t) slot].label, (u ("스냅 ") + juce::String (n)).toStdString());
        const auto at1k = ChartTest::boundsOf (image, colour, plot.withX (x1k).withWidth (1));
        const float y = (float) ChartTest::areaIn (*page, chart).getY() + chart.dbToY (-20.0f - 3.0f * (float) n);
        EXPECT_NEAR ((float) at1k.getCentreY(), y, 3.0f) << "snapshot " << n;
    }
    page->setLookAndFeel (nullptr);
}
