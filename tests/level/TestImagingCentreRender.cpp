// Renders the imaging page (each colour mode, a band selected, the hover
// readout) and the channel-centre view with results into PNG files under
// VYR_TEST_OUTPUT_DIR/level, to be looked at.
#include <gtest/gtest.h>

#include "tests/support/ChartTestHelpers.h"

#include "core/AudioEngine.h"
#include "pages/level/ChannelCenterPanel.h"
#include "pages/level/ImagingPanel.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
void writePng (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (ChartTest::writePng (image, "level", name));
}

struct LevelRender : ::testing::Test
{
    LevelRender() { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    ~LevelRender() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    VYRLookAndFeel lnf;
    AudioEngine engine;
};
} // namespace

TEST_F (LevelRender, ImagingInEachColourMode)
{
    ImagingPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    const auto area = ImagingPanel::computeLayout (1296, 682).chart;
    const auto plot = area.withTrimmedBottom (20);
    const int zeroY = plot.getY() + plot.getHeight() / 2;
    const auto prompt = juce::Colour (0xff6f8094);
    {
        // Before a measurement only the prompt, centred in the plot's upper half
        // (right of the level labels), and no curve.
        const auto image = page.createComponentSnapshot (page.getLocalBounds());
        writePng (image, "imaging-empty.png");
        const auto text = ChartTest::boundsOf (image, prompt, plot.withTrimmedLeft (40).withTrimmedBottom (plot.getHeight() / 2), 20);
        ASSERT_FALSE (text.isEmpty());
        EXPECT_NEAR (text.getCentreX(), plot.getCentreX(), 6);
        EXPECT_GT (text.getWidth(), 200);
        for (juce::uint32 c : { 0xff1592c8u, 0xff4fd1ffu, 0xffffb547u })
            EXPECT_TRUE (ChartTest::boundsOf (image, juce::Colour (c), plot, 8).isEmpty()) << std::hex << c;
    }

    const auto& grid = page.getGrid();
    ImagingPanel::SideResult left, right;
    left.valid = right.valid = true;
    left.arrivalMs = 3.1f;
    right.arrivalMs = 3.5f;
    for (float f : grid)
    {
        left.smoothedDb.push_back (-20.0f + 3.0f * std::exp (-std::pow (std::log2 (f / 1500.0f), 2.0f) * 4.0f) + std::sin (f * 0.002f));
        right.smoothedDb.push_back (-20.5f - 4.0f * std::exp (-std::pow (std::log2 (f / 250.0f), 2.0f) * 6.0f)
                                    + 4.0f * std::exp (-std::pow (std::log2 (f / 5000.0f), 2.0f) * 4.0f));
    }
    page.setResultsForTest (left, right);
    page.findRegions();
    page.updatePreviewControls();
    ASSERT_FALSE (page.getRegions().empty());
    // Left minus right: +4.5 dB around 250 Hz, +3.5 dB around 1.5 kHz, about
    // -3 dB around 5 kHz (right louder), with a ripple of ±1 dB.
    const auto blue = juce::Colour (0xff4fd1ff), amber = juce::Colour (0xffffb547), green = juce::Colour (0xff3ddc97),
               orange = juce::Colour (0xffff9f43), red = juce::Colour (0xffff5d6c);
    const int x250 = plot.getX() + (int) ((float) plot.getWidth() * std::log10 (250.0f / 20.0f) / 3.0f);
    for (int mode : { 1, 2, 3 })
    {
        page.colourBox.setSelectedId (mode, juce::sendNotificationSync);
        const auto image = page.createComponentSnapshot (page.getLocalBounds());
        writePng (image, "imaging-colour" + juce::String (mode) + ".png");
        const auto above = plot.withBottom (zeroY - 3), below = plot.withTop (zeroY + 4);
        if (mode == 1)
        {
            // One curve in the accent colour from 20 Hz to 20 kHz.
            EXPECT_TRUE (ChartTest::curveAcross (image, juce::Colour (0xff1592c8), plot, 0.95f, 8));
        }
        else if (mode == 2)
        {
            // Left louder in blue above the zero line, right louder in amber
            // below it; a segment that crosses zero takes the colour of its
            // larger end, so a colour may pass the line by a fraction of a dB.
            const auto farBelow = plot.withTop (zeroY + 8), farAbove = plot.withBottom (zeroY - 8);
            EXPECT_FALSE (ChartTest::boundsOf (image, blue, above, 8).isEmpty());
            EXPECT_TRUE (ChartTest::boundsOf (image, blue, farBelow, 8).isEmpty());
            const int x5k = plot.getX() + (int) ((float) plot.getWidth() * std::log10 (5000.0f / 20.0f) / 3.0f);
            EXPECT_FALSE (ChartTest::boundsOf (image, amber, below.withX (x5k - 20).withWidth (40), 8).isEmpty());
            EXPECT_TRUE (ChartTest::boundsOf (image, amber, farAbove, 8).isEmpty());
        }
        else
        {
            // Green within 1 dB, orange within 3 dB, red beyond: red at 250 Hz.
            for (auto c : { green, orange, red })
                EXPECT_FALSE (ChartTest::boundsOf (image, c, plot, 8).isEmpty()) << c.toDisplayString (true);
            EXPECT_FALSE (ChartTest::boundsOf (image, red, above.withX (x250 - 2).withWidth (5), 8).isEmpty());
            EXPECT_TRUE (ChartTest::boundsOf (image, blue, plot, 8).isEmpty());
        }
    }
    const auto chart = area;
    page.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), chart.getCentre().toFloat(), {}, 1.0f,
                                      0, 0, 0, 0, &page, &page, juce::Time(), chart.getCentre().toFloat(), juce::Time(), 1, false));
    const auto hover = page.createComponentSnapshot (page.getLocalBounds());
    writePng (hover, "imaging-hover.png");

    // The readout beside the point nearest the pointer (its box 10 px right of
    // it, the text 8 px into the box): the frequency in white, the difference
    // in blue (left louder) under it.
    const auto frequency = ChartTest::boundsOf (hover, juce::Colour (0xffecf1f6), plot, 30);
    ASSERT_FALSE (frequency.isEmpty());
    EXPECT_NEAR (frequency.getX(), chart.getCentreX() + 18, 8) << frequency.toString();
    EXPECT_LT (frequency.getBottom(), chart.getCentreY()) << frequency.toString();
    EXPECT_FALSE (ChartTest::boundsOf (hover, blue, frequency.translated (0, 16).withWidth (100), 8).isEmpty());
}

TEST_F (LevelRender, ChannelCentreWithResults)
{
    ChannelCenterPanel page (engine);
    page.setBounds (0, 0, 1100, 1044);
    page.rowResults[0] = { 0.4f, 0.05f, true };
    page.rowResults[1] = { -1.5f, 0.2f, true };
    page.rowResults[2] = { 2.0f, -0.1f, true };
    page.rowStatus[3] = juce::String::fromUTF8 ("측정 실패 -- 다시 시도하세요");
    page.blendResult = { -3.1f, 0.0f, true };
    auto& holder = page.getHolder();
    const auto image = holder.createComponentSnapshot (holder.getLocalBounds());
    writePng (image, "channelcenter.png");

    // Each measured row's marker in its position's colour where its position
    // puts it on the track; the row with a failure shows no marker.
    const int trackWidth = holder.getWidth() - 364;
    const int rowTops[] = { 332, 400, 468, 536 };
    for (int k = 0; k < 4; ++k)
    {
        const auto track = juce::Rectangle<int> (232, rowTops[k] + 27 - 7, trackWidth, 28);
        if (! page.rowResults[(size_t) k].valid)
        {
            for (float p : { 0.0f, 0.3f, 0.9f })
                EXPECT_TRUE (ChartTest::boundsOf (image, ChannelCenterPanel::positionColour (p), track, 8).isEmpty()) << k;
            continue;
        }
        const float p = ChannelCenterPanel::positionOf (page.rowResults[(size_t) k]);
        const auto marker = ChartTest::boundsOf (image, ChannelCenterPanel::positionColour (p), track, 8);
        ASSERT_FALSE (marker.isEmpty()) << "row " << k;
        EXPECT_NEAR (marker.getCentreX(), 232.0f + (p / 2.0f + 0.5f) * (float) trackWidth, 2.0f) << "row " << k;
        EXPECT_GE (marker.getHeight(), 26) << "row " << k;
    }

    // The blend dot in the plot, on the height of its level rise (3.1 of 6 dB).
    const auto blendPlot = juce::Rectangle<int> (232, 822, holder.getWidth() - 264, 190);
    const auto dot = ChartTest::boundsOf (image, juce::Colour (0xff1592c8), blendPlot, 8);
    ASSERT_FALSE (dot.isEmpty());
    EXPECT_NEAR (dot.getCentreY(), 1012.0f - 190.0f * 3.1f / 6.0f, 2.0f);
    EXPECT_NEAR (dot.getWidth(), 18, 2);
}
